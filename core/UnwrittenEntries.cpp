#include "core/UnwrittenEntries.h"

#include "core/AddressFile.h"
#include "core/Platform.h"
#include "core/ProgramState.h"

namespace oskelo {

void noteUnwrittenEntries()
{
    ProgramState &st = state();
    // The first unwritten change names the file; the later ones of the same
    // run go to the same book, which no command can replace without
    // settling them first.
    if (st.UnwrittenEntriesFile.isEmpty())
        st.UnwrittenEntriesFile = st.CurrentFilePath;
}

void noteTableNotWritten(const QString &path)
{
    ProgramState &st = state();
    if (st.UnwrittenEntriesFile.isEmpty())
        st.UnwrittenEntriesFile = path;
}

void noteTableWritten()
{
    state().UnwrittenEntriesFile.clear();
}

void forgetUnwrittenEntries()
{
    state().UnwrittenEntriesFile.clear();
}

void settleUnwrittenEntries(const std::function<bool()> &saveAs)
{
    const QString path = state().UnwrittenEntriesFile;
    if (path.isEmpty())
        return;
    // Quietly first: the disk may have room again, and contacts of "Add
    // another" were never tried. The reason goes into the question, so the
    // person meets one box, not two.
    QString why;
    if (WriteAddressFile(path, &why))
        return;
    const QStringList answers = {SaveAsAnswer, TryAgainAnswer, DiscardAnswer};
    for (;;) {
        switch (dialogs().askChoice(UnwrittenEntriesQuestion.arg(why), answers)) {
        case 0:
            // Cancelled or failed (with its own message): asked again.
            if (saveAs && saveAs())
                return;
            break;
        case 1:
            if (WriteAddressFile(path, &why))
                return;
            break;
        case 2:
            return;
        default: // no answer at all: the changes are not given up for that
            break;
        }
    }
}

} // namespace oskelo
