#pragma once
// Reading and writing the open address book: the routines that every change
// and every file command goes through. They work on the program state and
// report their own failures in a message box.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace oskelo {

// Replaces the table with the records of the file at `path`; a missing file
// is created empty first. On success CurrentFilePath is `path` and
// CurrentRecord the last record. On a failure shows " N - description" and
// then "Error opening file!" for four seconds; the records read up to the
// failure stay loaded and CurrentRecord keeps its value. Returns whether the
// whole file was read.
bool ReadAddressFile(const QString &path);

// Writes Records(1) to Records(RecordCount) to `path`. The old file is
// replaced only once the new one is completely on disk, so a crash, a kill or
// a full disk leaves either the old or the new book, never a broken one. A
// field the format cannot carry is refused before anything is written, with
// a message naming the contact and the field. Returns whether it wrote.
bool WriteAddressFile(const QString &path);

struct UnwritableField;
class ContactRecord;
// The message that refuses to write `path` because `record` holds `bad`:
// it names the contact and the field, and says the file was left alone.
QString unwritableFieldMessage(const ContactRecord &record, const UnwritableField &bad, const QString &path);

// What replaceFileDurably does when the folder refuses the temporary file
// (a shared or managed folder where the file itself may still be written).
enum class WhenFolderRefusesNewFiles {
    Fail,         // the old file stays as it is; for the address book
    WriteInPlace, // overwrite the file itself; for files that always were
};

// Why a file could not be written: the error number of the file failure
// messages (below) and a description for the user.
struct FileWriteFailure
{
    int number = 0;
    QString description;
};

// Writes all of `bytes` to the open file `fd` from its current position, then
// flushes the file to disk. A write or a sync that stops short fails as
// "Disk full" (61), whether or not the system said why: a full disk may end a
// write early without an error, and a quota or a thin volume reports itself at
// the sync. Any other error is "Device I/O error (why)" (57).
bool writeAllAndSync(int fd, QByteArrayView bytes, FileWriteFailure &failure);

// Replaces the file at `path` with `bytes` through a temporary file in the
// same folder that is flushed to disk and renamed over it, then syncs the
// folder so the rename survives a power cut. On failure the old file is
// untouched and `error` (when given) says why. With WriteInPlace, when the
// folder refuses the temporary file but the file itself may be written, the
// bytes are written over the file's own content (and flushed to disk); a
// write that fails part-way puts the old content back.
bool replaceFileDurably(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                        WhenFolderRefusesNewFiles refused = WhenFolderRefusesNewFiles::Fail);
// The same, with the failure's number beside its text ("Could not save
// PATH: Disk full", 61) for the messages that show both.
bool replaceFileDurably(const QString &path, const QByteArray &bytes, FileWriteFailure &failure,
                        WhenFolderRefusesNewFiles refused = WhenFolderRefusesNewFiles::Fail);

// The error numbers of the file failure messages, one numbering for every
// reader and writer of the program's files (the classic runtime's).
namespace file_error {
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int FileNotFound = 53;
inline constexpr int DeviceIo = 57;
inline constexpr int DiskFull = 61;
inline constexpr int PastEndOfFile = 62;
inline constexpr int AccessError = 75;
inline constexpr int PathNotFound = 76;
} // namespace file_error

// A read failure as its message box shows it: the number with one leading
// blank, " - ", then the description (" 62 - Input past end of file").
QString readFailureText(int number, const QString &description);

} // namespace oskelo
