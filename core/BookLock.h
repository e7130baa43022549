#pragma once
// Who has an address file in hand: the address book program while the book
// is open in its window, oskelo-sync while it syncs it. Either rewrites the
// whole file, so the second would silently undo the first (a window's next
// save dropping what a sync brought in, and the sync after that deleting
// those contacts on the server). Each holds a lock beside the book for as
// long: for "Book.adr" the hidden ".Book.adr.oskelo-lock", a QLockFile,
// whose holder's process id it names, so that the lock of a process that
// died (a crash, a kill) is taken over rather than kept for ever.

#include <QLockFile>
#include <QString>

#include <chrono>
#include <memory>

namespace oskelo {

// The program file of the sync, as its lock names it.
inline constexpr char SyncProgramName[] = "oskelo-sync";

// "/books/Book.adr" -> "/books/.Book.adr.oskelo-lock".
QString bookLockPath(const QString &bookPath);

class BookLock
{
public:
    explicit BookLock(const QString &bookPath);
    BookLock(const BookLock &) = delete;
    BookLock &operator=(const BookLock &) = delete;

    // Takes the lock, waiting up to `wait` for its holder to let it go.
    bool take(std::chrono::milliseconds wait);
    // Who holds it, after take failed: "oskelo-sync (process 4711)", or why
    // it could not be made.
    QString holder() const;
    // Whether the holder is oskelo-sync, not a window.
    bool heldBySync() const;
    const QString &bookPath() const { return book_; }

private:
    QString book_;
    QLockFile file_;
};

// The address book program's lock on the open book: off unless the program
// turns it on at its start (tests and other programs that read books do
// not lock them).
void enableBookLocks();

// Called before the window's book becomes `path` (a read, New, Save as):
// with locks enabled, takes the lock of `path`, waiting a few seconds for a
// sync that holds it to end, and lets go of the old book's once it has the
// new one. False, with `failure` saying who holds it, when a sync holds it:
// the book must then not be opened. A book open in another window of the
// program is opened all the same, as it always was, without a lock.
bool holdBookLock(const QString &path, QString &failure);

// The window lets go of its book's lock (the process's end does too).
void releaseBookLock();

} // namespace oskelo
