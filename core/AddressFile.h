#pragma once
// Reading and writing the open address book: the routines that every change
// and every file command goes through. They work on the program state and
// report their own failures in a message box.

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

namespace oskelo {

// Replaces the table with the records of the file at `path`; a missing file
// is created empty first. On success CurrentFilePath is `path` and
// CurrentRecord the last record. On a failure shows " N - description" and
// then "Error opening file!" for four seconds; the records read up to the
// failure stay loaded and CurrentRecord keeps its value. Returns whether the
// whole file was read.
// Only a regular file is read: a folder, a FIFO, a socket or a device, a
// link to nothing and links in a loop are refused with " 75 - Path/File
// access error (...)" naming the cause, and a file larger than
// AddressFileLimit with " 7 - Out of memory (...)"; all of these leave the
// table and CurrentFilePath as they were.
bool ReadAddressFile(const QString &path);

// The start-up book, read on a second thread while the window is built and
// painted. Only a regular file that is there is read, and nothing is shown
// or created: the load step reports and does all that at its own time, as
// if it had read the file itself. Waits for the read when destroyed.
class BookPreload
{
public:
    explicit BookPreload(const QString &path); // starts the read at once
    ~BookPreload();
    BookPreload(const BookPreload &) = delete;
    BookPreload &operator=(const BookPreload &) = delete;

private:
    friend bool ReadAddressFile(const QString &path, BookPreload *preload);
    class Work;
    std::unique_ptr<Work> work_;
};

// ReadAddressFile, taking the records from `preload` (when given) instead of
// reading them again, as long as the file is the one it read and is
// unchanged since.
bool ReadAddressFile(const QString &path, BookPreload *preload);

// The largest address file read, in bytes: 256 MiB. A book holds at most
// 32767 contacts; typical ones take about 220 bytes (7.3 MB for a full
// book), so this leaves every contact of a full book 8 KB, some 35 times
// the usual size, while the table that it makes (two bytes a character)
// still fits in a desktop's memory. A larger file is not an address book.
inline constexpr qint64 AddressFileLimit = qint64(256) << 20;

// Writes Records(1) to Records(RecordCount) to `path`. The old file is
// replaced only once the new one is completely on disk, so a crash, a kill or
// a full disk leaves either the old or the new book, never a broken one. A
// field the format cannot carry is refused before anything is written, with
// a message naming the contact and the field. Returns whether it wrote; when
// it did not, the table is marked as holding changes its file does not
// (UnwrittenEntries.h).
bool WriteAddressFile(const QString &path);
// The same, but a failure's text goes to `failure` instead of a message box
// (the note of keepIncompleteBook still shows).
bool WriteAddressFile(const QString &path, QString *failure);
// The same after an import appended `appended` contacts to the table, whose
// file bytes are `appendedBytes`, as appendRecordBytes made them when the
// import checked that the file can hold them: a book's worth of contacts is
// not encoded a second time. The records before them are encoded as always.
bool WriteAddressFileAfterAppending(const QString &path, qsizetype appended, QByteArrayView appendedBytes);

// Called before `path` is written over. When it is the file whose last load
// ended in an error part-way (its contacts past the error are in no table),
// its present bytes are first copied to "NAME.bak" beside it, or, when that
// exists, to the first free of "NAME.1.bak", "NAME.2.bak", ...; an existing
// file is never overwritten. A message box then says so once, with the
// path. Returns false, after a message saying the file was left as it was,
// when the copy cannot be made: the write must not go ahead. True at once
// for any other file, and for a file that loaded completely.
bool keepIncompleteBook(const QString &path);

struct UnwritableField;
class ContactRecord;
// The message that refuses to write `path` because `record` holds `bad`:
// it names the contact and the field, and says the file was left alone.
QString unwritableFieldMessage(const ContactRecord &record, const UnwritableField &bad, const QString &path);

// Before the table goes (the main window closes, New, Open), for the changes
// that UnwrittenEntries.h keeps track of. Nothing happens when the file holds
// the table. Otherwise the table is written to its file once more, and when
// that fails too, a question gives the reason and offers to save the table
// under another name (`saveAs`: the Save as command, true when it wrote the
// table), to try the same file again, or to go on without the changes; it is
// asked again until one of them is done. Only the caller drops the changes,
// by replacing the table.
void settleUnwrittenEntries(const std::function<bool()> &saveAs);

// The question, with %1 the reason the file could not be written, and its
// answers in the order the buttons stand.
inline const QString UnwrittenEntriesQuestion = QStringLiteral(
    "%1\n\nThe address book on show holds changes that its file does not. Save it under another name, try the "
    "same file again, or go on without the changes?");
inline const QString SaveAsAnswer = QStringLiteral("Save as...");
inline const QString TryAgainAnswer = QStringLiteral("Try again");
inline const QString DiscardAnswer = QStringLiteral("Discard changes");

} // namespace oskelo
