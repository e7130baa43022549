// The command straight to the window, for the code that links it as a
// library (the tests); the program loads it with the comms module.

#include "syncwindow/SyncCommands.h"

#include "syncwindow/SyncWindows.h"

namespace oskelo {

void ShowSyncWindow() { syncwindow::ShowSyncWindow(); }

} // namespace oskelo
