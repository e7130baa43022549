/*
 * Opens and reads the user's files while refusing anything that is not a regular file.
 * openRegularFile looks at the name first, sorts each failure into an error number with its text,
 * and looks again at the descriptor it got. readRegularFile builds on it, hands the descriptor to
 * a QFile and keeps the size within the caller's limit. Failures are written by fail() into the
 * caller's FileFailure, which is left alone on success.
 */
#include "core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oskelo {
namespace {

// Always returns -1, so that openRegularFile can fill in the failure and leave in one statement.
int fail(FileFailure &failure, int number, const QString &description, const QString &reason)
{
    failure = {number, description, reason};
    return -1;
}

int accessError(FileFailure &failure, const QString &why)
{
    return fail(failure, file_error::AccessError, QStringLiteral("Path/File access error (%1)").arg(why), why);
}

const QString LoopText = QStringLiteral("it is a symbolic link that leads round in a loop");

} // namespace

int openRegularFile(const QString &path, WhenMissing missing, FileFailure &failure)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st{};
    if (::stat(name.constData(), &st) != 0) {
        // Saved at once, because the lstat below may overwrite errno.
        const int err = errno;
        struct stat link{};
        if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            // Creating the file would go wherever the link points; it is
            // named instead, so the person can mend the link.
            if (err == ELOOP)
                return accessError(failure, LoopText);
            return accessError(failure, QStringLiteral("it is a symbolic link to %1, which does not exist")
                                            .arg(QDir::toNativeSeparators(QFileInfo(path).symLinkTarget())));
        }
        // Here the loop lies in the folders leading to the name, so lstat failed as well.
        if (err == ELOOP)
            return accessError(failure, LoopText);
        // ENOENT stands for a missing file and a missing folder alike, so the folder is looked up
        // to tell them apart. ENOTDIR means that a part of the path used as a folder is something
        // else.
        if (err == ENOTDIR || (err == ENOENT && !QFileInfo(path).absoluteDir().exists()))
            return fail(failure, file_error::PathNotFound, QStringLiteral("Path not found"), systemErrorText(err));
        if (err != ENOENT)
            return accessError(failure, systemErrorText(err));
        if (missing == WhenMissing::Fail)
            return fail(failure, file_error::FileNotFound, QStringLiteral("File not found"), systemErrorText(err));
        // O_EXCL makes this fail if something has taken the name since the stat, so the descriptor
        // is always that of a new, empty file. Opening it only for reading is enough to create it.
        const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0)
            return accessError(failure, systemErrorText(errno));
        return fd;
    }
    if (S_ISDIR(st.st_mode))
        return accessError(failure, QStringLiteral("it is a folder"));
    if (!S_ISREG(st.st_mode))
        return accessError(failure, QStringLiteral("it is not a regular file"));
    // Not blocking, in case it was swapped for a FIFO since; checked again
    // on what was opened.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return accessError(failure, systemErrorText(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return accessError(failure, QStringLiteral("it is not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit, const QString &what,
                                          FileFailure &failure)
{
    const int fd = openRegularFile(path, WhenMissing::Fail, failure);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    // Once this succeeds the QFile owns the descriptor and closes it on every return below; when
    // it fails, the descriptor is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        accessError(failure, file.errorString());
        return std::nullopt;
    }
    // Shared by the check before the read and the one after it. The shift turns bytes into whole
    // MB: 16777216 gives 16.
    const auto tooLarge = [&] {
        const QString why =
            QStringLiteral("the file is larger than %1 MB, the most %2 may take").arg(limit >> 20).arg(what);
        fail(failure, file_error::OutOfMemory, QStringLiteral("Out of memory (%1)").arg(why), why);
        return std::nullopt;
    };
    if (file.size() > limit)
        return tooLarge();
    // Never more than the limit, should the file grow while it is read; and
    // no buffer of the limit's size for the few bytes a file usually holds.
    QByteArray bytes = file.read(std::min(file.size(), limit) + 1);
    // An error part-way can still leave bytes in hand; they are dropped rather than passed off as
    // the whole file.
    if (file.error() != QFileDevice::NoError) {
        fail(failure, file_error::DeviceIo, QStringLiteral("Device I/O error (%1)").arg(file.errorString()),
             file.errorString());
        return std::nullopt;
    }
    // The read asks for one byte beyond the size, so growth shows: a file exactly at the limit
    // when checked that now yields limit + 1 bytes is refused, not cut short.
    if (bytes.size() > limit)
        return tooLarge();
    return bytes;
}

} // namespace oskelo
