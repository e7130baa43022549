// The main window's print, export, font and colour commands, and the
// recovery window it opens.

#include "tests/mainwindow/MainWindowHarness.h"
#include "tests/support/WindowTestSupport.h"

#include "core/Settings.h"
#include "core/Startup.h"
#include "interchange/Interchange.h"
#include "mainwindow/PageOutput.h"
#include "widgets/QtDialogs.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// Three contacts with accented letters, commas, quotes and multi-line
// remarks (which are not exported), every field filled.
QList<ContactRecord> threeContacts()
{
    // Every text differs from field to field and from contact to contact, because it joins the
    // field's label with the contact's number. A column or row swapped on the way out and back
    // therefore can't compare equal. The comma, quotes and é make a CSV writer quote and encode
    // properly.
    QList<ContactRecord> list;
    for (int i = 0; i < 3; ++i) {
        ContactRecord r;
        for (Field f : AllFields)
            r.set(f, QStringLiteral("%1 %2 é, \"q\"").arg(fieldLabel(f)).arg(i + 1));
        r.setRemarks(QStringLiteral("line 1\r\nline 2, \"two\""));
        list << r;
    }
    // The second contact gets letters beyond é plus a comma inside the name, and the third gets a
    // phone number that starts with a plus sign and must come back as text.
    list[1].setName(QStringLiteral("Zoë Ødegård, Jr."));
    list[2].setPhone(QStringLiteral("+49 30 1234"));
    return list;
}

} // namespace

// Each row runs against a fresh harness: a test fills the table, queues the answers the dialogs
// will give, triggers a menu item or button, and then checks printed text, files, status panel and
// widgets. Answers must be queued before the trigger, because the command runs to its end inside
// that call. Qt Test calls a slot ending in _data first, then the slot with the plain name once
// for each row added there.
class tst_printexport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void recordTextOfANameOnly();
    void printsThePageThatShows_data();
    void printsThePageThatShows();
    void printFailures_data();
    void printFailures();

    void exportGridOrder();
    void exportReadsBack_data();
    void exportReadsBack();
    void exportAsVCard_data();
    void exportAsVCard();
    void exportDialogOffersTheSheetPattern();
    void exportFailures_data();
    void exportFailures();

    void fontIsAppliedAndStored();
    void fontSizeTextIsCLocale();
    void fontKeysComeBackAtTheNextStart();
    void fontCancelledOrUnstorable();
    void colourForThisRunOnly();

    void fixFileOpensOneWindow();

private:
    // Built in init() and dropped in cleanup(), so no table, window or queued answer carries over
    // from one row to the next. Two tests also rebuild it halfway to act out a second start.
    std::unique_ptr<MainWindowHarness> h;
};

void tst_printexport::init() { h = std::make_unique<MainWindowHarness>(); }
void tst_printexport::cleanup() { h.reset(); }

void tst_printexport::recordTextOfANameOnly()
{
    // Empty fields still take up their lines, so the text is nine lines long whatever is filled
    // in. The city line keeps its fixed punctuation: comma, space, empty state, two spaces and
    // empty zip give a comma followed by three spaces.
    QCOMPARE(printedRecordText(makeRecord({QStringLiteral("Ann")})),
             QStringLiteral("Ann\r\n\r\n\r\n,   \r\n\r\n\r\n\r\n\r\n\r\n"));
    ContactRecord r = makeRecord({QStringLiteral("Bob"), QStringLiteral("555"), QStringLiteral("b@x"),
                                  QStringLiteral("1 Main St"), QStringLiteral("Springfield"), QStringLiteral("IL"),
                                  QStringLiteral("62701"), QStringLiteral("USA")});
    // Remarks are set only to show that they don't turn up in the expected text below.
    r.setRemarks(QStringLiteral("not printed"));
    QCOMPARE(printedRecordText(r),
             QStringLiteral("Bob\r\n\r\n1 Main St\r\nSpringfield, IL  62701\r\nUSA\r\n\r\n555\r\n\r\nb@x\r\n"));
}

void tst_printexport::printsThePageThatShows_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("printed");
    // What reaches the printer is the page's text plus one closing line break, so the record's own
    // text, which already ends in one, is followed by a second. The notes row shows the same:
    // "line two" has no break in the window but has one in print.
    const QString bob = printedRecordText(makeRecord({QStringLiteral("Bob")})) + QStringLiteral("\r\n");
    QTest::newRow("record, File > Print") << 0 << "mnuPrint" << bob;
    QTest::newRow("record, pop-up") << 0 << "mnuPrintRecord" << bob;
    QTest::newRow("record, toolbar") << 0 << "Print" << bob;
    QTest::newRow("notes") << 1 << "mnuPrint" << "my notes\r\nline two\r\n";
    QTest::newRow("topic not yet chosen") << 2 << "Print" << "Click on a topic to view it...\r\n\r\n";
}

void tst_printexport::printsThePageThatShows()
{
    QFETCH(int, page);
    QFETCH(QString, item);
    QFETCH(QString, printed);
    h->showWithTable({makeRecord({QStringLiteral("Ann")}), makeRecord({QStringLiteral("Bob")})});
    // CurrentRecord counts from 1, so 2 means Bob. With Ann first in the table, an index that is
    // off by one would print the wrong name.
    state().CurrentRecord = 2;
    h->window->setNotesText(QStringLiteral("my notes\r\nline two"));
    h->find<QTabWidget>("SSTab1")->setCurrentIndex(page);
    QString panelDuring;
    // The success message has to be read during the status wait, which is when the panel shows it.
    // The hook stores the text for the check after the command has ended.
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { panelDuring = h->window->panelText(1); });
    // Names that start with mnu are menu items to trigger; the other name used in the rows, Print,
    // is a toolbar button. The temporary byte array lives until the end of the full statement, so
    // the pointer stays valid during the call.
    if (item.startsWith(u"mnu"))
        h->item(item.toLatin1().constData())->trigger();
    else
        h->clickButton(item.toLatin1().constData());
    QCOMPARE(h->printer.printed, QStringList{printed});
    QCOMPARE(panelDuring, QStringLiteral("Job submitted to default printer!"));
    QVERIFY(h->fixture.dialogs.shown().isEmpty());
}

void tst_printexport::printFailures_data()
{
    // The current value is the 1-based contact number in a table of two, so 0 and 3 lie just
    // outside the range on either side. A non-empty why makes the test printer refuse the job with
    // that text.
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("message");
    QTest::newRow("no contact") << 0 << QString() << "No contact is chosen to print: click one in the list first.";
    QTest::newRow("past the end") << 3 << QString() << "No contact is chosen to print: click one in the list first.";
    QTest::newRow("no printer") << 1 << "There is no default printer." << "There is no default printer.";
}

void tst_printexport::printFailures()
{
    QFETCH(int, current);
    QFETCH(QString, why);
    QFETCH(QString, message);
    h->showWithTable({makeRecord({QStringLiteral("Ann")}), makeRecord({QStringLiteral("Bob")})});
    state().CurrentRecord = std::int16_t(current);
    h->printer.why = why;
    h->item("mnuPrint")->trigger();
    // A refused job must leave three traces: nothing printed, exactly one message box with the
    // reason, and no status wait, since that wait belongs to the success message.
    QVERIFY(h->printer.printed.isEmpty());
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{message});
    QCOMPARE(h->fixture.statusWaits(), 0);
}

void tst_printexport::exportGridOrder()
{
    ContactRecord r;
    for (Field f : AllFields)
        r.set(f, fieldLabel(f));
    // The span covers the single record in place, so no list is needed for one contact.
    const SpreadsheetGrid grid = exportGrid(std::span(&r, 1));
    // One contact gives two rows because the grid starts with an empty row; contact number n
    // stands at index n.
    QCOMPARE(grid.size(), 2);
    QVERIFY(grid[0].isEmpty());
    QStringList expected;
    // The thirteen columns are spelled out here instead of looping over AllFields, so that a
    // change in the export order makes the test fail. Since each field holds its own label, a
    // mismatch names the column that moved.
    for (Field f : {Field::Name, Field::Phone, Field::Email, Field::Address, Field::City, Field::State, Field::Zip,
                    Field::Country, Field::BirthDate, Field::BirthPlace, Field::PicturePath, Field::SoundPath,
                    Field::LastModified})
        expected << fieldLabel(f);
    QCOMPARE(grid[1], expected);
}

void tst_printexport::exportReadsBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("empty");
    // Every extension gives two rows, one with three contacts and one with an empty table. The tag
    // of the second is built from the extension, for example "csv empty table".
    for (const char *ext : {"xls", "xlsx", "csv"}) {
        QTest::newRow(ext) << QStringLiteral("book.%1").arg(QLatin1String(ext)) << false;
        QTest::newRow(QByteArray(ext) + " empty table") << QStringLiteral("empty.%1").arg(QLatin1String(ext)) << true;
    }
    // A name without a known extension gets the first type offered.
    QTest::newRow("no extension") << QStringLiteral("book.dat") << false;
}

void tst_printexport::exportReadsBack()
{
    QFETCH(QString, name);
    QFETCH(bool, empty);
    const QList<ContactRecord> contacts = empty ? QList<ContactRecord>() : threeContacts();
    h->showWithTable(contacts);
    QTemporaryDir elsewhere;
    const QString path = QDir(elsewhere.path()).filePath(name);
    // The path lies in a second temporary folder, away from the harness's own, so the check on the
    // current folder further down can tell the two apart.
    h->fixture.dialogs.answerFile(path);
    // The file dialog may leave another folder current.
    QDir::setCurrent(elsewhere.path());
    QString panelBefore, panelAfter;
    // It starts as the wait cursor on purpose: if the status hook never ran, the arrow check below
    // would fail instead of passing by luck.
    Qt::CursorShape cursorBefore = Qt::WaitCursor;
    // Both values are taken while the success message is up. By then the cursor must already be
    // the arrow again, so the user doesn't see a busy window during the message.
    h->fixture.setStatusWait([&](std::chrono::milliseconds) {
        panelAfter = h->window->panelText(1);
        cursorBefore = h->window->cursor().shape();
    });
    h->item("mnuExport")->trigger();

    const auto &shown = h->fixture.dialogs.shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].request.mode, Dialogs::FileRequest::Save);
    // The dialog opens with a pattern, not a proposed file name, and offers five types in a fixed
    // order. The first one also decides the format for a name with an unknown extension.
    QCOMPARE(shown[0].request.fileName, QStringLiteral("*.xls"));
    QCOMPARE(shown[0].request.filter.split(QStringLiteral(";;")),
             (QStringList{"Excel sheet (*.xls)", "Excel workbook (*.xlsx)", "CSV (*.csv)", "vCard (*.vcf)",
                          "vCard 4.0 (*.vcf)"}));
    // The wording is the same for .xls, .xlsx and .csv; only vCard has a message of its own.
    QCOMPARE(panelAfter, QStringLiteral("File exported to Excel!"));
    QCOMPARE(cursorBefore, Qt::ArrowCursor);
    // A successful export makes the harness's folder current again. The canonical path is compared
    // because the temporary folder may be reached through a symbolic link, which the current path
    // would show resolved.
    QCOMPARE(QDir::currentPath(), QDir(h->fixture.dir()).canonicalPath());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    if (name.endsWith(u".dat")) {
        // Four signature bytes read back also show the file is there and not empty.
        QCOMPARE(file.read(4), QByteArray("\xD0\xCF\x11\xE0", 4)); // a compound file, as .xls is
        return;
    }
    const SheetReadBack read = readSheet(path);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    const SpreadsheetGrid &back = read.rows;
    // Three contacts read back as four rows, the empty first row included, while an empty table
    // reads back as no rows at all.
    QCOMPARE(back.size(), empty ? 0 : 4);
    if (empty)
        return;
    QVERIFY(back[0].isEmpty());
    for (int i = 0; i < 3; ++i) {
        const ContactRecord &r = contacts[i];
        // Row i + 1 belongs to contact i because of the empty first row. All thirteen cells are
        // compared as text, so a phone number turned into a number would be noticed.
        QCOMPARE(back[i + 1], (QStringList{r.Name(), r.Phone(), r.Email(), r.Address(), r.City(), r.State(), r.Zip(),
                                           r.Country(), r.BirthDate(), r.BirthPlace(), r.PicturePath(),
                                           r.SoundPath(), r.LastModified()}));
    }
}

void tst_printexport::exportDialogOffersTheSheetPattern()
{
    h->showWithTable(threeContacts());
    // This file matches the offered pattern. Its content is compared at the end to show that
    // pressing Enter on the pattern didn't overwrite an existing sheet.
    h->fixture.writeFile("old.xls", "old");
    QtDialogs real(QStringLiteral("Oskelo"));
    installDialogs(&real);
    // The guard is declared after the real dialogs, so it runs before they are destroyed, and it
    // also runs when a failed check returns early. Without it the program would be left pointing
    // at a destroyed object.
    auto scripted = qScopeGuard([this] { installDialogs(&h->fixture.dialogs); });

    // What the real dialog shows, and a person's Enter on the pattern, then
    // on a name typed over it.
    QString nameBox, filter, nameBoxAfterEnter;
    // False until the second step has seen the dialog still open, so a dialog that closes on the
    // first Enter fails the check below.
    bool openAfterEnter = false;
    QTimer person;
    int step = 0, ticks = 0;
    // The trigger doesn't return until the dialog closes, so the typing has to come from a timer
    // that fires inside the dialog's own event loop. The line edit is found by the object name
    // Qt's own file dialog gives it.
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *box = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        // A dialog left open (a native one, or one that took no answer)
        // fails the test instead of hanging it.
        if (++ticks > 200 && QApplication::activeModalWidget())
            QApplication::activeModalWidget()->close();
        // Ticks without the name box don't advance the step, so the typing waits for as long as
        // the dialog needs to appear.
        if (!box)
            return;
        // The first step records what the dialog offers and presses Enter on it unchanged. The
        // result is judged one tick later, when the dialog has had time to react.
        if (step == 0) {
            nameBox = box->text();
            filter = dialog->selectedNameFilter();
            QTest::keyClick(box, Qt::Key_Return);
        } else if (step == 1) {
            openAfterEnter = dialog->isVisible();
            nameBoxAfterEnter = box->text();
            // Selecting everything first makes the typed name replace the pattern instead of being
            // added to it.
            box->selectAll();
            QTest::keyClicks(box, QStringLiteral("book"));
            QTest::keyClick(box, Qt::Key_Return);
        }
        ++step;
    });
    // One tick every 50 ms, so the limit of 200 ticks closes a stuck dialog after about ten
    // seconds.
    person.start(50);
    h->item("mnuExport")->trigger();
    person.stop();

    QCOMPARE(nameBox, QStringLiteral("*.xls"));
    QCOMPARE(filter, QStringLiteral("Excel sheet (*.xls)"));
    // The pattern narrows the listing; it is no file name to write.
    QVERIFY(openAfterEnter);
    QCOMPARE(nameBoxAfterEnter, QStringLiteral("*.xls"));
    // An asterisk is allowed in file names on some systems, so a wrongly accepted pattern could
    // really have become a file there.
    QVERIFY(!QFileInfo::exists(h->fixture.path("*.xls")));
    // Only "book" was typed; the .xls comes from the selected type.
    const SheetReadBack read = readSheet(h->fixture.path("book.xls"));
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.rows.size(), 4);
    QCOMPARE(h->fixture.readFile("old.xls"), QByteArray("old"));
}

void tst_printexport::exportAsVCard_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("version");
    // 3.0 unless 4.0 is asked for: the version every address book imports.
    QTest::newRow("vCard") << "vCard (*.vcf)" << QByteArray("3.0");
    // An empty type stands for a dialog that reports no chosen filter. The .vcf extension alone
    // then has to lead to vCard, in version 3.0.
    QTest::newRow("no type told") << QString() << QByteArray("3.0");
    QTest::newRow("vCard 4.0") << "vCard 4.0 (*.vcf)" << QByteArray("4.0");
}

void tst_printexport::exportAsVCard()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, version);
    const QList<ContactRecord> contacts = threeContacts();
    h->showWithTable(contacts);
    QTemporaryDir elsewhere;
    // The capital extension checks that the format is recognised whatever the letter case.
    const QString path = QDir(elsewhere.path()).filePath("book.VCF");
    h->fixture.dialogs.answerFile(path, type);
    QString panelAfter;
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { panelAfter = h->window->panelText(1); });
    h->item("mnuExport")->trigger();
    QCOMPARE(panelAfter, QStringLiteral("File exported as vCard!"));

    // Every field of every contact, as another address book reads it back.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The first lines are compared as bytes because their order matters: the version must follow
    // BEGIN directly. The count after it shows that each of the three cards carries a UID.
    QVERIFY(bytes.startsWith("BEGIN:VCARD\r\nVERSION:" + version + "\r\nFN:"));
    QCOMPARE(bytes.count("\r\nUID:urn:uuid:"), 3);
    // Reading goes through the program's own import code, so this covers both directions: text
    // escaped on export has to be unescaped to the same record.
    const ImportResult back = readContacts(ContactFormat::VCard, bytes);
    QVERIFY2(back.ok(), qPrintable(back.error));
    QCOMPARE(back.contacts.size(), std::size_t(3));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(back.contacts[std::size_t(i)], contacts[i]);
}

void tst_printexport::exportFailures_data()
{
    QTest::addColumn<QString>("answer"); // empty: cancel
    QTest::addColumn<bool>("tooLong");
    // Only the beginning of the status text is given, since what follows, such as the system's
    // reason for a failed write, can differ between machines.
    QTest::addColumn<QString>("status");
    QTest::newRow("cancelled") << QString() << false << "Cancel was selected.";
    QTest::newRow("no such folder") << "gone/book.xls" << false << "Could not write book.xls: ";
    // The cell follows from the grid: the empty row is sheet row 1 and the first contact row 2, so
    // the second contact is row 3. Phone is the second column, B, which gives B3.
    QTest::newRow("field too long") << "book.xlsx" << true << "Cell B3 holds 40000 characters, ";
}

void tst_printexport::exportFailures()
{
    QFETCH(QString, answer);
    QFETCH(bool, tooLong);
    QFETCH(QString, status);
    QList<ContactRecord> contacts = threeContacts();
    if (tooLong)
        contacts[1].setPhone(QString(40000, u'9'));
    h->showWithTable(contacts);
    if (answer.isEmpty())
        h->fixture.dialogs.answerFileCancel();
    else
        h->fixture.dialogs.answerFile(h->fixture.path(answer));
    // Any existing folder other than the harness's own will do. It plays the folder that the file
    // dialog left current.
    const QString elsewhere = QDir::tempPath();
    QDir::setCurrent(elsewhere);
    QString panel;
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { panel = h->window->panelText(1); });
    h->item("mnuExport")->trigger();
    QVERIFY2(panel.startsWith(status), qPrintable(panel));
    QCOMPARE(h->window->cursor().shape(), Qt::ArrowCursor);
    // For the long field this shows that no partly written workbook stays behind.
    QVERIFY(!QFile::exists(h->fixture.path(QStringLiteral("book.xlsx"))));
    // On the failure path the current folder stays as the dialog left it.
    QCOMPARE(QDir::currentPath(), QDir(elsewhere).canonicalPath());
    // Export failures are told in the status panel alone, unlike print failures, which open a
    // message box.
    QVERIFY(h->fixture.dialogs.messages().isEmpty());
}

void tst_printexport::fontIsAppliedAndStored()
{
    // Points the settings at a file in the harness's folder, so the command writes there and the
    // test can read every byte.
    state().SettingsPath = h->fixture.path("oskelo.ini");
    // Both design fonts are copied before the command runs, because the later checks compare
    // against them.
    const QFont topicDesign = h->find("Text1")->font();
    const QFont labelDesign = h->find("Label1")->font();
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSizeF(12);
    chosen.setBold(true);
    chosen.setUnderline(true);
    h->styleDialogs.fonts.push_back(chosen);
    h->item("mnuFont")->trigger();

    // The list and the notes take the whole font, underline included. The other widgets below take
    // only part of it or nothing.
    for (const char *name : {"ListView1", "txtNotes"}) {
        const QFont f = h->find(name)->font();
        QCOMPARE(f.family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(f.pointSizeF(), 12.0);
        QVERIFY(f.bold());
        QVERIFY(!f.italic());
        QVERIFY(f.underline());
    }
    // The tabs take family and size but not bold, and the label takes only the family and keeps
    // its designed size. The topic text stays as it was.
    const QFont tabs = h->find<QTabWidget>("SSTab1")->tabBar()->font();
    QCOMPARE(tabs.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(tabs.pointSizeF(), 12.0);
    QVERIFY(!tabs.bold());
    const QFont label = h->find("Label1")->font();
    QCOMPARE(label.family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(label.pointSizeF(), labelDesign.pointSizeF());
    QCOMPARE(h->find("Text1")->font(), topicDesign);

    // The whole file is compared, which fixes key order, spelling and line ends. Underline has no
    // key, and a whole size is written as 12 without a decimal part.
    QCOMPARE(h->fixture.readFile("oskelo.ini"),
             QByteArray("[Window Settings]\r\nFontname=DejaVu Serif\r\nFontSize=12\r\nFontBold=True\r\n"
                        "FontItalic=False\r\n"));
}

void tst_printexport::fontSizeTextIsCLocale()
{
    const QLocale before;
    // German writes 9.75 with a comma and can group 1000 as 1.000, so number text that followed
    // the default locale would fail the checks below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The default locale belongs to the whole process. The guard puts it back even if a check
    // fails, so later tests aren't affected.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QCOMPARE(fontSizeText(9.75), QStringLiteral("9.75"));
    QCOMPARE(fontSizeText(12), QStringLiteral("12"));
    QCOMPARE(fontSizeText(10.5), QStringLiteral("10.5"));
    QCOMPARE(fontSizeText(1000), QStringLiteral("1000"));
    state().SettingsPath = h->fixture.path("oskelo.ini");
    QVERIFY(writeFontKeys({QStringLiteral("Arial"), 9.75, false, true}));
    QCOMPARE(ReadIniValue(WindowSection, QStringLiteral("Fontsize")), QStringLiteral("9.75"));
    QCOMPARE(ReadIniValue(WindowSection, QStringLiteral("FontItalic")), QStringLiteral("True"));
}

void tst_printexport::fontKeysComeBackAtTheNextStart()
{
    state().SettingsPath = h->fixture.path("oskelo.ini");
    QFont chosen(QStringLiteral("DejaVu Sans Mono"));
    chosen.setPointSizeF(9.75);
    chosen.setItalic(true);
    chosen.setUnderline(true);
    h->styleDialogs.fonts.push_back(chosen);
    h->item("mnuFont")->trigger();

    // The bytes are kept in a variable because the harness that wrote the file is about to be
    // replaced.
    const QByteArray stored = h->fixture.readFile("oskelo.ini");
    QVERIFY(stored.contains("FontSize=9.75\r\n"));

    // The next start, with the same settings file in its own folder.
    h.reset();
    // The old harness was dropped in a statement of its own. Assigning directly would build the
    // new window while the old one still existed.
    h = std::make_unique<MainWindowHarness>();
    state().SettingsPath = h->fixture.path("oskelo.ini");
    h->fixture.writeFile("oskelo.ini", stored);
    // Path and file have to be in place before this call, since it reads the settings and applies
    // them to the window.
    LoadSettings(*h->window);
    const QFont list = h->find("ListView1")->font();
    QCOMPARE(list.family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(list.pointSize(), 10); // 9.75 read as a whole number
    QVERIFY(list.italic());
    QVERIFY(!list.underline()); // underline is not stored
    // At a start the notes get the family but not the italic style, whereas the font command gives
    // them the full style at once.
    QCOMPARE(h->find("txtNotes")->font().family(), QStringLiteral("DejaVu Sans Mono"));
    QVERIFY(!h->find("txtNotes")->font().italic());
}

void tst_printexport::fontCancelledOrUnstorable()
{
    state().SettingsPath = h->fixture.path("oskelo.ini");
    const QFont before = h->find("ListView1")->font();
    h->item("mnuFont")->trigger(); // no answer: cancelled
    // The count proves that the font dialog was really asked, so the unchanged font below is due
    // to the cancel and not to a command that did nothing.
    QCOMPARE(h->styleDialogs.fontsAsked, 1);
    QCOMPARE(h->find("ListView1")->font(), before);
    QVERIFY(!QFile::exists(h->fixture.path("oskelo.ini")));
    QVERIFY(h->fixture.dialogs.shown().isEmpty());

    QFont odd(QStringLiteral("Noto Sans 日本"));
    odd.setPointSize(11);
    h->styleDialogs.fonts.push_back(odd);
    h->item("mnuFont")->trigger();
    // A font that can't be stored isn't applied either: window and settings file both stay as they
    // were, and one message names the font.
    QCOMPARE(h->find("ListView1")->font(), before);
    QVERIFY(!QFile::exists(h->fixture.path("oskelo.ini")));
    const QStringList messages = h->fixture.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QStringLiteral("Noto Sans 日本")), qPrintable(messages[0]));
}

void tst_printexport::colourForThisRunOnly()
{
    state().SettingsPath = h->fixture.path("oskelo.ini");
    h->window->show();
    h->item("mnuColor")->trigger(); // cancelled
    QCOMPARE(h->window->backColor(), QColor(0, 128, 128));
    // An invalid colour means that none has been chosen for the pages yet.
    QVERIFY(!h->window->pagesColor().isValid());

    h->styleDialogs.colours.push_back(QColor(200, 10, 30));
    h->item("mnuColor")->trigger();
    QCOMPARE(h->window->backColor(), QColor(200, 10, 30));
    QCOMPARE(h->window->pagesColor(), QColor(200, 10, 30));
    // What a person sees: the window around the strip and a page behind its
    // controls in the chosen colour.
    h->find<QTabWidget>("SSTab1")->setCurrentIndex(2);
    // Lets pending events run, so that the page switch has taken effect before the picture is
    // taken.
    QTest::qWait(0);
    const QImage shot = h->window->grab().toImage();
    // Both sample points sit close to an edge, 2 or 3 pixels in, where the background shows and no
    // control covers it.
    QCOMPARE(shot.pixelColor(2, shot.height() / 2), QColor(200, 10, 30));
    auto *page = h->find<QTabWidget>("SSTab1")->widget(2);
    const QImage pageShot = page->grab().toImage();
    QCOMPARE(pageShot.pixelColor(3, pageShot.height() - 3), QColor(200, 10, 30));
    QVERIFY(!QFile::exists(h->fixture.path("oskelo.ini")));

    h.reset();
    // A new harness acts as the next start. The default colour is back, which fits with no
    // settings file having been written above.
    h = std::make_unique<MainWindowHarness>();
    QCOMPARE(h->window->backColor(), QColor(0, 128, 128));
}

void tst_printexport::fixFileOpensOneWindow()
{
    h->showWithTable({makeRecord({QStringLiteral("Ann")})});
    h->item("mnuFixFile")->trigger();
    h->item("mnuFixFile")->trigger();
    // The command was triggered twice, so a count of one means the second call reused the open
    // window.
    const QList<QWidget *> found = shownWindows(u"frmFix");
    QCOMPARE(found.size(), 1);
    // The main window stays usable while it is open.
    QVERIFY(!found[0]->isModal());
    // Runs another command of the main window while the recovery window is still open.
    h->item("mnuSortByName")->trigger();
    QCOMPARE(tableNames(), QStringList{"Ann"});
}

QTEST_MAIN(tst_printexport)
#include "tst_printexport.moc"
