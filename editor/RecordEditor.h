#pragma once
// The record editor's two entry points, called by the main window's menus,
// pop-up and toolbar.

namespace oskelo {

// Shows the editor (loading it in add mode when closed) with the focus in
// the Name box; an open editor keeps its mode and entries.
void OpenEditorForAdd();
// Puts the editor in change mode on Records(CurrentRecord) and shows it.
void OpenEditorForChange();

} // namespace oskelo
