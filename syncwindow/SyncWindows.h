#pragma once
// What the command of SyncCommands.h does, in the sync window itself; the
// program reaches it through the comms module, the tests through
// SyncCommands.cpp. In a namespace of its own so that both can stand in one
// process.

namespace oskelo::syncwindow {

void ShowSyncWindow();

} // namespace oskelo::syncwindow
