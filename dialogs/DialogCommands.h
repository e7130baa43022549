#pragma once
// The setup dialog's and the about box's entry points, called by the main
// window's menus and the mail composer. Both run on the user-interface
// thread.

class QWidget;

namespace oskelo {

// Opens the setup dialog, or brings the open one to the front unchanged.
// Called by Edit > "Setup..." and the mail composer's "Setup". Modeless,
// created afresh from Settings at each opening and deleted when it closes.
// Returns once the window is shown; a country file that cannot be read
// leaves its list short and is not reported.
void ShowSetupDialog();

// The open setup dialog, or nullptr. Owned by Qt (it deletes itself on
// closing); do not keep the pointer across events.
QWidget *setupDialogWindow();

// Shows the about box modal over `parent` (may be null) and returns when it
// has closed.
void ShowAboutBox(QWidget *parent);

} // namespace oskelo
