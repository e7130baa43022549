#include "core/AddressFile.h"

#include "core/AddressFormat.h"
#include "core/BookLock.h"
#include "core/DurableWrite.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/RegularFile.h"
#include "core/StatusAndSound.h"
#include "core/UndoSteps.h"
#include "core/UnwrittenEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oskelo {
namespace {

void reportReadFailure(const FileFailure &failure)
{
    dialogs().message(failure.text());
    ShowStatusMessage(QStringLiteral("Error opening file!"));
}

// Reads from the open file `fd` until `size` bytes are in `to` or the file
// ends; returns how many it read. A read error ends it early, with `error`
// saying why.
std::size_t readUpTo(int fd, char *to, std::size_t size, QString &error)
{
    std::size_t length = 0;
    while (length < size) {
        const ssize_t n = ::read(fd, to + length, size - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = systemErrorText(errno);
            break;
        }
        if (n == 0)
            break;
        length += std::size_t(n);
    }
    return length;
}

// The bytes an address file is read in at a time. The buffer is used again
// for every piece, so a load's memory is the records' text alone and the
// bytes are widened while they are still in the cache.
constexpr std::size_t ReadPiece = std::size_t(256) << 10;

// What reading an open address file gave.
struct BookRead
{
    std::vector<ContactRecord> records; // slot 0 first, never a contact
    ParseResult result;
    QString readError; // empty when every read succeeded
    bool heldContacts = false; // neither empty nor only New's header
};

// Reads the address file open at `fd`, of the size `info` gives, and finds
// its records. Read in pieces, never mapped: if another program cuts the
// file short meanwhile, touching a mapped page past the new end kills the
// program with SIGBUS, whereas a read just ends early and the parser reports
// the missing end. Bytes added since are not read, as if the read had come
// first. Touches nothing but its own memory, so it may run on any thread.
BookRead readBook(int fd, const struct stat &info)
{
    BookRead book;
    // A typical contact takes about 200 bytes; reserving for that saves the
    // table's regrowth on a large book.
    book.records.reserve(std::size_t(std::min<qint64>(info.st_size / 160 + 2, MaxRecordCount + 1)));
    book.records.emplace_back();
    AddressParser parser(book.records, MaxRecordCount, qsizetype(info.st_size));
    QByteArray buffer(qsizetype(std::min<std::size_t>(std::size_t(info.st_size), ReadPiece)), Qt::Uninitialized);
    std::size_t left = std::size_t(info.st_size);
    qsizetype filled = 0; // bytes of the buffer not yet consumed
    qsizetype offset = 0; // where in the file the buffer starts
    for (;;) {
        // A record longer than the buffer: room for more of it.
        if (filled == buffer.size() && left > 0)
            buffer.resize(filled + qsizetype(std::min(left, std::size_t(filled))));
        const std::size_t want = std::min(left, std::size_t(buffer.size() - filled));
        const std::size_t got = readUpTo(fd, buffer.data() + filled, want, book.readError);
        filled += qsizetype(got);
        left -= got;
        // Short of what was asked for: the file ended early or failed.
        const bool last = left == 0 || got < want;
        qsizetype consumed = 0;
        if (const auto stopped = parser.feed(QByteArrayView(buffer.constData(), filled), offset, last, consumed)) {
            book.result = *stopped;
            break;
        }
        std::memmove(buffer.data(), buffer.constData() + consumed, std::size_t(filled - consumed));
        filled -= consumed;
        offset += consumed;
    }
    const qint64 bytesRead = qint64(info.st_size) - qint64(left);
    const bool onlyNewHeader = offset == 0 && bytesRead == filled
                               && QByteArrayView(buffer.constData(), filled) == QByteArrayView(NewFileHeader);
    book.heldContacts = bytesRead > 0 && !onlyNewHeader;
    return book;
}

// The same file, unchanged since `a` was taken: the same inode, size and
// times of change.
bool sameFileUnchanged(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

class BookPreload::Work
{
public:
    explicit Work(const QString &path)
    {
        // Only a file that is there: a missing one is created by the load
        // step itself, and anything refused is reported there.
        FileFailure failure;
        const int fd = openRegularFile(path, WhenMissing::Fail, failure);
        if (fd < 0)
            return;
        if (::fstat(fd, &info_) != 0 || info_.st_size > AddressFileLimit) {
            ::close(fd);
            return;
        }
        try {
            reading_ = std::async(std::launch::async, [fd, info = info_] {
                BookRead book = readBook(fd, info);
                ::close(fd);
                return book;
            });
        } catch (const std::system_error &) {
            ::close(fd); // no thread to be had: the load step reads the file itself
        }
    }
    ~Work()
    {
        if (reading_.valid())
            reading_.wait();
    }

    std::optional<BookRead> take(const struct stat &now)
    {
        if (!reading_.valid())
            return std::nullopt;
        BookRead book = reading_.get();
        // A file changed since, or a read that failed, is read again.
        if (!sameFileUnchanged(info_, now) || !book.readError.isEmpty())
            return std::nullopt;
        return book;
    }

private:
    struct stat info_{};
    std::future<BookRead> reading_;
};

BookPreload::BookPreload(const QString &path) : work_(std::make_unique<Work>(path)) {}
BookPreload::~BookPreload() = default;

bool ReadAddressFile(const QString &path) { return ReadAddressFile(path, nullptr); }

bool ReadAddressFile(const QString &path, BookPreload *preload)
{
    ProgramState &st = state();
    statusPanels().setPanelText(1, QStringLiteral("Loading database..."));
    letEventsRun();

    // Only a regular file, opened without waiting: a FIFO would block the
    // start for ever and a device such as /dev/zero never ends.
    FileFailure failure;
    const int fd = openRegularFile(path, WhenMissing::Create, failure);
    if (fd < 0) {
        reportReadFailure(failure);
        return false;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || info.st_size > AddressFileLimit) {
        // Refused before the table is touched: the book stays bound to its
        // old file, so nothing is ever written over this one.
        ::close(fd);
        reportReadFailure({file_error::OutOfMemory,
                          QStringLiteral("Out of memory (the file is larger than %1 MB, the most an address file "
                                         "may take)")
                              .arg(AddressFileLimit >> 20)});
        return false;
    }

    // A sync rewriting the file now would be undone by this window's next
    // save: refused, like a file that cannot be read, until the sync ends.
    if (QString held; !holdBookLock(path, held)) {
        ::close(fd);
        reportReadFailure({file_error::AccessError, QStringLiteral("Path/File access error (%1)").arg(held)});
        return false;
    }

    st.CurrentFilePath = path;
    st.IncompleteLoadFile.clear();
    st.Records.clear();
    st.RecordCount = 0;
    forgetUnwrittenEntries(); // they went with the table they were added to
    forgetUndoSteps();

    std::optional<BookRead> early = preload ? preload->work_->take(info) : std::nullopt;
    BookRead book = early ? std::move(*early) : readBook(fd, info);
    ::close(fd);
    st.Records = std::move(book.records);
    st.RecordCount = std::int16_t(st.Records.size() - 1);
    const ParseResult result = book.result;
    const bool readOk = book.readError.isEmpty();
    // A load that stops part-way leaves contacts of the file out of the
    // table; the first write would drop them for good. A file that holds
    // nothing (a missing one just made) or only New's header has none.
    if ((!readOk || result.stop != ParseResult::Stop::Complete) && book.heldContacts)
        st.IncompleteLoadFile = QFileInfo(path).absoluteFilePath();

    if (!readOk) {
        reportReadFailure({file_error::AccessError,
                          QStringLiteral("Path/File access error (%1)").arg(book.readError)});
        return false;
    }
    switch (result.stop) {
    case ParseResult::Stop::Complete:
        st.CurrentRecord = st.RecordCount;
        return true;
    case ParseResult::Stop::EndOfInput:
        reportReadFailure({file_error::PastEndOfFile, QStringLiteral("Input past end of file")});
        return false;
    case ParseResult::Stop::TooManyRecords:
        reportReadFailure({file_error::Overflow,
                          QStringLiteral("Overflow (a book holds at most %1 contacts)").arg(MaxRecordCount)});
        return false;
    case ParseResult::Stop::RecordTooLarge:
        reportReadFailure({file_error::Overflow,
                          QStringLiteral("Overflow (contact %1 is larger than a contact may be)").arg(st.RecordCount + 1)});
        return false;
    }
    return false;
}

namespace {

// Writes `bytes` to a new file at `path` with the permission bits `mode`;
// never over an existing file (false with EEXIST in `err` then).
bool writeNewFile(const QString &path, const QByteArray &bytes, mode_t mode, int &err)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        err = errno;
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    err = done < bytes.size() ? (errno ? errno : ENOSPC) : 0;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    ::close(fd);
    if (err != 0) {
        ::unlink(name.constData());
        return false;
    }
    syncFolderOf(path);
    return true;
}

} // namespace

bool keepIncompleteBook(const QString &path)
{
    ProgramState &st = state();
    if (st.IncompleteLoadFile.isEmpty() || st.IncompleteLoadFile != QFileInfo(path).absoluteFilePath())
        return true;
    const QString shown = QDir::toNativeSeparators(path);
    QString bak = path + QStringLiteral(".bak");
    auto refuse = [&](const QString &why) {
        dialogs().message(QStringLiteral("The address book was not saved: the file %1 was not read completely when "
                                         "it was opened, and its old content could not be kept as %2 (%3). The "
                                         "file was left as it was.")
                              .arg(shown, QDir::toNativeSeparators(bak), why));
        return false;
    };
    FileFailure failure;
    const int fd = openRegularFile(path, WhenMissing::Fail, failure);
    if (fd < 0) {
        if (failure.number == file_error::FileNotFound) { // gone meanwhile: nothing left to keep
            st.IncompleteLoadFile.clear();
            return true;
        }
        return refuse(failure.description);
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || info.st_size > AddressFileLimit) {
        ::close(fd);
        return refuse(QStringLiteral("it is larger than %1 MB").arg(AddressFileLimit >> 20));
    }
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    QString readError;
    bytes.truncate(qsizetype(readUpTo(fd, bytes.data(), std::size_t(info.st_size), readError)));
    ::close(fd);
    if (!readError.isEmpty())
        return refuse(readError);
    for (int n = 1; n <= 1000; ++n) {
        int err = 0;
        if (writeNewFile(bak, bytes, info.st_mode & 0777, err)) {
            st.IncompleteLoadFile.clear();
            dialogs().message(QStringLiteral("The file %1 was not read completely when it was opened. Before it is "
                                             "written over, its old content has been kept as %2.")
                                  .arg(shown, QDir::toNativeSeparators(bak)));
            return true;
        }
        if (err != EEXIST)
            return refuse(systemErrorText(err));
        bak = path + QStringLiteral(".%1.bak").arg(n);
    }
    return refuse(QStringLiteral("every name for it is taken"));
}

QString unwritableFieldMessage(const ContactRecord &record, const UnwritableField &bad, const QString &path)
{
    const QString code = QString::number(bad.character.unicode(), 16).toUpper().rightJustified(4, u'0');
    const QString what = bad.character.unicode() == ContactRecord::Separator
                             ? QStringLiteral("the character \u00A4, which ends a field in an address file")
                             : QStringLiteral("the character \"%1\" (U+%2), which an address file cannot hold")
                                   .arg(bad.character)
                                   .arg(code);
    return QStringLiteral("The address book was not saved: the field \"%1\" of contact \"%2\" holds %3. "
                          "The file %4 was left as it was.")
        .arg(fieldLabel(bad.field), record.Name(), what, QDir::toNativeSeparators(path));
}

namespace {

// Writes the table, whose bytes from record `appendedFrom` on are
// `appendedBytes` already (all of them made here when that is the table's
// size).
bool writeTable(const QString &path, QString *failure, std::size_t appendedFrom, QByteArrayView appendedBytes)
{
    const auto fail = [&](const QString &why) {
        // The list shows what the file lacks: it must not go unnoticed.
        noteTableNotWritten(path);
        if (failure)
            *failure = why;
        else if (!why.isEmpty())
            dialogs().message(why);
        return false;
    };
    const std::span<const ContactRecord> table = state().contacts();
    QByteArray bytes;
    if (const auto bad = encodeAddressBytes(table.first(appendedFrom), bytes, appendedBytes.size()))
        return fail(unwritableFieldMessage(table[std::size_t(bad->record)], *bad, path));
    if (!appendedBytes.isEmpty()) {
        bytes.chop(1); // the data end goes after the appended records
        bytes.append(appendedBytes);
        bytes.append(DataEnd);
    }
    if (!keepIncompleteBook(path)) {
        // It has said why in a box of its own.
        return fail(failure ? QStringLiteral("The address book was not saved to %1.").arg(QDir::toNativeSeparators(path))
                            : QString());
    }
    QString error;
    if (!replaceFileDurably(path, bytes, &error))
        return fail(error);
    noteTableWritten();
    return true;
}

} // namespace

bool WriteAddressFile(const QString &path) { return WriteAddressFile(path, nullptr); }

bool WriteAddressFile(const QString &path, QString *failure)
{
    return writeTable(path, failure, state().contacts().size(), {});
}

bool WriteAddressFileAfterAppending(const QString &path, qsizetype appended, QByteArrayView appendedBytes)
{
    const std::size_t count = state().contacts().size();
    Q_ASSERT(appended >= 0 && std::size_t(appended) <= count);
    return writeTable(path, nullptr, count - std::size_t(appended), appendedBytes);
}

void settleUnwrittenEntries(const std::function<bool()> &saveAs)
{
    const QString path = state().UnwrittenEntriesFile;
    if (path.isEmpty())
        return;
    // Quietly first: the disk may have room again, and contacts of "Add
    // another" were never tried. The reason goes into the question, so the
    // person meets one box, not two.
    QString why;
    if (WriteAddressFile(path, &why))
        return;
    const QStringList answers = {SaveAsAnswer, TryAgainAnswer, DiscardAnswer};
    for (;;) {
        switch (dialogs().askChoice(UnwrittenEntriesQuestion.arg(why), answers)) {
        case 0:
            // Cancelled or failed (with its own message): asked again.
            if (saveAs && saveAs())
                return;
            break;
        case 1:
            if (WriteAddressFile(path, &why))
                return;
            break;
        case 2:
            return;
        default: // no answer at all: the changes are not given up for that
            break;
        }
    }
}

} // namespace oskelo
