// The file commands: New, Open and Save as (Exit is leaveProgram).

#include "frmMain.h"

#include "AddressFile.h"
#include "AddressFormat.h"
#include "ContactListModel.h"
#include "ProgramState.h"
#include "StatusAndSound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace oskelo {
namespace {

// Error numbers of Save as, shown run together with their description.
constexpr int DiskFull = 61;
constexpr int DeviceError = 57;

// Writes `bytes` over the file at `path` from its first byte, creating the
// file when missing. The file is not emptied first: when it was longer, its
// remaining bytes stay behind what was written, where the reader never
// looks. On failure `error` is the number and the description run together.
bool writeFromFirstByte(const QString &path, const QByteArray &bytes, QString &error)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        error = QString::number(read_error::PathNotFound) + QStringLiteral("Path not found");
        return false;
    }
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadWrite)) {
        error = QString::number(read_error::AccessError) + QStringLiteral("Path/File access error (%1)")
                    .arg(info.isDir() ? QStringLiteral("it is a folder") : file.errorString());
        return false;
    }
    const auto writeFailure = [&](const QString &why, int savedErrno) {
        error = savedErrno == ENOSPC ? QString::number(DiskFull) + QStringLiteral("Disk full")
                                     : QString::number(DeviceError) + QStringLiteral("Device I/O error (%1)").arg(why);
        return false;
    };
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return writeFailure(file.errorString(), errno);
    if (::fsync(file.handle()) != 0)
        return writeFailure(QString::fromLocal8Bit(std::strerror(errno)), errno);
    file.close();
    return true;
}

QString unwritableFieldMessage(const ContactRecord &r, const UnwritableField &bad, const QString &path)
{
    const QString what = bad.character.unicode() == ContactRecord::Separator
                             ? QStringLiteral("the character \u00A4, which ends a field in an address file")
                             : QStringLiteral("the character \"%1\" (U+%2), which an address file cannot hold")
                                   .arg(bad.character)
                                   .arg(QString::number(bad.character.unicode(), 16).toUpper().rightJustified(4, u'0'));
    return QStringLiteral("The address book was not saved: the field \"%1\" of contact \"%2\" holds %3. "
                          "The file %4 was left as it was.")
        .arg(fieldLabel(bad.field), r.Name(), what, QDir::toNativeSeparators(path));
}

} // namespace

void frmMain::mnuNew_Click()
{
    Dialogs::FileRequest request = CommonDialog1;
    request.mode = Dialogs::FileRequest::Open;
    const std::optional<QString> chosen = dialogs().chooseFile(request);
    if (!chosen)
        return;
    CommonDialog1.fileName = *chosen;

    QString error;
    if (!replaceFileDurably(*chosen, QByteArray(NewFileHeader), &error)) {
        // The book on show stays attached to its own file: later changes
        // must not go to a file the window does not name.
        dialogs().message(error);
        return;
    }
    ProgramState &st = state();
    st.CurrentFilePath = *chosen;
    st.Records.assign(1, ContactRecord());
    st.RecordCount = 0;
    model_->clear();
    setPanelText(1, fileLine());
    setPanelText(2, QStringLiteral("0 record(s)."));
}

void frmMain::mnuOpen_Click()
{
    CommonDialog1.fileName = QStringLiteral("*.adr");
    Dialogs::FileRequest request = CommonDialog1;
    request.mode = Dialogs::FileRequest::Open;
    const std::optional<QString> chosen = dialogs().chooseFile(request);
    if (!chosen)
        return;
    CommonDialog1.fileName = *chosen;
    // The reader reports its own failures and keeps what it read; the list
    // shows that either way.
    ReadAddressFile(*chosen);
    RefreshContactList();
}

void frmMain::mnuSaveAs_Click()
{
    Dialogs::FileRequest request = CommonDialog1;
    request.mode = Dialogs::FileRequest::Save;
    const std::optional<QString> chosen = dialogs().chooseFile(request);
    if (!chosen)
        return;
    CommonDialog1.fileName = *chosen;

    ProgramState &st = state();
    const std::size_t slots = st.Records.empty() ? 0 : st.Records.size() - 1;
    const std::size_t count = std::min<std::size_t>(std::size_t(std::max<int>(0, st.RecordCount)), slots);
    const std::span<const ContactRecord> table =
        count ? std::span<const ContactRecord>(st.Records.data() + 1, count) : std::span<const ContactRecord>();
    QByteArray bytes;
    if (const auto bad = encodeAddressBytes(table, bytes)) {
        dialogs().message(unwritableFieldMessage(table[std::size_t(bad->record)], *bad, *chosen));
        return;
    }
    QString error;
    if (!writeFromFirstByte(*chosen, bytes, error)) {
        dialogs().message(error);
        return;
    }
    st.CurrentFilePath = *chosen;
    setPanelText(1, fileLine());
}

} // namespace oskelo
