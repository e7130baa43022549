// Import: contacts from a vCard, CSV or address file appended to the open
// book, after a summary that says what will happen.

#include "mainwindow/frmMain.h"

#include "core/AddressFile.h"
#include "core/InputFile.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"
#include "core/UndoSteps.h"
#include "interchange/ImportPlan.h"

#include <QDir>
#include <QFileInfo>

namespace oskelo {

void frmMain::mnuImport_Click()
{
    // The shared dialog keeps the address files' settings; the import
    // offers its own types without changing them.
    Dialogs::FileRequest request;
    request.mode = Dialogs::FileRequest::Open;
    request.title = QStringLiteral("Import file");
    request.filter = QStringLiteral(
        "vCard (*.vcf *.vcard);;CSV (*.csv);;Duvarev Erad files (*.adr);;All files (*)");
    request.mustExist = true;
    const std::optional<QString> chosen = dialogs().chooseFile(request);
    if (!chosen)
        return;
    const QString shownPath = QDir::toNativeSeparators(*chosen);
    const QString refused = QStringLiteral("Could not import %1: %2\n\nNothing was changed.");

    QByteArray bytes;
    QString error;
    if (!readInputFile(*chosen, AddressFileLimit, bytes, error)) {
        dialogs().message(refused.arg(shownPath, error));
        return;
    }
    setCursor(Qt::WaitCursor);
    ImportResult read = readContacts(contactFormatOfFile(*chosen, bytes), bytes);
    bytes.clear();
    ProgramState &st = state();
    const ImportPlan plan = read.ok() ? planImport(read, st.contacts()) : ImportPlan();
    read.contacts.clear();
    unsetCursor();
    if (!read.ok()) {
        dialogs().message(refused.arg(shownPath, read.error));
        return;
    }

    const QString summary = importSummary(plan, QFileInfo(*chosen).fileName(),
                                          QDir::toNativeSeparators(st.CurrentFilePath));
    if (plan.tooMany() || plan.toAdd.empty()) {
        dialogs().message(summary);
        return;
    }
    if (dialogs().askChoice(summary, {QStringLiteral("Import"), QStringLiteral("Cancel")}) != 0)
        return;

    // The table may have changed while the box was open; the plan was made
    // for the one it was asked about.
    const int before = st.RecordCount;
    if (qsizetype(before) + qsizetype(plan.toAdd.size()) > MaxRecordCount) {
        dialogs().message(QStringLiteral("The book changed while the import was asked about and has no room for "
                                         "the contacts now.\n\nNothing was changed."));
        return;
    }
    const QString source = QFileInfo(*chosen).fileName();
    recordUndoStep(UndoKind::Import, source);
    st.Records.resize(std::size_t(before) + 1);
    st.Records.insert(st.Records.end(), plan.toAdd.begin(), plan.toAdd.end());
    st.RecordCount = std::int16_t(before + qsizetype(plan.toAdd.size()));
    // As every change: a failed write says why and keeps the contacts in
    // the window, to be saved by the next change or taken back by Undo.
    const bool written = WriteAddressFile(st.CurrentFilePath);
    RefreshContactList();
    scrollToRow(before + 1);
    if (written)
        ShowStatusMessage(QStringLiteral("%1 imported from %2.")
                              .arg(plan.toAdd.size() == 1 ? QStringLiteral("1 contact")
                                                          : QStringLiteral("%1 contacts").arg(plan.toAdd.size()),
                                   source));
}

} // namespace oskelo
