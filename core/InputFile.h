#pragma once
// Reading a whole file that the user names as input (an import, a
// conversion): only a regular file, and never more than a limit, so that a
// FIFO is not waited on, /dev/zero not read for ever and a huge file not
// taken into memory.

#include "core/Progress.h"

#include <QByteArray>
#include <QString>

namespace oskelo {

// Reads all of the regular file at `path` into `bytes`, refusing a file
// larger than `limit` bytes before reading it (and one that grows past it
// while it is read). On failure `error` gives the cause alone ("it is not a
// regular file", "No such file or directory", "it is larger than 256 MB,
// more than any address book takes"). `progress`, when given, hears the
// bytes read of the file's size after each piece; stopped by it, the read
// fails with stoppedOnRequest() and `bytes` is empty.
bool readInputFile(const QString &path, qint64 limit, QByteArray &bytes, QString &error,
                   const ProgressReport &progress = {});

// The same for a descriptor already open (standard input): read to its end,
// at most `limit` bytes.
bool readInputDescriptor(int fd, qint64 limit, QByteArray &bytes, QString &error);

} // namespace oskelo
