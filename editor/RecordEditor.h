#pragma once
// The record editor's two entry points, called by the main window's menus,
// pop-up and toolbar. Both run on the user-interface thread and return once
// the window is shown; the window is modeless, created on first use and
// deleted when it closes. Failures (an unreadable codes.txt) are shown in a
// message box and the window opens all the same.

class QWidget;

namespace oskelo {

// Shows the editor (loading it in add mode when closed) with the focus in
// the Name box; an open editor keeps its mode and entries.
void OpenEditorForAdd();
// Puts the editor in change mode on Records(CurrentRecord) and shows it.
// The editor stays bound to that contact: a later "Change" overwrites it
// wherever sorting or deleting has moved it, and is refused with a message
// when it is gone.
void OpenEditorForChange();

// The open editor window, or nullptr when it is closed. Owned by Qt (it
// deletes itself on closing); do not keep the pointer across events.
QWidget *recordEditorWindow();

} // namespace oskelo
