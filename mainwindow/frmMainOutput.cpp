// Printing, export to a spreadsheet, the font and colour commands, and the
// recovery window.

#include "mainwindow/frmMain.h"

#include "core/DurableWrite.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"
#include "interchange/Interchange.h"
#include "interchange/VCard.h"
#include "mainwindow/ContactTableView.h"
#include "mainwindow/PageOutput.h"
#include "mainwindow/StyleDialogs.h"
#include "widgets/RecoveryCommands.h"
#include "widgets/TextGuard.h"
#include "widgets/TextPrinter.h"

#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

#include <exception>

namespace oskelo {

void frmMain::mnuPrint_Click()
{
    QString text;
    switch (SSTab1->currentIndex()) {
    case 0: {
        ProgramState &st = state();
        if (!st.hasCurrentRecord()) {
            dialogs().message(QStringLiteral("No contact is chosen to print: click one in the list first."));
            return;
        }
        text = printedRecordText(st.currentRecord());
        break;
    }
    case 1:
        text = notesText();
        break;
    default:
        text = topicText();
        break;
    }
    QString why;
    if (!textPrinter().printText(text + QStringLiteral("\r\n"), why)) {
        dialogs().message(why);
        return;
    }
    ShowStatusMessage(QStringLiteral("Job submitted to default printer!"));
}

void frmMain::mnuExport_Click()
{
    CommonDialog1.fileName = QStringLiteral("*.xls");
    // The shared dialog's own filter and extension belong to the address
    // files; the export offers its three types without changing them.
    Dialogs::FileRequest request = CommonDialog1;
    request.mode = Dialogs::FileRequest::Save;
    request.title = QStringLiteral("Export file");
    QString chosenType;
    request.chosenFilter = &chosenType;
    request.filter = QStringLiteral(
        "Excel sheet (*.xls);;Excel workbook (*.xlsx);;CSV (*.csv);;vCard (*.vcf);;vCard 4.0 (*.vcf)");
    request.defaultExtension = QStringLiteral("xls");
    request.mustExist = false;
    const std::optional<QString> chosen = dialogs().chooseFile(request);
    if (!chosen) {
        ShowStatusMessage(QStringLiteral("Cancel was selected."));
        return;
    }
    CommonDialog1.fileName = *chosen;

    setPanelText(1, QStringLiteral("Please wait, exporting file..."));
    setCursor(Qt::WaitCursor);
    // Contacts for other address books: every field of each, as vCard 3.0,
    // which every reader takes, unless 4.0 was the type chosen.
    const bool vcard = contactFormatOfPath(*chosen) == ContactFormat::VCard;
    const VCardVersion version = chosenType.startsWith(u"vCard 4.0") ? VCardVersion::V4 : VCardVersion::V3;
    QString error;
    bool written = false;
    if (vcard) {
        written = replaceFileDurably(*chosen, writeVCards(state().contacts(), version), &error);
    } else {
        // A name without one of the extensions gets the first type, as the
        // dialog offers it first.
        const SpreadsheetFormat format = spreadsheetFormatOf(*chosen).value_or(SpreadsheetFormat::Xls);
        written = writeSpreadsheet(*chosen, exportGrid(state().contacts()), format, &error);
    }
    unsetCursor();
    if (!written) {
        ShowStatusMessage(error);
        return;
    }
    ShowStatusMessage(vcard ? QStringLiteral("File exported as vCard!") : QStringLiteral("File exported to Excel!"));
    QDir::setCurrent(programDirectory());
}

void frmMain::mnuFont_Click()
{
    const std::optional<QFont> chosen = styleDialogs().chooseFont(ListView1->font(), this);
    if (!chosen)
        return;
    if (const std::optional<QString> why = unstorableFontName(chosen->family())) {
        dialogs().message(*why);
        return;
    }
    const QString family = chosen->family();
    // A font given in pixels has no point size of its own; store the one
    // it shows at.
    const double points = chosen->pointSizeF() > 0 ? chosen->pointSizeF() : QFontInfo(*chosen).pointSizeF();
    // The dialog offers no text colour, so the list and the notes keep the
    // one they have.
    for (QWidget *w : {static_cast<QWidget *>(ListView1), static_cast<QWidget *>(txtNotes)}) {
        QFont f = w->font();
        f.setFamily(family);
        if (points > 0)
            f.setPointSizeF(points);
        f.setBold(chosen->bold());
        f.setItalic(chosen->italic());
        f.setUnderline(chosen->underline());
        w->setFont(f);
    }
    QFont tabs = SSTab1->tabBar()->font();
    tabs.setFamily(family);
    if (points > 0)
        tabs.setPointSizeF(points);
    SSTab1->tabBar()->setFont(tabs);
    QFont heading = Label1->font();
    heading.setFamily(family);
    Label1->setFont(heading);

    writeFontKeys({family, points, chosen->bold(), chosen->italic()});
}

void frmMain::mnuColor_Click()
{
    const std::optional<QColor> chosen = styleDialogs().chooseColor(backColor(), this);
    if (!chosen)
        return;
    setBackColor(*chosen);
    for (int i = 0; i < SSTab1->count(); ++i) {
        QWidget *page = SSTab1->widget(i);
        page->setAutoFillBackground(true);
        QPalette p = page->palette();
        p.setColor(QPalette::Window, *chosen);
        page->setPalette(p);
    }
}

QColor frmMain::pagesColor() const
{
    QWidget *page = SSTab1->widget(0);
    return page->autoFillBackground() ? page->palette().color(QPalette::Window) : QColor();
}

void frmMain::mnuFixFile_Click()
{
    try {
        ShowRecoveryWindow();
    } catch (const std::exception &e) {
        dialogs().message(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace oskelo
