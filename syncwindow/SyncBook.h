#pragma once
// The open book around a sync from the window: runSync works on the file,
// so the table goes to disk first and is read back afterwards, the way
// File > Open reads it. Plain functions over the program state; they run on
// the user-interface thread, before and after the sync's thread.

#include <QByteArray>
#include <QString>

namespace oskelo {

// Writes the table to CurrentFilePath when it holds changes the file does
// not (UnwrittenEntries.h). False, with the reason in `failure`, when that
// write fails: the sync must not run, or the file's older contacts would be
// what it sends.
bool writeBookBeforeSync(QString &failure);

// A fingerprint of the file at `path` (its bytes' digest; empty when there
// is none), to tell whether a sync rewrote it.
QByteArray bookFingerprint(const QString &path);

// What the window needs to find the current contact again after a reload.
struct CurrentContact
{
    QByteArray digest; // contactDigest, empty when there is none
    QString name;
};
CurrentContact rememberCurrentContact();

// Reads CurrentFilePath again into the table and rebuilds the list, as Open
// does (its failures shown as Open shows them). The current contact is the
// one equal to `current`, else the first of its name, else the last, as
// after Open. The undo steps describe the table before the sync: they go,
// since taking one back would undo what came in, which the next sync would
// then take away on the server too.
void reloadBookAfterSync(const CurrentContact &current);

} // namespace oskelo
