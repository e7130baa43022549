#include "core/BookLock.h"

#include <QDir>
#include <QFileInfo>

namespace oskelo {
namespace {

// A sync of a few hundred contacts ends within this; one that takes
// longer is met with the refusal.
constexpr std::chrono::milliseconds WaitForSync(5000);

struct WindowLock
{
    bool enabled = false;
    std::unique_ptr<BookLock> held;
};

WindowLock &windowLock()
{
    static WindowLock lock;
    return lock;
}

} // namespace

QString bookLockPath(const QString &bookPath)
{
    const QFileInfo info(bookPath);
    return info.absoluteDir().filePath(u'.' + info.fileName() + QStringLiteral(".oskelo-lock"));
}

BookLock::BookLock(const QString &bookPath) : book_(QFileInfo(bookPath).absoluteFilePath()), file_(bookLockPath(bookPath))
{
    // Held for hours by a window: only a dead holder makes it stale, never
    // its age.
    file_.setStaleLockTime(0);
}

bool BookLock::take(std::chrono::milliseconds wait)
{
    if (file_.tryLock(wait))
        return true;
    // A holder killed between making its lock and writing who it is leaves
    // a lock that names no one, which QLockFile never calls stale (ours are
    // stale by a dead holder only, never by age). The file's own native
    // lock tells whether its maker lives: removeStaleLockFile takes the
    // file away only when no one holds that.
    qint64 pid = 0;
    QString host, app;
    if (file_.error() == QLockFile::LockFailedError && !file_.getLockInfo(&pid, &host, &app)
        && file_.removeStaleLockFile())
        return file_.tryLock(std::chrono::milliseconds(0));
    return false;
}

QString BookLock::holder() const
{
    qint64 pid = 0;
    QString host, app;
    switch (file_.error()) {
    case QLockFile::LockFailedError:
        if (file_.getLockInfo(&pid, &host, &app))
            return QStringLiteral("%1 (process %2)").arg(app.isEmpty() ? QStringLiteral("a program") : app).arg(pid);
        return QStringLiteral("another program");
    case QLockFile::PermissionError:
        return QStringLiteral("no one: its lock %1 cannot be made in that folder").arg(bookLockPath(book_));
    default:
        return QStringLiteral("no one: its lock %1 cannot be made").arg(bookLockPath(book_));
    }
}

bool BookLock::heldBySync() const
{
    qint64 pid = 0;
    QString host, app;
    return file_.error() == QLockFile::LockFailedError && file_.getLockInfo(&pid, &host, &app)
        && app == QLatin1String(SyncProgramName);
}

void enableBookLocks() { windowLock().enabled = true; }

void releaseBookLock() { windowLock().held.reset(); }

bool holdBookLock(const QString &path, QString &failure)
{
    WindowLock &w = windowLock();
    if (!w.enabled)
        return true;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (w.held && w.held->bookPath() == absolute)
        return true;
    auto lock = std::make_unique<BookLock>(absolute);
    // Only a sync is waited for: a book open in another window opens at
    // once, as it always did.
    if (lock->take(std::chrono::milliseconds(0)) || (lock->heldBySync() && lock->take(WaitForSync))) {
        w.held = std::move(lock);
        return true;
    }
    if (lock->heldBySync()) {
        failure = QStringLiteral("%1 is being synced by %2; open it again once the sync has ended")
                      .arg(absolute, lock->holder());
        return false;
    }
    // Open in a second window of the program (or the lock cannot be made
    // there): opened as it always was, without a lock of this window's; the
    // other window's lock still keeps a sync away.
    w.held.reset();
    return true;
}

} // namespace oskelo
