// The file commands: New, Open and Save as (Exit is leaveProgram).

#include "mainwindow/frmMain.h"

#include "core/AddressFile.h"
#include "core/AddressFormat.h"
#include "core/BookLock.h"
#include "core/DurableWrite.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"
#include "core/TableChanges.h"
#include "core/UndoSteps.h"
#include "core/UnwrittenEntries.h"
#include "mainwindow/ContactListModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace oskelo {
namespace {

// Writes `bytes` over the file at `path` from its first byte, creating the
// file when missing. The file is not emptied first: when it was longer, its
// remaining bytes stay behind what was written, where the reader never
// looks. On failure `error` is the number and the description run together.
bool writeFromFirstByte(const QString &path, const QByteArray &bytes, QString &error)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        error = QString::number(file_error::PathNotFound) + QStringLiteral("Path not found");
        return false;
    }
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        error = QString::number(file_error::AccessError) + QStringLiteral("Path/File access error (%1)")
                    .arg(info.isDir() ? QStringLiteral("it is a folder") : file.errorString());
        return false;
    }
    // What the chosen file held: a write that fails part-way (a full disk)
    // puts it back, since those bytes fit in the room the file already has.
    const QByteArray old = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QString::number(file_error::AccessError)
                + QStringLiteral("Path/File access error (%1)").arg(file.errorString());
        return false;
    }
    FileFailure failure;
    if (file.seek(0) && writeAllAndSync(file.handle(), bytes, failure)) {
        file.close();
        return true;
    }
    if (failure.description.isEmpty())
        failure = {file_error::AccessError, QStringLiteral("Path/File access error (%1)").arg(file.errorString())};
    // Even when the sync is what failed: the old bytes are in place again
    // and the file is its old length once more, whatever reaches the disk.
    FileFailure ignored;
    if (file.seek(0)) {
        writeAllAndSync(file.handle(), old, ignored);
        file.resize(old.size());
    }
    error = QString::number(failure.number) + failure.description;
    return false;
}

} // namespace

std::optional<QString> frmMain::showCommonDialog(Dialogs::FileRequest::Mode mode)
{
    Dialogs::FileRequest request = CommonDialog1;
    request.mode = mode;
    const std::optional<QString> chosen = dialogs().chooseFile(request);
    if (chosen)
        CommonDialog1.fileName = *chosen;
    return chosen;
}

void frmMain::mnuNew_Click()
{
    // Changes the file lacks would go with the old table. Asked before the
    // file dialog, so that a Save as from the question is not offered the
    // name just chosen for the new book; nor is the new book offered the
    // name the changes were just saved under, which it would write over.
    const QString offered = CommonDialog1.fileName;
    settleUnwrittenEntries([this] { return saveTableAs(); });
    CommonDialog1.fileName = offered;
    const std::optional<QString> chosen = showCommonDialog(Dialogs::FileRequest::Open);
    if (!chosen)
        return;

    QString error;
    if (!holdBookLock(*chosen, error)) {
        dialogs().message(error);
        return;
    }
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
    st.IncompleteLoadFile.clear(); // the file now holds what the table holds
    forgetUnwrittenEntries();
    forgetUndoSteps();
    model_->clear();
    setPanelText(1, fileLine());
    setPanelText(2, QStringLiteral("0 record(s)."));
    TableChanges::instance().noteShown();
}

void frmMain::mnuOpen_Click()
{
    settleUnwrittenEntries([this] { return saveTableAs(); });
    CommonDialog1.fileName = QStringLiteral("*.adr");
    const std::optional<QString> chosen = showCommonDialog(Dialogs::FileRequest::Open);
    if (!chosen)
        return;
    // The reader reports its own failures and keeps what it read; the list
    // shows that either way.
    ReadAddressFile(*chosen);
    RefreshContactList();
}

void frmMain::mnuSaveAs_Click() { saveTableAs(); }

bool frmMain::saveTableAs()
{
    const std::optional<QString> chosen = showCommonDialog(Dialogs::FileRequest::Save);
    if (!chosen)
        return false;

    ProgramState &st = state();
    const std::span<const ContactRecord> table = st.contacts();
    QByteArray bytes;
    if (const auto bad = encodeAddressBytes(table, bytes)) {
        dialogs().message(unwritableFieldMessage(table[std::size_t(bad->record)], *bad, *chosen));
        return false;
    }
    QString error;
    if (!holdBookLock(*chosen, error)) {
        dialogs().message(error);
        return false;
    }
    // Over the very file that did not load completely: its old bytes first.
    if (!keepIncompleteBook(*chosen))
        return false;
    if (!writeFromFirstByte(*chosen, bytes, error)) {
        dialogs().message(error);
        return false;
    }
    noteTableWritten(); // the unwritten changes are in the new file now
    st.CurrentFilePath = *chosen;
    setPanelText(1, fileLine());
    return true;
}

} // namespace oskelo
