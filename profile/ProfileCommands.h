#pragma once
// The profile commands of the contact list's pop-up and double click. Both act
// on Records(CurrentRecord) at the moment they run.

namespace oskelo {

// Fills and shows the profile window (frmInfo) for Records(CurrentRecord):
// modeless, loaded and centred on first use, refilled in place without
// moving while it is open. With CurrentRecord naming no contact it shows an
// empty profile. Plays "freeman.wav" when sound cues are on.
void ShowProfile();

// Writes the profile file of Records(CurrentRecord), named after the contact
// with ".pro", into each existing desktop folder (ProfileShortcut.h). Silent:
// nothing is shown and nothing is played, whatever happens; a folder that
// cannot be written is skipped. Writes nothing when CurrentRecord names no
// contact, when the name cannot be a file name in the folder, or when a field
// holds a character a profile file cannot carry.
void CreateProfileShortcut();

} // namespace oskelo
