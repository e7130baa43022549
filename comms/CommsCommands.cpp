// The commands straight to the tools, for the code that links them as a
// library (the tests and benchmarks); the program loads them as a module.

#include "comms/CommsCommands.h"

#include "comms/CommsWindows.h"

namespace oskelo {

void ShowDialer() { comms::ShowDialer(); }
void CallCurrentContact() { comms::CallCurrentContact(); }
void ShowFingerWindow() { comms::ShowFingerWindow(); }
void ShowMailComposer(ComposerFocus focus) { comms::ShowMailComposer(focus); }

} // namespace oskelo
