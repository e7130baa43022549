/*
 * Replaces a file by writing a locked temporary file in the same folder and renaming it over the
 * target, and sweeps out temporary files that nobody holds locked. The lock ties the two halves
 * together: a save keeps it from just after creation until the rename is done, and the sweep
 * deletes only a file whose lock it gets at once. A save runs open, write, commit; cancelWriting,
 * which the destructor also calls, drops the temporary file and leaves the target as it was.
 */
#include "core/TemporaryFiles.h"

#include "core/FileFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oskelo {
namespace {

constexpr QStringView Marker = u".oskelo-";
constexpr int SuffixLength = 6;

// Must accept every character randomSuffix can produce, or leftovers with such a suffix would
// never be swept.
bool isSuffixCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

QString randomSuffix()
{
    // sizeof counts the closing NUL, hence the minus one below: bounded(62) gives an index from 0
    // to 61.
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s(SuffixLength, Qt::Uninitialized);
    for (int i = 0; i < SuffixLength; ++i)
        s[i] = QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return s;
}

// Inode numbers repeat between file systems, so the device has to match too.
bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// For book.adr a fitting name is .book.adr.oskelo-a1B2c3: a dot, the target's name, the marker and
// six letters or digits. The tail is 14 characters, so 16 is the shortest length that leaves room
// for the dot and a one-letter name. An empty forName accepts the temporary files of any target.
bool isTemporaryFileName(QStringView name, QStringView forName)
{
    const qsizetype tail = Marker.size() + SuffixLength;
    if (name.size() < 2 + tail || name.front() != u'.')
        return false;
    const QStringView own = name.sliced(1, name.size() - 1 - tail);
    if (!name.sliced(name.size() - tail).startsWith(Marker))
        return false;
    for (QChar c : name.last(SuffixLength)) {
        if (!isSuffixCharacter(c))
            return false;
    }
    return forName.isEmpty() || own == forName;
}

int removeStaleTemporaryFiles(const QString &folder, const QString &forName)
{
    const QByteArray encoded = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    const int dirFd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    // On success the stream owns dirFd and closedir closes it; only the failure path closes it by
    // hand.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        // Some file systems report no type; those entries pass here and fstat decides below.
        if (entry->d_name[0] != '.' || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!isTemporaryFileName(name, forName))
            continue;
        // Never through a link, never a device or a FIFO (that would block).
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat held{}, named{};
        // Locked: a save is writing it. Unlocked and still the file of that
        // name: the leftover of a save that was killed.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, named)
            && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

SaveFileBeside::SaveFileBeside(const QString &path) : path_(path), target_(path) {}

SaveFileBeside::~SaveFileBeside()
{
    cancelWriting();
}

bool SaveFileBeside::open(QIODevice::OpenMode mode)
{
    cancelWriting();
    folderRefused_ = false;
    // ReadWrite contains the ReadOnly bit and is refused as well: the bytes go to a new, empty
    // file, with nothing to read or append to.
    if (!(mode & QIODevice::WriteOnly) || (mode & (QIODevice::ReadOnly | QIODevice::Append))) {
        error_ = QStringLiteral("Unsupported open mode");
        return false;
    }
    // A link is followed so that it stays a link to the book (a book kept
    // in a synchronised folder, say); a link to nothing is replaced.
    const QFileInfo given(path_);
    target_ = path_;
    if (given.isSymLink()) {
        const QString canonical = given.canonicalFilePath();
        if (!canonical.isEmpty())
            target_ = canonical;
    }
    const QFileInfo info(target_);
    if (info.isDir()) {
        error_ = QStringLiteral("Filename refers to a directory");
        return false;
    }
    // The rename needs rights on the folder only, so without this check a write-protected file
    // would be replaced.
    if (info.exists() && !info.isWritable()) {
        error_ = QStringLiteral("Existing file %1 is not writable").arg(QDir::toNativeSeparators(target_));
        return false;
    }
    const QString folder = info.absolutePath();
    const QString name = info.fileName();
    removeStaleTemporaryFiles(folder, name);

    struct stat old{};
    const QByteArray targetName = QFile::encodeName(target_);
    const bool replacing = ::stat(targetName.constData(), &old) == 0;
    // Another round follows when the name is taken or a cleanup got the file first.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = QDir(folder).filePath(u'.' + name + Marker.toString() + randomSuffix());
        const QByteArray encoded = QFile::encodeName(candidate);
        // A new file gets the usual bits; a replacement starts private and
        // takes the old file's bits before a byte is written.
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              replacing ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            // Keeps a folder that permits no new files apart from other failures, such as a full
            // disk.
            folderRefused_ = errno == EACCES || errno == EPERM;
            error_ = systemErrorText(errno);
            return false;
        }
        // The lock comes a moment after the file: a cleanup that ran in
        // between has removed it, so a file no longer under its name is
        // given up and another one made.
        struct stat held{}, named{};
        // This lock waits, so if a cleanup holds the file, the name is compared only after that
        // cleanup has finished with it.
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0 || ::lstat(encoded.constData(), &named) != 0
            || !sameFile(held, named)) {
            ::close(fd);
            continue;
        }
        // The mask drops the file type: 0100640 becomes 0640.
        if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) {
            error_ = systemErrorText(errno);
            ::unlink(encoded.constData());
            ::close(fd);
            return false;
        }
        // From here on cancelWriting can clean up; the failure paths above had to do it
        // themselves.
        fd_ = fd;
        temporary_ = candidate;
        file_ = std::make_unique<QFile>();
        // Closing the QFile must not close the descriptor, since that would release the lock
        // before the rename.
        if (!file_->open(fd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            error_ = file_->errorString();
            cancelWriting();
            return false;
        }
        return true;
    }
    error_ = QStringLiteral("No temporary file could be made beside %1").arg(QDir::toNativeSeparators(target_));
    return false;
}

qint64 SaveFileBeside::write(const QByteArray &bytes)
{
    if (!file_)
        return -1;
    const qint64 n = file_->write(bytes);
    if (n != bytes.size())
        error_ = file_->errorString();
    return n;
}

// Hands the buffered bytes to the system; it does not force them to disk.
bool SaveFileBeside::flush()
{
    if (!file_)
        return false;
    if (!file_->flush()) {
        error_ = file_->errorString();
        return false;
    }
    return true;
}

int SaveFileBeside::handle() const
{
    return fd_;
}

// When the flush fails the temporary file stays until cancelWriting, the next open or the
// destructor removes it.
bool SaveFileBeside::commit()
{
    if (!file_ || !flush())
        return false;
    file_->close();
    // Renamed while still locked, so no cleanup can take it meanwhile.
    if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0) {
        // Read before cancelWriting, whose own system calls may change errno.
        error_ = systemErrorText(errno);
        cancelWriting();
        return false;
    }
    // With the members reset, the destructor's cancelWriting finds nothing to undo.
    temporary_.clear();
    file_.reset();
    ::close(fd_);
    fd_ = -1;
    return true;
}

// Each part is checked separately, so this may run twice or after a half-finished open. The file
// is unlinked before its descriptor is closed, so it stays locked while it still has a name.
void SaveFileBeside::cancelWriting()
{
    if (file_) {
        file_->close();
        file_.reset();
    }
    if (!temporary_.isEmpty()) {
        ::unlink(QFile::encodeName(temporary_).constData());
        temporary_.clear();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace oskelo
