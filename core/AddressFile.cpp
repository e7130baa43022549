#include "AddressFile.h"

#include "AddressFormat.h"
#include "Platform.h"
#include "ProgramState.h"
#include "StatusAndSound.h"
#include "UnwrittenEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace oskelo {
namespace {

void reportReadFailure(int number, const QString &description)
{
    dialogs().message(readFailureText(number, description));
    ShowStatusMessage(QStringLiteral("Error opening file!"));
}

// Opens `path` for reading, creating a missing file empty first. Gives the
// error number and description when it cannot.
bool openForReading(QFile &file, int &number, QString &description)
{
    const QFileInfo info(file.fileName());
    if (!info.absoluteDir().exists()) {
        number = file_error::PathNotFound;
        description = QStringLiteral("Path not found");
        return false;
    }
    if (info.isDir()) {
        number = file_error::AccessError;
        description = QStringLiteral("Path/File access error (it is a folder)");
        return false;
    }
    if (!info.exists()) {
        QFile create(file.fileName());
        if (!create.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            number = file_error::AccessError;
            description = QStringLiteral("Path/File access error (%1)").arg(create.errorString());
            return false;
        }
    }
    if (!file.open(QIODevice::ReadOnly)) {
        number = file_error::AccessError;
        description = QStringLiteral("Path/File access error (%1)").arg(file.errorString());
        return false;
    }
    return true;
}

// The whole content of an open file: mapped when it is a plain file, so a
// large book is not copied, read otherwise.
class FileBytes
{
public:
    explicit FileBytes(QFile &file)
    {
        const qint64 size = file.size();
        if (size > 0 && size < (qint64(1) << 40)) {
            // Private and populated: the pages are read in one go and nothing
            // another program does to the file later can reach us.
            void *p = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.handle(), 0);
            if (p != MAP_FAILED) {
                mapped_ = p;
                length_ = std::size_t(size);
                return;
            }
        }
        copy_ = file.readAll();
        ok_ = file.error() == QFileDevice::NoError;
    }
    ~FileBytes()
    {
        if (mapped_)
            ::munmap(mapped_, length_);
    }
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    QByteArrayView view() const
    {
        return mapped_ ? QByteArrayView(static_cast<const char *>(mapped_), qsizetype(length_)) : QByteArrayView(copy_);
    }
    bool ok() const { return ok_; }

private:
    void *mapped_ = nullptr;
    std::size_t length_ = 0;
    QByteArray copy_;
    bool ok_ = true;
};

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

} // namespace

QString readFailureText(int number, const QString &description)
{
    return QStringLiteral(" %1 - %2").arg(number).arg(description);
}

bool ReadAddressFile(const QString &path)
{
    ProgramState &st = state();
    statusPanels().setPanelText(1, QStringLiteral("Loading database..."));
    letEventsRun();

    QFile file(path);
    int number = 0;
    QString description;
    if (!openForReading(file, number, description)) {
        reportReadFailure(number, description);
        return false;
    }

    st.CurrentFilePath = path;
    st.Records.clear();
    st.Records.emplace_back(); // slot 0, never a contact
    st.RecordCount = 0;
    forgetUnwrittenEntries(); // they went with the table they were added to

    const FileBytes bytes(file);
    const bool readOk = bytes.ok();
    const QString readError = file.errorString();
    file.close();

    // A typical contact takes about 200 bytes; reserving for that saves the
    // table's regrowth on a large book.
    st.Records.reserve(std::size_t(std::min<qsizetype>(bytes.view().size() / 160 + 2, MaxRecordCount + 1)));
    const ParseResult result = parseAddressBytes(bytes.view(), st.Records, MaxRecordCount);
    st.RecordCount = std::int16_t(st.Records.size() - 1);

    if (!readOk) {
        reportReadFailure(file_error::AccessError, QStringLiteral("Path/File access error (%1)").arg(readError));
        return false;
    }
    switch (result.stop) {
    case ParseResult::Stop::Complete:
        st.CurrentRecord = st.RecordCount;
        return true;
    case ParseResult::Stop::EndOfInput:
        reportReadFailure(file_error::PastEndOfFile, QStringLiteral("Input past end of file"));
        return false;
    case ParseResult::Stop::TooManyRecords:
        reportReadFailure(file_error::Overflow,
                          QStringLiteral("Overflow (a book holds at most %1 contacts)").arg(MaxRecordCount));
        return false;
    }
    return false;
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

bool WriteAddressFile(const QString &path)
{
    const std::span<const ContactRecord> table = state().contacts();
    QByteArray bytes;
    if (const auto bad = encodeAddressBytes(table, bytes)) {
        dialogs().message(unwritableFieldMessage(table[std::size_t(bad->record)], *bad, path));
        return false;
    }
    QString error;
    if (!replaceFileDurably(path, bytes, &error)) {
        dialogs().message(error);
        return false;
    }
    noteTableWritten();
    return true;
}

bool replaceFileDurably(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Could not save %1: %2").arg(QDir::toNativeSeparators(path), why);
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    if (!file.flush())
        return fail(file.errorString());
    if (::fsync(file.handle()) != 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    if (!file.commit())
        return fail(file.errorString());
    // The data is safe once renamed; a folder that cannot be synced only
    // weakens the guarantee against a power cut, so it is not an error.
    syncFolderOf(path);
    return true;
}

} // namespace oskelo
