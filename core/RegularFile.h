#pragma once
// Opening a file of the user's for reading: only a regular file is read.
// A FIFO, a socket or a device is refused without waiting (a FIFO opened
// for reading would wait for a writer for ever; /dev/zero never ends), and
// a symbolic link that leads nowhere says so instead of some later error.

#include "core/FileFailure.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace oskelo {

enum class WhenMissing {
    Fail,   // "File not found"
    Create, // created empty, as the address book reader has always done
};

// Opens the regular file at `path` for reading, following links. Returns
// the descriptor (the caller closes it), or -1 with `failure` filled in:
// 76 "Path not found" for a missing folder, 53 "File not found" for a
// missing file with WhenMissing::Fail, and 75 "Path/File access error
// (...)" naming the cause otherwise: a folder, not a regular file, a link
// to a file that does not exist, links that lead round in a loop, or the
// system's reason (no permission).
int openRegularFile(const QString &path, WhenMissing missing, FileFailure &failure);

// The largest notes file or topic file read, in bytes: 16 MiB, some
// thousands of pages of text. A text box lays out what it is given all at
// once, and a single line of 150 MB brings Qt's text layout down; a larger
// file is not a person's notes.
inline constexpr qint64 TextPageFileLimit = qint64(16) << 20;

// Every byte of the regular file at `path` (see openRegularFile; a missing
// file is 53 "File not found"), or nothing with `failure` filled in. A file
// larger than `limit` is refused before a byte of it is read, as 7 "Out of
// memory (the file is larger than N MB, the most WHAT may take)"; a read
// that fails part-way is 57 "Device I/O error (...)".
std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit, const QString &what,
                                          FileFailure &failure);

} // namespace oskelo
