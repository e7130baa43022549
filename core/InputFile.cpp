/*
 * Reads a whole input into memory under a byte limit. A path is opened as a regular file and its
 * size checked first; then both entry points share one loop that reads pieces until end of file.
 * The loop enforces the limit again, since a file can grow while it is read and a bare descriptor
 * has had no size check.
 */
#include "core/InputFile.h"

#include "core/RegularFile.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace oskelo {
namespace {

// The shift gives whole megabytes of 1048576 bytes, rounded down: 268435456 becomes 256.
QString tooLarge(qint64 limit, const QString &lead)
{
    return QStringLiteral("%1 %2 MB, more than any address book takes").arg(lead).arg(limit >> 20);
}

bool readToLimit(int fd, qint64 limit, QByteArray &bytes, QString &error, const QString &whatTooLarge,
                 const ProgressReport &progress = {}, qint64 size = 0)
{
    constexpr qsizetype Piece = qsizetype(1) << 20;
    // With a limit of 0 or more, each pass starts with at most limit bytes held, so room is at
    // least 1 and a read of 0 can only mean end of file.
    for (;;) {
        // One byte past the limit tells a file of exactly the limit from a longer one.
        const qsizetype room = qsizetype(std::min<qint64>(Piece, limit + 1 - bytes.size()));
        const qsizetype held = bytes.size();
        bytes.resize(held + room);
        const ssize_t n = ::read(fd, bytes.data() + held, std::size_t(room));
        // Saved before the resize, which may change errno.
        const int err = errno;
        bytes.resize(held + std::max<qsizetype>(n, 0));
        if (n < 0 && err == EINTR)
            continue;
        if (n < 0) {
            error = systemErrorText(err);
            return false;
        }
        if (n == 0)
            return true;
        if (bytes.size() > limit) {
            bytes.clear();
            error = tooLarge(limit, whatTooLarge);
            return false;
        }
        // The count is capped at size, so a file that grows meanwhile never reports more than its
        // total.
        if (!goOn(progress, std::min<qint64>(bytes.size(), size), size)) {
            bytes.clear();
            error = stoppedOnRequest();
            return false;
        }
    }
}

} // namespace

bool readInputDescriptor(int fd, qint64 limit, QByteArray &bytes, QString &error)
{
    return readToLimit(fd, limit, bytes, error, QStringLiteral("it holds more than"));
}

bool readInputFile(const QString &path, qint64 limit, QByteArray &bytes, QString &error, const ProgressReport &progress)
{
    FileFailure failure;
    const int fd = openRegularFile(path, WhenMissing::Fail, failure);
    if (fd < 0) {
        error = failure.reason;
        return false;
    }
    struct stat info{};
    bool ok = false;
    if (::fstat(fd, &info) != 0) {
        error = systemErrorText(errno);
    } else if (info.st_size > limit) {
        error = tooLarge(limit, QStringLiteral("it is larger than"));
    } else {
        bytes.reserve(qsizetype(info.st_size) + 1);
        ok = readToLimit(fd, limit, bytes, error, QStringLiteral("it is larger than"), progress, info.st_size);
    }
    ::close(fd);
    return ok;
}

} // namespace oskelo
