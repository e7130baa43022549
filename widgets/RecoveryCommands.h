#pragma once
// The recovery window's entry point, called by the main window's
// Tools > "Fix file...".

namespace oskelo {

// Shows the recovery window in front, creating it when none is open; an open
// one keeps its text. Modeless, and deleted once closed.
void ShowRecoveryWindow();

} // namespace oskelo
