// Import: contacts from a vCard, CSV or address file appended to the open
// book, after a summary that says what will happen.

#include "mainwindow/frmMain.h"

#include "core/AddressFile.h"
#include "core/DurableWrite.h"
#include "core/InputFile.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"
#include "core/UndoSteps.h"
#include "interchange/ImportPlan.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QFileInfo>

namespace oskelo {
namespace {

// The folder of a book's imported pictures: beside it, named after it
// ("book pictures" for book.adr).
QString picturesFolderOf(const QString &book)
{
    const QFileInfo info(book);
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(" pictures"));
}

} // namespace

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
    // Embedded pictures become files beside the book, named by their
    // content, so that the same card imported again is the same contact.
    const QString pictureFolder = picturesFolderOf(st.CurrentFilePath);
    QHash<QString, QByteArray> pictures;
    if (read.ok()) {
        for (ImportResult::Picture &p : read.pictures) {
            ContactRecord &r = read.contacts[std::size_t(p.contact)];
            if (!r.view(Field::PicturePath).isEmpty())
                continue;
            const QString name = QString::fromLatin1(
                QCryptographicHash::hash(p.bytes, QCryptographicHash::Sha256).toHex().left(16));
            const QString path = QDir(pictureFolder).filePath(name + u'.' + p.extension);
            r.setPicturePath(path);
            pictures.insert(path, std::move(p.bytes));
        }
        read.pictures.clear();
    }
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
    // The pictures first: a contact must not name a file that is not there.
    for (const ContactRecord &r : plan.toAdd) {
        const auto it = pictures.constFind(r.PicturePath());
        if (it == pictures.cend() || QFileInfo::exists(it.key()))
            continue;
        if (!QDir().mkpath(pictureFolder) || !replaceFileDurably(it.key(), *it, &error)) {
            dialogs().message(QStringLiteral("Could not write the picture %1: %2\n\nNothing was imported.")
                                  .arg(QDir::toNativeSeparators(it.key()),
                                       error.isEmpty() ? QStringLiteral("the folder cannot be made") : error));
            return;
        }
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
