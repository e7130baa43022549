#include "editor/RecordEditor.h"

#include "editor/frmEdit.h"
#include "widgets/WindowPlacement.h"

#include <QPointer>

namespace oskelo {
namespace {

QPointer<frmEdit> &openEditor()
{
    static QPointer<frmEdit> editor;
    return editor;
}

// The open editor, or a newly loaded one in add mode.
frmEdit *editorLoadedIfClosed()
{
    QPointer<frmEdit> &editor = openEditor();
    if (editor && !editor->isClosing())
        return editor;
    editor = new frmEdit(mainWindow());
    // Kept before the load steps run, which let events run: an opening
    // command delivered meanwhile finds this window instead of making a
    // second one.
    const QPointer<frmEdit> loading = editor;
    loading->load();
    return loading;
}

} // namespace

void OpenEditorForAdd()
{
    if (frmEdit *editor = editorLoadedIfClosed())
        editor->showWithFocusInName();
}

void OpenEditorForChange()
{
    if (frmEdit *editor = editorLoadedIfClosed())
        editor->enterChangeMode();
}

QWidget *recordEditorWindow()
{
    const QPointer<frmEdit> &editor = openEditor();
    return editor && !editor->isClosing() ? editor.data() : nullptr;
}

} // namespace oskelo
