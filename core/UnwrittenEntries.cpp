#include "core/UnwrittenEntries.h"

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

} // namespace oskelo
