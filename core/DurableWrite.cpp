#include "core/DurableWrite.h"

#include "core/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace oskelo {
namespace {

// The file or its folder refused: the system's own words say why.
FileFailure accessFailure(const QString &why)
{
    return {file_error::AccessError, why};
}

FileFailure diskFull()
{
    return {file_error::DiskFull, QStringLiteral("Disk full")};
}

bool isDiskFull(int savedErrno)
{
    return savedErrno == ENOSPC || savedErrno == EDQUOT;
}

FileFailure writeOrSyncFailure(int savedErrno)
{
    if (isDiskFull(savedErrno))
        return diskFull();
    return {file_error::DeviceIo,
            QStringLiteral("Device I/O error (%1)").arg(systemErrorText(savedErrno))};
}

// A failure to open or rename: the access error, unless the disk is full.
FileFailure openOrRenameFailure(int savedErrno, const QString &why)
{
    return isDiskFull(savedErrno) ? diskFull() : accessFailure(why);
}

// Writes `bytes` over the file's own content, and cuts it to their length.
// Not truncated first: should the write fail part-way (a full disk, a size
// limit), the old bytes, which fit in the room the file already has, are put
// back, so the file is never left cut short.
bool overwriteInPlace(const QString &path, const QByteArray &bytes, FileFailure &failure)
{
    QFile file(path);
    auto fail = [&](FileFailure why) {
        failure = std::move(why);
        return false;
    };
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return fail(openOrRenameFailure(errno, file.errorString()));
    const QByteArray old = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(accessFailure(file.errorString()));
    auto put = [&file](const QByteArray &content, FileFailure &why) {
        if (!file.seek(0)) {
            why = accessFailure(file.errorString());
            return false;
        }
        if (!writeAllAndSync(file.handle(), content, why))
            return false;
        if (!file.resize(content.size())) {
            why = accessFailure(file.errorString());
            return false;
        }
        return true;
    };
    FileFailure why;
    if (put(bytes, why))
        return true;
    FileFailure ignored;
    put(old, ignored);
    return fail(std::move(why));
}

} // namespace

bool syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

namespace {

// All of `bytes` to `fd` from its current position; a write that stops
// short fails as in writeAllAndSync.
bool writeAll(int fd, QByteArrayView bytes, FileFailure &failure)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing and says nothing has met the end of
            // the room there is.
            failure = writeOrSyncFailure(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

bool writeAllAndSync(int fd, QByteArrayView bytes, FileFailure &failure)
{
    if (!writeAll(fd, bytes, failure))
        return false;
    if (::fsync(fd) != 0) {
        failure = writeOrSyncFailure(errno);
        return false;
    }
    return true;
}

bool replaceFileDurably(const QString &path, const QByteArray &bytes, QString *error,
                        WhenFolderRefusesNewFiles refused)
{
    FileFailure failure;
    if (replaceFileDurably(path, bytes, failure, refused))
        return true;
    if (error)
        *error = failure.description;
    return false;
}

namespace {

// Puts the new content into the temporary file's descriptor; false, with
// `why` set, when it could not be written.
using ContentWriter = std::function<bool(int fd, FileFailure &why)>;
// What may be done instead when the folder refuses the temporary file; null
// when nothing may.
using InPlaceWriter = std::function<bool(FileFailure &why)>;

// The replacement itself: `write` fills a temporary file beside `path`,
// which is flushed to disk and renamed over it. Every failure is worded
// "Could not save PATH: why", and leaves the old file as it was.
bool replaceThroughFileBeside(const QString &path, const ContentWriter &write, FileFailure &failure,
                              const InPlaceWriter &inPlace = {})
{
    // Our own temporary file, not QSaveFile's: its name and lock let the
    // next save or start remove what a killed save left behind.
    SaveFileBeside file(path);
    auto fail = [&](FileFailure why) {
        failure = {why.number,
                   QStringLiteral("Could not save %1: %2").arg(QDir::toNativeSeparators(path), why.description)};
        file.cancelWriting();
        return false;
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int savedErrno = errno;
        // No temporary file beside it (a folder that takes no new file, a
        // shared or managed one): the file itself may still take the bytes.
        if (inPlace && file.folderRefused() && QFileInfo(path).isFile()) {
            FileFailure why;
            if (inPlace(why))
                return true;
            return fail(std::move(why));
        }
        // A refusal is worded "Existing file ... is not writable";
        // the system's reason (a read-only disk, a denied folder) says more.
        return fail(openOrRenameFailure(savedErrno, savedErrno != 0 ? systemErrorText(savedErrno)
                                                                    : file.errorString()));
    }
    // Straight to the file, not through QFile: a write that a full disk cuts
    // short comes back from it with no error set ("Unknown error").
    const int fd = int(file.handle());
    FileFailure why;
    if (!write(fd, why) || !writeAllAndSync(fd, {}, why))
        return fail(std::move(why));
    errno = 0;
    if (!file.commit())
        return fail(openOrRenameFailure(errno, file.errorString()));
    // The data is safe once renamed; a folder that cannot be synced only
    // weakens the guarantee against a power cut, so it is not an error.
    syncFolderOf(path);
    return true;
}

} // namespace

bool replaceFileDurably(const QString &path, const QByteArray &bytes, FileFailure &failure,
                        WhenFolderRefusesNewFiles refused)
{
    InPlaceWriter inPlace;
    if (refused == WhenFolderRefusesNewFiles::WriteInPlace)
        inPlace = [&](FileFailure &why) { return overwriteInPlace(path, bytes, why); };
    return replaceThroughFileBeside(
        path, [&](int fd, FileFailure &why) { return writeAll(fd, bytes, why); }, failure, inPlace);
}

bool replaceFileDurably(const QString &path, const std::function<bool(const ByteSink &)> &produce, QString *error)
{
    auto write = [&](int fd, FileFailure &why) {
        bool written = true;
        const ByteSink sink = [&](QByteArrayView piece) { return written = writeAll(fd, piece, why); };
        if (produce(sink) && written)
            return true;
        if (written) // the producer gave up of its own accord
            why = {file_error::DeviceIo, QStringLiteral("Device I/O error (the content could not be made)")};
        return false;
    };
    FileFailure failure;
    if (replaceThroughFileBeside(path, write, failure))
        return true;
    if (error)
        *error = failure.description;
    return false;
}

} // namespace oskelo
