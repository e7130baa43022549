#pragma once
// Tools > "Sync...": the sync window of the open address file. The window
// and the sync's network code are in the comms module, loaded on the first
// such command (comms/CommsLoader.cpp), so that the program's start does
// not load Qt Network.

namespace oskelo {

// Shows the sync window for CurrentFilePath in front, creating it when none
// is open. Without an address file a message box says so and no window
// opens. Runs on the user-interface thread; returns once the window is
// shown.
void ShowSyncWindow();

} // namespace oskelo
