#pragma once
// The communication tools' entry points, called by the main window's menus,
// pop-up and toolbar and by the tools themselves. Each window is modeless,
// at most one of each, created on first use and deleted once closed; all of
// these run on the user-interface thread, act on Records(CurrentRecord) at
// the moment they run, and return once the window is shown.

namespace oskelo {

// Tools > "Dialer": shows the dialer in front, creating it when none is open.
// The number box keeps what it held.
void ShowDialer();

// "Call (phone)" and the toolbar's "Phone": shows the dialer (creating it
// when none is open) with the dial string of Records(CurrentRecord) in the
// number box, selected and with the focus. Does not dial. With no current
// contact the box gets what the settings alone give (the prefix part).
void CallCurrentContact();

// Shows the finger window (creating it when it is not open) with
// Records(CurrentRecord).Email as its query. Without a current contact a
// message box says so and the window is closed. Opening starts no query.
void ShowFingerWindow();

enum class ComposerFocus { AsItIs, Subject };

// Shows the mail composer, creating and filling it when it is not open (To
// from Records(CurrentRecord).Email, Name and Email from Settings, the
// status naming the server); an open one is only brought to the front. With
// ComposerFocus::Subject the focus then goes to the Subject box. Without a
// current contact a message box says so and the window opens unfilled.
void ShowMailComposer(ComposerFocus focus = ComposerFocus::AsItIs);

} // namespace oskelo
