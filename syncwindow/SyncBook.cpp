/*
 * Carries the open table to its file before a sync and back into memory afterwards. The caller
 * writes first, then takes the file's digest and the current contact, and reloads only when the
 * digest has changed. The functions share the program state and keep nothing of their own.
 */
#include "syncwindow/SyncBook.h"

#include "core/AddressFile.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/UndoSteps.h"
#include "sync/SyncState.h"

#include <QCryptographicHash>
#include <QFile>

namespace oskelo {

bool writeBookBeforeSync(QString &failure)
{
    const ProgramState &st = state();
    if (st.UnwrittenEntriesFile.isEmpty())
        return true;
    return WriteAddressFile(st.CurrentFilePath, &failure);
}

QByteArray bookFingerprint(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

CurrentContact rememberCurrentContact()
{
    ProgramState &st = state();
    if (!st.hasCurrentRecord())
        return {};
    return {contactDigest(st.currentRecord()), st.currentRecord().Name()};
}

void reloadBookAfterSync(const CurrentContact &current)
{
    ProgramState &st = state();
    ReadAddressFile(st.CurrentFilePath);
    forgetUndoSteps();
    if (!current.digest.isEmpty()) {
        // Records count from 1, so 0 stands for not found. With the remembered name at 2 and the
        // equal digest at 4, byName becomes 2, found becomes 4 and ends the loop, and 4 is
        // selected.
        int byName = 0;
        int found = 0;
        for (int i = 1; i <= st.RecordCount && !found; ++i) {
            const ContactRecord &c = st.Records[std::size_t(i)];
            if (contactDigest(c) == current.digest)
                found = i;
            else if (!byName && c.Name() == current.name)
                byName = i;
        }
        if (found || byName)
            st.CurrentRecord = std::int16_t(found ? found : byName);
    }
    RefreshContactList();
    if (st.hasCurrentRecord())
        contactListView().selectRow(st.CurrentRecord);
}

} // namespace oskelo
