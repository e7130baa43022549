// Import: contacts from a vCard, CSV or address file appended to the open
// book, after a summary that says what will happen.

#include "mainwindow/frmMain.h"

#include "core/AddressFile.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"
#include "core/UndoSteps.h"
#include "mainwindow/ImportWork.h"
#include "widgets/ProgressWork.h"

#include <QDir>
#include <QFileInfo>

#include <iterator>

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
    const QString source = QFileInfo(*chosen).fileName();
    const QString refused = QStringLiteral("Could not import %1: %2\n\nNothing was changed.");
    const QString progressTitle = QStringLiteral("Import file");
    const QString progressName = QStringLiteral("dlgImportProgress");

    ProgramState &st = state();
    const QString pictureFolder = picturesFolderOf(st.CurrentFilePath);
    // Read on a second thread, which plans against a copy of the table:
    // the program state stays the window thread's alone.
    PreparedImport prepared;
    {
        const std::vector<ContactRecord> table(st.contacts().begin(), st.contacts().end());
        ProgressWork reading(this, progressTitle, progressName);
        setCursor(Qt::WaitCursor);
        const bool ran = reading.run(QStringLiteral("Reading %1...").arg(source), [&](const ProgressReport &report) {
            prepared = prepareImport(*chosen, table, pictureFolder, report);
        });
        unsetCursor();
        if (!ran)
            return; // cancelled: nothing was written or changed
    }
    if (!prepared.error.isEmpty()) {
        dialogs().message(refused.arg(shownPath, prepared.error));
        return;
    }
    ImportPlan &plan = prepared.plan;

    const QString summary = importSummary(plan, source, QDir::toNativeSeparators(st.CurrentFilePath));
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
    // The pictures first: a contact must not name a file that is not there.
    // Cancelled or failed, they go again, and the book stays as it was.
    bool written = false;
    qsizetype added = 0;
    {
        ProgressWork writing(this, progressTitle, progressName);
        WrittenPictures pictures;
        // Most files hold none: then there is nothing to wait for.
        const bool ran = prepared.pictures.isEmpty()
            || writing.run(QStringLiteral("Writing the pictures of %1...").arg(source), [&](const ProgressReport &report) {
                   pictures = writePictures(plan, prepared.pictures, pictureFolder, report);
               });
        if (!ran || !pictures.error.isEmpty()) {
            removePictures(pictures);
            if (ran)
                dialogs().message(QStringLiteral("Could not write the picture %1: %2\n\nNothing was imported.")
                                      .arg(QDir::toNativeSeparators(pictures.failedPicture), pictures.error));
            return;
        }
        // From here on there is no Cancel. The book is written in one
        // durable replacement of its file, short even for a full book; once
        // begun, only finishing it leaves the table, the file and the undo
        // step telling the same story.
        writing.finishing(QStringLiteral("Writing %1...").arg(QFileInfo(st.CurrentFilePath).fileName()));
        recordUndoStep(UndoKind::Import, source);
        added = qsizetype(plan.toAdd.size());
        st.Records.resize(std::size_t(before) + 1);
        // Moved, not copied: each copy would touch its contact's text once
        // more, text the reading thread made.
        st.Records.insert(st.Records.end(), std::make_move_iterator(plan.toAdd.begin()),
                          std::make_move_iterator(plan.toAdd.end()));
        plan.toAdd.clear();
        st.RecordCount = std::int16_t(before + added);
        // As every change: a failed write says why and keeps the contacts in
        // the window, to be saved by the next change or taken back by Undo.
        written = WriteAddressFileAfterAppending(st.CurrentFilePath, added, plan.addressBytes);
    }
    RefreshContactList();
    scrollToRow(before + 1);
    if (written)
        ShowStatusMessage(QStringLiteral("%1 imported from %2.")
                              .arg(added == 1 ? QStringLiteral("1 contact") : QStringLiteral("%1 contacts").arg(added),
                                   source));
}

} // namespace oskelo
