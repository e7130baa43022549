#pragma once
// Opening a file of the user's for reading: only a regular file is read.
// A FIFO, a socket or a device is refused without waiting (a FIFO opened
// for reading would wait for a writer for ever; /dev/zero never ends), and
// a symbolic link that leads nowhere says so instead of some later error.

#include <QString>

namespace oskelo {

// Why a file could not be opened, in the numbering of file_error
// (AddressFile.h): the number and the description of " N - description".
struct FileOpenFailure
{
    int number = 0;
    QString description;
    // The cause alone, for messages that give no number ("it is a folder",
    // "No such file or directory"): what the description of an access
    // error holds in its brackets, or the system's words.
    QString reason;
};

enum class WhenMissing {
    Fail,   // "File not found"
    Create, // created empty, as the address book reader has always done
};

// The system's own words for the error number `number` (errno), as the
// file messages quote them.
QString systemErrorText(int number);

// Opens the regular file at `path` for reading, following links. Returns
// the descriptor (the caller closes it), or -1 with `failure` filled in:
// 76 "Path not found" for a missing folder, 53 "File not found" for a
// missing file with WhenMissing::Fail, and 75 "Path/File access error
// (...)" naming the cause otherwise: a folder, not a regular file, a link
// to a file that does not exist, links that lead round in a loop, or the
// system's reason (no permission).
int openRegularFile(const QString &path, WhenMissing missing, FileOpenFailure &failure);

} // namespace oskelo
