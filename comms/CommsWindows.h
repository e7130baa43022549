#pragma once
// What the commands of CommsCommands.h do, in the communication tools
// themselves. The program reaches them through the comms module, loaded on
// the first of those commands (CommsLoader.cpp); the tests, which link the
// tools directly, through CommsCommands.cpp. The names are the commands'
// own, in a namespace of their own so that both can stand in one process.

namespace oskelo {
// Declared, not included: CommsCommands.cpp includes this header to forward
// the commands, so including CommsCommands.h here would make the two
// include each other.
enum class ComposerFocus;
} // namespace oskelo

namespace oskelo::comms {

void ShowDialer();
void CallCurrentContact();
void ShowFingerWindow();
void ShowMailComposer(ComposerFocus focus);

} // namespace oskelo::comms
