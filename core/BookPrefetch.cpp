/*
 * Keeps at most one background read of an address file, held in a static future that the public
 * functions share. The worker records the file's identity from its own descriptor, then reads and
 * parses the bytes and returns both. Taking the table compares that identity with the caller's
 * descriptor, so a path that has come to name another file yields nothing.
 */
#include "BookPrefetch.h"

#include "AddressFormat.h"
#include "ProgramState.h"

#include <QFile>

#include <cerrno>
#include <future>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oskelo {
namespace {

struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static std::optional<FileIdentity> of(int fd)
    {
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    bool operator==(const FileIdentity &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
               && modified.tv_nsec == o.modified.tv_nsec;
    }
};

struct Prefetched
{
    FileIdentity identity;
    std::vector<ContactRecord> records;
};

// Reads the whole file with plain reads (into memory, so that another
// program truncating the file meanwhile cannot hurt) and parses it. Nothing
// when anything short of a complete book comes of it.
std::optional<Prefetched> readAndParse(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<Prefetched> result;
    // Noted before the first read, so a write during the read that alters size or modification
    // time makes the later comparison fail.
    const auto identity = FileIdentity::of(fd);
    if (identity && identity->size > 0 && identity->size < (off_t(1) << 31)) {
        QByteArray bytes(qsizetype(identity->size), Qt::Uninitialized);
        qsizetype got = 0;
        // A read may return fewer bytes than asked, so the loop continues from `got`; a file that
        // shrank ends it early and gives no result.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        if (got == bytes.size()) {
            std::vector<ContactRecord> records;
            // One slot per 160 bytes plus two: 16,000 bytes reserve 102. The cap is a full book
            // plus slot 0.
            records.reserve(std::size_t(std::min<qsizetype>(bytes.size() / 160 + 2, MaxRecordCount + 1)));
            records.emplace_back(); // slot 0, never a contact
            if (parseAddressBytes(bytes, records, MaxRecordCount).stop == ParseResult::Stop::Complete)
                result = Prefetched{*identity, std::move(records)};
        }
    }
    ::close(fd);
    return result;
}

std::future<std::optional<Prefetched>> &pending()
{
    static std::future<std::optional<Prefetched>> f;
    return f;
}

} // namespace

void prefetchAddressFile(const QString &path)
{
    // Runs before the empty-path check, so an empty path also ends an earlier prefetch.
    dropPrefetchedAddressFile();
    if (path.isEmpty())
        return;
    // The explicit policy forces a thread; the default one may defer the work until get().
    pending() = std::async(std::launch::async, readAndParse, QFile::encodeName(path));
}

std::optional<std::vector<ContactRecord>> takePrefetchedAddressFile(int fd)
{
    auto &f = pending();
    if (!f.valid())
        return std::nullopt;
    std::optional<Prefetched> got = f.get(); // leaves the future empty: used up
    const auto now = FileIdentity::of(fd);
    if (!got || !now || !(got->identity == *now))
        return std::nullopt;
    return std::move(got->records);
}

void dropPrefetchedAddressFile()
{
    auto &f = pending();
    if (f.valid())
        f.get();
}

} // namespace oskelo
