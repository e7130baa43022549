#include "core/UnwrittenEntries.h"

#include "core/AddressFile.h"
#include "core/ProgramState.h"

namespace oskelo {

void noteUnwrittenEntries()
{
    ProgramState &st = state();
    // The first appended contact names the file; the later ones of the same
    // run go to the same book, which no command can replace without
    // writing them first.
    if (st.UnwrittenEntriesFile.isEmpty())
        st.UnwrittenEntriesFile = st.CurrentFilePath;
}

void noteTableWritten()
{
    state().UnwrittenEntriesFile.clear();
}

void forgetUnwrittenEntries()
{
    state().UnwrittenEntriesFile.clear();
}

bool hasUnwrittenEntries()
{
    return !state().UnwrittenEntriesFile.isEmpty();
}

bool WriteUnwrittenEntries()
{
    const QString path = state().UnwrittenEntriesFile;
    if (path.isEmpty())
        return true;
    return WriteAddressFile(path);
}

} // namespace oskelo
