#pragma once
// The profile commands of the contact list's pop-up and double click.

namespace oskelo {

// Fills and shows the profile window for Records(CurrentRecord).
void ShowProfile();
// Writes the profile file of Records(CurrentRecord) into the desktop folders.
void CreateProfileShortcut();

} // namespace oskelo
