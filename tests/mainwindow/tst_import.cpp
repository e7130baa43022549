// File > "Import file...": the file dialog, the summary box that asks
// Import or Cancel, and what Import and Cancel leave in the book and its
// file.

#include "tests/mainwindow/MainWindowHarness.h"

#include "core/AddressFormat.h"
#include "interchange/Interchange.h"

#include "profile/ProfileCommands.h"
#include "profile/ProfileView.h"
#include "widgets/ProgressWork.h"

#include <QBuffer>
#include <QImage>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <atomic>

#include <sys/stat.h>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// The object name by which both helpers below pick the dialog out. It must equal the name the
// program gives it; otherwise the watch counts nothing and HeldWork waits until its time runs out.
constexpr auto ProgressName = "dlgImportProgress";

// Counts the times the import's progress dialog shows.
class ProgressDialogWatch final : public QObject
{
public:
    // A filter on the application object sees the events of all objects in the main thread, so the
    // dialog need not exist yet when the watch is made. The watch has to be created before the
    // import is triggered.
    ProgressDialogWatch() { qApp->installEventFilter(this); }
    ~ProgressDialogWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Compares the name of the object that gets the event, so the buttons and labels shown
        // inside the dialog are not counted.
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String(ProgressName))
            ++shown;
        // False lets the event go on to its receiver. True would swallow it and keep it from the
        // dialog.
        return false;
    }
};

// Makes an import slow without any time in the test: its work is held at
// its first report on the run whose label begins with `label`, once
// `done` units are done, until the progress dialog has shown (it does after
// half a second of work) and, when `cancel`, its Cancel has been pressed.
// While the work is held and the dialog is not yet there, a close from the
// window system is sent to the main window, and `afterHold` runs.
class HeldWork
{
public:
    // Two sides work together: the hook blocks the thread that does the import's work, and the
    // timer looks on from the main thread. The hook must therefore run outside the main thread;
    // there it would stop the very timer that is to release it.
    HeldWork(QWidget *mainWindow, QString label, qint64 done, bool cancel, std::function<void()> afterHold = {})
        : cancel_(cancel), afterHold_(std::move(afterHold))
    {
        // Run name and units done come with each report; the total is not used.
        setProgressReportHook([this, label, done](const QString &run, qint64 d, qint64) {
            // The order of the tests matters, as the exchange runs only for a report that fits.
            // With `done` 1, the report of 0 leaves the latch alone, the report of 1 finds it
            // false, sets it and goes on to block, and the report of 2 finds it true and passes.
            if (!run.startsWith(label) || d < done || held_.exchange(true))
                return;
            // Set before blocking, so the timer acts only once the work has reached the chosen
            // point.
            holding_ = true;
            released_.tryAcquire(1, 30000); // a dialog that never shows: the checks say so
        });
        // Runs inside the event loop that turns while the import waits for its work. The
        // connection belongs to poll_, so it ends when this object does.
        QObject::connect(&poll_, &QTimer::timeout, [this, mainWindow] {
            if (!holding_ || released)
                return;
            // Sent once, in the first tick after the work is held. That is ahead of the check for
            // the dialog, so the close meets an import that is running with no dialog in its way
            // yet.
            if (!closeSent) {
                closeSent = true;
                // As the close box does it: through the window system.
                closeAccepted = mainWindow->windowHandle()->close();
                // The worker is blocked at this moment, so the callback can look at the disk
                // without files appearing or vanishing meanwhile.
                if (afterHold_)
                    afterHold_();
            }
            // The dialog may exist before it is visible, or another modal window may be in front.
            // In both cases this tick gives up and the next one, 10 ms later, tries again.
            auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QLatin1String(ProgressName) || !dialog->isVisible())
                return;
            labelText = dialog->labelText();
            auto *cancelButton = dialog->findChild<QPushButton *>();
            hadCancel = cancelButton && cancelButton->isVisible() && cancelButton->text() == u"Cancel";
            // Pressed before the work is released. The other way round, the work could finish
            // before the cancel was noted, and the test would pass or fail by chance.
            if (cancel_ && cancelButton)
                QTest::mouseClick(cancelButton, Qt::LeftButton);
            // Also stops later ticks from pressing Cancel or releasing a second time.
            released = true;
            released_.release();
        });
        poll_.start(10);
    }
    // The hook holds `this`. Left in place, the next import would call into a destroyed object.
    ~HeldWork() { setProgressReportHook({}); }

    // Written by the timer in the main thread and read by the test after trigger() has returned,
    // so they need no lock.
    bool closeSent = false, closeAccepted = false;
    bool released = false; // after the dialog had shown
    bool hadCancel = false;
    QString labelText;

private:
    bool cancel_;
    std::function<void()> afterHold_;
    QTimer poll_;
    // Starts with no permits, so the hook's tryAcquire waits until the timer releases one.
    QSemaphore released_;
    // held_ is the latch that lets one report block and is not reset, so a HeldWork holds one
    // import once. holding_ tells the main thread that the work has stopped; it is atomic because
    // the hook sets it in the other thread.
    std::atomic<bool> held_{false}, holding_{false};
};

// A PNG of a plain colour.
QByteArray pngOf(Qt::GlobalColor colour)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    // qFatal ends the whole run. QVERIFY is no choice in a function with a result, because on
    // failure it returns without a value.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        qFatal("cannot make a PNG");
    return png;
}

// A vCard 3.0 of a card for each of `names`, each with a photo of its own.
QByteArray cardsWithPhotos(const QStringList &names)
{
    // The colours differ so that the photos differ as files. There are four: a fifth name would
    // get red again, the same photo as the first.
    static constexpr Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    QByteArray out;
    for (qsizetype i = 0; i < names.size(); ++i)
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + names[i].toUtf8() + "\r\nPHOTO;ENCODING=b;TYPE=PNG:"
            + pngOf(colours[i % 4]).toBase64() + "\r\nEND:VCARD\r\n";
    return out;
}

} // namespace

// A test writes a book with showBook(), hands over a file with offer(), queues the answer to the
// summary and triggers mnuImport. It then compares the table, the list, the book's bytes, the undo
// text and, where there are photos, the picture folder.
class tst_import : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void importsAfterTheSummary_data();
    void importsAfterTheSummary();
    void cancelLeavesTheBook();
    void leftOutContactsAreNamed();
    void unreadableFilesChangeNothing_data();
    void unreadableFilesChangeNothing();
    void embeddedPhotoGoesBesideTheBook_data();
    void embeddedPhotoGoesBesideTheBook();
    void theOpenBookItselfAddsNothing();
    void tooManyImportsNone();
    void aFailedWriteKeepsThemForUndo();
    void aSlowReadShowsProgress_data();
    void aSlowReadShowsProgress();
    void cancelWhileWritingPicturesTakesThemAway_data();
    void cancelWhileWritingPicturesTakesThemAway();

private:
    // Shows the window over a book of `names`, written to its file.
    void showBook(const QStringList &names);
    // Reads the disk anew at each call. A copy taken before the import is the measure for "nothing
    // was changed" after it.
    QByteArray bookBytes() const { return h->fixture.readFile(QStringLiteral("book.adr")); }
    // Writes `bytes` as `name` beside the book and answers the file dialog with it.
    QString offer(const QString &name, const QByteArray &bytes);
    // The names of the files in the book's picture folder; nothing when there is none.
    std::optional<QStringList> pictureFiles() const
    {
        // The folder takes its name from the book: book.adr gives "book pictures". No folder and
        // an empty folder are different results, so a cancelled import that left an empty folder
        // behind is found out.
        const QDir folder(h->fixture.path(QStringLiteral("book pictures")));
        if (!folder.exists())
            return std::nullopt;
        // Hidden and system files are asked for too, so a leftover with a dot in front of its name
        // would also be counted.
        return folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    std::unique_ptr<MainWindowHarness> h;
    // Keeps the files to import out of the book's folder, so what appears beside the book comes
    // from the import. It lasts for all the tests, not for one: a second offer() of the same name
    // replaces the file.
    QTemporaryDir elsewhere_;
};

void tst_import::init()
{
    h = std::make_unique<MainWindowHarness>();
    // Status texts normally stay for a while. An empty wait keeps the tests from sleeping; a test
    // that wants to read such a text sets its own hook.
    h->fixture.setStatusWait([](std::chrono::milliseconds) {});
}
void tst_import::cleanup() { h.reset(); }

void tst_import::showBook(const QStringList &names)
{
    QList<ContactRecord> records;
    for (const QString &n : names) {
        ContactRecord r;
        r.setName(n);
        // One phone for all, and known: leftOutContactsAreNamed offers an Ann with 555 and counts
        // on her being equal to this one in every field.
        r.setPhone(QStringLiteral("555"));
        records << r;
    }
    h->showWithTable(records);
    QByteArray bytes;
    // The encoder returns something only when a field cannot be written, hence the negation.
    // Encoding the table and not `records` makes the file match what the window holds, as
    // showWithTable itself writes nothing.
    QVERIFY(!encodeAddressBytes(state().contacts(), bytes));
    h->fixture.writeFile(QStringLiteral("book.adr"), bytes);
}

// Also queues the file dialog's answer, so it must be called before the trigger and once for each
// import.
QString tst_import::offer(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(elsewhere_.path()).filePath(name);
    QFile f(path);
    // A short write counts as a failure, because a cut file would be reported as a fault of the
    // import. As in pngOf, the result type rules out QVERIFY.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    // Closed before the path is handed over, so the bytes are out of the buffer when the import
    // reads the file.
    f.close();
    h->fixture.dialogs.answerFile(path);
    return path;
}

// All rows carry the same two contacts, Cy with phone 1 and Dee with phone 2, in different formats
// and encodings. One set of checks thus serves them all, and a reader that lost or changed a field
// would stand out.
void tst_import::importsAfterTheSummary_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("vCard") << "phone.vcf"
                           << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cy\r\nTEL:1\r\nEND:VCARD\r\n"
                                         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dee\r\nTEL:2\r\nEND:VCARD\r\n");
    QTest::newRow("CSV") << "mail.csv" << QByteArray("Name,Phone\r\nCy,1\r\nDee,2\r\n");
    QByteArray adr;
    ContactRecord cy, dee;
    cy.setName(u"Cy");
    cy.setPhone(u"1");
    dee.setName(u"Dee");
    dee.setPhone(u"2");
    const ContactRecord both[] = {cy, dee};
    encodeAddressBytes(both, adr);
    QTest::newRow("address file") << "other.adr" << adr;
    // Puts the byte order mark in front and then two bytes for each code unit. "B" is U+0042:
    // little-endian gives 42 00, big-endian 00 42.
    const auto utf16 = [](const QString &text, bool little) {
        QByteArray out(little ? "\xFF\xFE" : "\xFE\xFF", 2);
        for (QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out.append(little ? lo : hi).append(little ? hi : lo);
        }
        return out;
    };
    QTest::newRow("vCard in UTF-16") << "phone.vcf"
                                     << utf16("BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Cy\r\nTEL:1\r\nEND:VCARD\r\n"
                                              "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Dee\r\nTEL:2\r\nEND:VCARD\r\n",
                                              true);
    QTest::newRow("CSV in UTF-16, big-endian") << "sheet.csv" << utf16("Name,Phone\r\nCy,1\r\nDee,2\r\n", false);
    // The suffix says nothing about the format, so it has to be told from the content, behind a
    // UTF-8 byte order mark and with bare line feeds.
    QTest::newRow("vCard by its content") << "contacts.txt"
                                          << QByteArray("\xEF\xBB\xBF" "BEGIN:VCARD\nVERSION:4.0\nFN:Cy\nTEL:1\nEND:VCARD\n"
                                                        "BEGIN:VCARD\nVERSION:4.0\nFN:Dee\nTEL:2\nEND:VCARD\n");
}

void tst_import::importsAfterTheSummary()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QStringList names;
    // Sixty names make the list longer than its view. They are padded to two digits, "Ann 00" to
    // "Ann 59", so that their alphabetical order is also their order in the book.
    for (int i = 0; i < 60; ++i)
        names << QStringLiteral("Ann %1").arg(i, 2, 10, QChar(u'0'));
    showBook(names);
    offer(name, bytes);
    QString panel;
    // The text about the import is in the panel only during the wait, so it is copied there and
    // compared after the command has ended.
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { panel = h->window->panelText(1); });
    h->fixture.dialogs.answerChoice(0);
    const ProgressDialogWatch progress;
    h->item("mnuImport")->trigger();
    QCOMPARE(progress.shown, 0); // over in far less than half a second

    const auto &shown = h->fixture.dialogs.shown();
    // Exactly two boxes, the file dialog and the summary. A successful import ends in the status
    // panel, not in a third box.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].kind, ScriptedDialogs::Shown::File);
    QCOMPARE(shown[0].request.mode, Dialogs::FileRequest::Open);
    QCOMPARE(shown[0].request.filter.split(QStringLiteral(";;")),
             (QStringList{"vCard (*.vcf *.vcard)", "CSV (*.csv)", "Duvarev Erad files (*.adr)", "All files (*)"}));
    QCOMPARE(shown[1].kind, ScriptedDialogs::Shown::Choice);
    QCOMPARE(shown[1].answers, (QStringList{"Import", "Cancel"}));
    QCOMPARE(shown[1].text, QStringLiteral("Import of \"%1\" into %2:\n\n2 contacts will be added to the book.")
                                .arg(name, h->fixture.path(QStringLiteral("book.adr"))));

    // The new contacts go behind the old ones in the order of the file.
    QCOMPARE(tableNames(), (names + QStringList{"Cy", "Dee"}));
    QCOMPARE(h->listNames(), (names + QStringList{"Cy", "Dee"}));
    // List rows count from 0, so with 62 contacts row 61 is the last one, Dee. The list must have
    // scrolled down to what was imported.
    QVERIFY(h->rowVisible(61));
    QCOMPARE(panel, QStringLiteral("2 contacts imported from %1.").arg(name));
    QCOMPARE(h->window->panelText(2), QStringLiteral("62 record(s)."));
    // Written once, whole, to the book's file.
    const ImportResult file = readAddressContacts(bookBytes());
    QVERIFY(file.ok());
    QCOMPARE(file.contacts.size(), 62u);
    QCOMPARE(file.contacts[61].Phone(), QStringLiteral("2"));
    QByteArray table;
    QVERIFY(!encodeAddressBytes(state().contacts(), table));
    QCOMPARE(bookBytes(), table);
    QCOMPARE(h->item("mnuUndo")->text(), QStringLiteral("Undo import of %1").arg(name));
}

void tst_import::cancelLeavesTheBook()
{
    showBook({"Ann"});
    const QByteArray before = bookBytes();
    offer(QStringLiteral("in.csv"), "Name\r\nCy\r\n");
    // The index counts the buttons of the summary, "Import" and "Cancel", so 1 is Cancel.
    h->fixture.dialogs.answerChoice(1);
    h->item("mnuImport")->trigger();
    QCOMPARE(h->fixture.dialogs.choices().size(), 1);
    QCOMPARE(tableNames(), QStringList{"Ann"});
    QCOMPARE(h->listNames(), QStringList{"Ann"});
    QCOMPARE(bookBytes(), before);

    // Cancel in the file dialog: no box at all.
    h->fixture.dialogs.clear();
    h->fixture.dialogs.answerFileCancel();
    h->item("mnuImport")->trigger();
    QCOMPARE(h->fixture.dialogs.shown().size(), 1);
    QCOMPARE(bookBytes(), before);
}

void tst_import::leftOutContactsAreNamed()
{
    showBook({"Ann"});
    // One card for each outcome: Ann equals the contact in the book, the second has a name outside
    // the file's character set, and Bo is taken although one of his properties has no field. A
    // contact left out must not stop the others.
    offer(QStringLiteral("in.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nTEL:555\r\nEND:VCARD\r\n"
                                    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\xE5\xB1\xB1\xE7\x94\xB0\r\nEND:VCARD\r\n"
                                    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo\r\nX-ABUID:7\r\nEND:VCARD\r\n");
    h->fixture.dialogs.answerChoice(0);
    h->item("mnuImport")->trigger();
    const QStringList asked = h->fixture.dialogs.choices();
    QCOMPARE(asked.size(), 1);
    const QStringList lines = asked[0].split(u'\n');
    // The first two lines are the heading and the blank line under it. The report names the whole
    // value and then the first character that cannot be kept.
    QCOMPARE(lines.mid(2), (QStringList{
                               "1 contact will be added to the book.",
                               "1 contact left out: the book already holds the same (every field equal).",
                               "1 contact left out, not altered: they hold characters an address file cannot keep: "
                               "\"\u5C71\u7530\" (Name: \"\u5C71\", U+5C71).",
                               "Not kept, no field holds them: X-ABUID 1.",
                           }));
    QCOMPARE(tableNames(), (QStringList{"Ann", "Bo"}));
    // The file is the table's, the contacts left out nowhere in it.
    QByteArray table;
    QVERIFY(!encodeAddressBytes(state().contacts(), table));
    QCOMPARE(bookBytes(), table);
}

// The last column is only a part of the message. The test looks for it between the fixed opening,
// which names the file, and the fixed ending.
void tst_import::unreadableFilesChangeNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    // The length is given because the bytes begin with a NUL, where a constructor that looks for
    // the end of the string would stop at once.
    QTest::newRow("binary garbage") << "junk.vcf" << QByteArray("\x00\x01\xFF\xFE garbage", 13)
                                    << "line 1: not a vCard";
    QTest::newRow("unclosed quote") << "a.csv" << QByteArray("Name,Phone\r\n\"Ann,1\r\nBo,2\r\n")
                                    << "line 2: a quoted field opened here is never closed";
    QTest::newRow("empty csv") << "a.csv" << QByteArray() << "line 1: no header row naming the fields";
    QTest::newRow("a sheet without a header") << "a.csv" << QByteArray("Ann,555,ann@example.com\r\n")
                                              << "Google CSV, Outlook CSV (English), Thunderbird CSV";
    // The literal is split because "A" is a hex digit and would be drawn into the escape before
    // it. The file is 1 + 3 + 1 = 5 bytes long, which is where the message says it ends.
    QTest::newRow("cut short") << "b.adr" << QByteArray("\xBB" "Ann\xA4") << "byte 5: the file ends";
    QTest::newRow("FIFO") << "fifo.vcf" << QByteArray() << "it is not a regular file";
}

void tst_import::unreadableFilesChangeNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    showBook({"Ann"});
    const QByteArray before = bookBytes();
    const QString path = QDir(elsewhere_.path()).filePath(name);
    if (name.startsWith(u"fifo")) {
        // Opening a pipe for reading waits for a writer, and none comes. So the kind of file has
        // to be checked before it is opened.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Answered directly, as offer() would open the path for writing and wait there for a
        // reader.
        h->fixture.dialogs.answerFile(path);
    } else {
        offer(name, bytes);
    }
    h->item("mnuImport")->trigger(); // a FIFO would hang here if it were opened
    const QStringList messages = h->fixture.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("Could not import %1: ").arg(path)), qPrintable(messages[0]));
    QVERIFY2(messages[0].contains(why), qPrintable(messages[0]));
    QVERIFY(messages[0].endsWith(QStringLiteral("\n\nNothing was changed.")));
    // The file is judged before the summary, so the user is not asked to confirm an import that
    // cannot be made.
    QVERIFY(h->fixture.dialogs.choices().isEmpty());
    QCOMPARE(tableNames(), QStringList{"Ann"});
    QCOMPARE(bookBytes(), before);
}

void tst_import::embeddedPhotoGoesBesideTheBook_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("3.0, base64") << "3.0";
    QTest::newRow("4.0, data: URI") << "4.0";
}

void tst_import::embeddedPhotoGoesBesideTheBook()
{
    QFETCH(QString, version);
    showBook({"Ann"});
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    // Version 3.0 names the encoding in a parameter and has bare base64 as its value; version 4.0
    // has one data: URI. Both carry the same picture, so both must give the same file.
    const QByteArray photo = version == u"3.0" ? "PHOTO;ENCODING=b;TYPE=PNG:" + png.toBase64()
                                               : "PHOTO:data:image/png;base64," + png.toBase64();
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:" + version.toLatin1() + "\r\nFN:Cy\r\n" + photo + "\r\nEND:VCARD\r\n";
    offer(QStringLiteral("cy.vcf"), card);
    h->fixture.dialogs.answerChoice(0);
    h->item("mnuImport")->trigger();
    QCOMPARE(h->fixture.dialogs.choices().size(), 1);
    // A PHOTO that was used must not turn up in the summary among the properties that no field
    // holds.
    QVERIFY2(!h->fixture.dialogs.choices()[0].contains(u"PHOTO"), qPrintable(h->fixture.dialogs.choices()[0]));

    // In a folder named after the book, beside it, and named in the contact.
    QCOMPARE(state().RecordCount, 2);
    // Cy is the second contact and so at 2 in the table, but at 1 in the list read back from the
    // file below. Both must name the same picture.
    const QString picture = state().Records[2].PicturePath();
    QCOMPARE(QFileInfo(picture).absolutePath(), h->fixture.path(QStringLiteral("book pictures")));
    QVERIFY(picture.endsWith(u".png"));
    QFile f(picture);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Byte for byte the picture from the card: it is stored as it came, not decoded and saved
    // again.
    QCOMPARE(f.readAll(), png);
    QCOMPARE(readAddressContacts(bookBytes()).contacts.at(1).PicturePath(), picture);

    // The profile window shows it.
    state().CurrentRecord = 2;
    ShowProfile();
    QWidget *profile = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The window is not handed back, so it is searched for among the top-level ones. The name
        // alone is not enough, as a hidden window could carry it too.
        if (w->isVisible() && w->objectName() == u"frmInfo")
            profile = w;
    }
    QVERIFY(profile);
    auto *frame = profile->findChild<PictureFrame *>();
    QVERIFY(frame && frame->isVisible());
    QVERIFY2(frame->hasPicture(), qPrintable(frame->failureReason()));

    // Imported again, it is the same contact, and the same picture file.
    h->fixture.dialogs.clear();
    offer(QStringLiteral("cy.vcf"), card);
    // No answer is queued for a summary: with nothing to add there is nothing to confirm, and a
    // plain message comes instead.
    h->item("mnuImport")->trigger();
    QVERIFY(h->fixture.dialogs.messages().at(0).contains(u"1 contact left out: the book already holds the same"));
    // Still one file, so the second import neither wrote the photo again under another name nor
    // removed the one in use.
    QCOMPARE(QDir(h->fixture.path(QStringLiteral("book pictures"))).entryList(QDir::Files).size(), 1);
}

void tst_import::theOpenBookItselfAddsNothing()
{
    showBook({"Ann", "Bo"});
    const QByteArray before = bookBytes();
    // Points the dialog at the book itself, where offer() would write a copy elsewhere. All its
    // contacts are equal to those in the table, so the import must not double them or rewrite the
    // file.
    h->fixture.dialogs.answerFile(h->fixture.path(QStringLiteral("book.adr")));
    h->item("mnuImport")->trigger();
    QCOMPARE(h->fixture.dialogs.messages(),
             QStringList{QStringLiteral("Import of \"book.adr\" into %1:\n\n"
                                        "Nothing is added: of the 2 contacts in the file, none is new to the book.\n"
                                        "2 contacts left out: the book already holds the same (every field equal).")
                             .arg(h->fixture.path(QStringLiteral("book.adr")))});
    QVERIFY(h->fixture.dialogs.choices().isEmpty());
    QCOMPARE(bookBytes(), before);
}

void tst_import::tooManyImportsNone()
{
    QList<ContactRecord> full;
    // Leaves room for just one: the limit is 32767 and the loop makes 32766 contacts, named "0" to
    // "32765".
    for (int i = 0; i < MaxRecordCount - 1; ++i) {
        ContactRecord r;
        r.setName(QString::number(i));
        full << r;
    }
    h->showWithTable(full);
    offer(QStringLiteral("in.csv"), "Name\r\nx\r\ny\r\n");
    h->item("mnuImport")->trigger();
    const QStringList messages = h->fixture.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    // Two contacts for one free place. Neither is taken, since an import that stopped halfway
    // would leave the user to find out which were missing. Only the end of the message is
    // compared, as the heading with the file names stands before it.
    QVERIFY2(messages[0].endsWith(QStringLiteral("The book holds 32766 contacts and takes at most 32767, so only 1 of "
                                                 "the 2 contacts to import fit. Nothing is imported.")),
             qPrintable(messages[0]));
    QVERIFY(h->fixture.dialogs.choices().isEmpty());
    QCOMPARE(state().RecordCount, MaxRecordCount - 1);
}

void tst_import::aFailedWriteKeepsThemForUndo()
{
    showBook({"Ann"});
    // The book's folder takes no new file: the durable write cannot be made.
    const QString unwritable = unreplaceableFileName(QStringLiteral("adr"));
    h->fixture.writeFile(unwritable, "\xB6");
    // Changed after showBook(), so the window shows a normal book whose next save goes to a file
    // that cannot be replaced.
    state().CurrentFilePath = h->fixture.path(unwritable);
    offer(QStringLiteral("in.csv"), "Name\r\nCy\r\n");
    h->fixture.dialogs.answerChoice(0);
    h->item("mnuImport")->trigger();
    // As every failed save: it says why, and what the file lacks stays on show.
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
    QCOMPARE(h->fixture.readFile(unwritable), QByteArray("\xB6"));
    QCOMPARE(h->listNames(), (QStringList{"Ann", "Cy"}));
    // The state remembers which file lacks entries. The import is thus kept as unsaved changes to
    // that file, not taken back.
    QCOMPARE(state().UnwrittenEntriesFile, state().CurrentFilePath);

    // Undo takes the import back; the book is written to a file that takes it.
    state().CurrentFilePath = h->fixture.path(QStringLiteral("book.adr"));
    QCOMPARE(h->item("mnuUndo")->text(), QStringLiteral("Undo import of in.csv"));
    // One undo step removes the contact and saves the table. With the path back at book.adr the
    // save can work, and the file holds Ann alone.
    h->item("mnuUndo")->trigger();
    QCOMPARE(h->listNames(), QStringList{"Ann"});
    QCOMPARE(readAddressContacts(bookBytes()).contacts.size(), 1u);
}

void tst_import::aSlowReadShowsProgress_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("Cancel") << true;
    QTest::newRow("left to run") << false;
}

void tst_import::aSlowReadShowsProgress()
{
    QFETCH(bool, cancel);
    showBook({"Ann"});
    // An undo step from before, which a cancelled import must leave the last.
    offer(QStringLiteral("first.csv"), "Name\r\nBo\r\n");
    h->fixture.dialogs.answerChoice(0);
    h->item("mnuImport")->trigger();
    QCOMPARE(tableNames(), (QStringList{"Ann", "Bo"}));
    const QByteArray before = bookBytes();
    h->fixture.dialogs.clear();

    offer(QStringLiteral("phone.vcf"), cardsWithPhotos({"Cy", "Dee"}));
    // Used only in the row that is left to run. When the reading is cancelled, the summary does
    // not come up and the answer stays unused.
    h->fixture.dialogs.answerChoice(0);
    // With 0 units the very first report under "Reading" is held. The object must exist before the
    // trigger, as that call returns only when the import is over.
    HeldWork held(h->window.get(), QStringLiteral("Reading"), 0, cancel);
    h->item("mnuImport")->trigger();

    // Checked first, because the values below are filled in only after the dialog has shown. If it
    // does not show, the hook gives up after 30 seconds and this is false.
    QVERIFY(held.released);
    QCOMPARE(held.labelText, QStringLiteral("Reading phone.vcf..."));
    QVERIFY(held.hadCancel);
    // The close box while it read did not run the shut-down in the middle of it.
    QVERIFY(held.closeSent);
    // The close has to be refused while the work runs; accepted, it would take down the window and
    // the state the import goes on to use when it is done.
    QVERIFY(!held.closeAccepted);
    QVERIFY(!h->window->isReleased());
    QVERIFY(h->window->isVisible());
    QVERIFY(!h->window->findChild<QProgressDialog *>(QLatin1String(ProgressName)));
    if (cancel) {
        QCOMPARE(h->fixture.dialogs.shown().size(), 1); // the file dialog, no summary
        QCOMPARE(tableNames(), (QStringList{"Ann", "Bo"}));
        QCOMPARE(h->listNames(), (QStringList{"Ann", "Bo"}));
        QCOMPARE(bookBytes(), before);
        // The undo step of the earlier import is still the latest, so a cancelled one must not
        // leave an empty step on top of it.
        QCOMPARE(h->item("mnuUndo")->text(), QStringLiteral("Undo import of first.csv"));
        // Not even the folder may exist: first.csv has no photos and the second import ended
        // before any picture was due.
        QCOMPARE(pictureFiles(), std::nullopt);
    } else {
        QCOMPARE(h->fixture.dialogs.choices().size(), 1);
        QCOMPARE(tableNames(), (QStringList{"Ann", "Bo", "Cy", "Dee"}));
        QCOMPARE(readAddressContacts(bookBytes()).contacts.size(), 4u);
        QCOMPARE(h->item("mnuUndo")->text(), QStringLiteral("Undo import of phone.vcf"));
        QCOMPARE(pictureFiles()->size(), 2);
    }
}

void tst_import::cancelWhileWritingPicturesTakesThemAway_data()
{
    QTest::addColumn<bool>("folderThere");
    QTest::newRow("folder made by the import") << false;
    QTest::newRow("folder there before") << true;
}

// Here the user has already agreed to the import, and pictures are on disk when Cancel comes.
// Everything has to go back: the new pictures, the folder if the import made it, and no contact
// may have reached the table or the file.
void tst_import::cancelWhileWritingPicturesTakesThemAway()
{
    QFETCH(bool, folderThere);
    showBook({"Ann"});
    const QByteArray before = bookBytes();
    if (folderThere) {
        QVERIFY(QDir().mkpath(h->fixture.path(QStringLiteral("book pictures"))));
        h->fixture.writeFile(QStringLiteral("book pictures/kept.png"), pngOf(Qt::black));
    }
    // Nothing at all in one row, a list with kept.png in the other. Comparing with this at the end
    // checks both that a folder made by the import goes and that one there before stays with its
    // file.
    const std::optional<QStringList> picturesBefore = pictureFiles();
    const QString undoBefore = h->item("mnuUndo")->text();
    const bool couldUndo = h->item("mnuUndo")->isEnabled();

    offer(QStringLiteral("phone.vcf"), cardsWithPhotos({"Cy", "Dee", "Eve"}));
    h->fixture.dialogs.answerChoice(0);
    // Declared before `held`, whose callback refers to it, so it outlives that object.
    std::optional<QStringList> whileHeld;
    // Held once the first of the three pictures is on disk.
    HeldWork held(h->window.get(), QStringLiteral("Writing the pictures"), 1, true, [&] { whileHeld = pictureFiles(); });
    h->item("mnuImport")->trigger();

    QVERIFY(held.released);
    QCOMPARE(held.labelText, QStringLiteral("Writing the pictures of phone.vcf..."));
    QVERIFY(whileHeld);
    // One new picture, and kept.png beside it where the folder was there before. This shows that
    // there really was something to take away.
    QCOMPARE(whileHeld->size(), (folderThere ? 2 : 1));
    QCOMPARE(h->fixture.dialogs.choices().size(), 1);
    QVERIFY(h->fixture.dialogs.messages().isEmpty());
    QCOMPARE(pictureFiles(), picturesBefore);
    QCOMPARE(tableNames(), QStringList{"Ann"});
    QCOMPARE(h->listNames(), QStringList{"Ann"});
    QCOMPARE(bookBytes(), before);
    QCOMPARE(h->item("mnuUndo")->text(), undoBefore);
    // The text alone would not show an undo that had become possible without a new name, so the
    // enabled state is compared as well.
    QCOMPARE(h->item("mnuUndo")->isEnabled(), couldUndo);
}

QTEST_MAIN(tst_import)
#include "tst_import.moc"
