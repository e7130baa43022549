#include "core/Undo.h"

#include "core/AddressFile.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/UndoSteps.h"

namespace oskelo {

bool undoLastStep()
{
    if (!canUndo())
        return false;
    ProgramState &st = state();
    // Nothing lets events run between the swap and the write: the failure
    // is shown only once the table is back.
    const QString unwrittenBefore = st.UnwrittenEntriesFile;
    QString why;
    const bool taken = takeBackLastStep([&] { return WriteAddressFile(st.CurrentFilePath, &why); });
    if (!taken) {
        // The file holds what it held before the undo was tried.
        st.UnwrittenEntriesFile = unwrittenBefore;
        if (!why.isEmpty())
            dialogs().message(why);
        return false;
    }
    RefreshContactList();
    contactListView().scrollToRow(st.CurrentRecord);
    return true;
}

} // namespace oskelo
