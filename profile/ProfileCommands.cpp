#include "ProfileCommands.h"

namespace oskelo {

// Placeholders until the profile window and files land.
void ShowProfile() {}
void CreateProfileShortcut() {}

} // namespace oskelo
