// File > New, Open... and Save as..., driven offscreen with the file dialog
// answered from a script.

#include "tests/mainwindow/MainWindowHarness.h"

#include "core/AddressFile.h"
#include "core/AddressFormat.h"

#include <QFileInfo>
#include <QTableView>

#include <optional>

#include <unistd.h>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// The bare text New leaves in a file, with no contact and no data end after it. openRoundTrip also
// puts it in front of a whole book and still expects a silent open, so a reader has to pass over
// text that stands before the first contact.
const QByteArray Header("This file created by Duvarev Erad v 1.4");

QList<ContactRecord> contacts(const QStringList &names)
{
    QList<ContactRecord> out;
    for (const QString &n : names)
        out << makeRecord({n, "555-" + n, n.toLower() + "@example.org", "", "", "", "", "", "", "", "", "line 1\r\nline 2"});
    return out;
}

// "Add another" for each name, then Cancel: the contacts are appended to
// the table, unlisted and unwritten.
void addAnotherThenCancel(const MainWindowHarness &h, const QStringList &names)
{
    h.item("mnuAdd")->trigger();
    for (const QString &name : names) {
        h.typeEditorName(name);
        // Command5 leaves the editor open for the next name, so mnuAdd is triggered once for the
        // whole list and not once a name.
        h.clickEditor("Command5");
    }
    // Cancel drops only what is still being typed. The names already taken by Command5 stay in the
    // table, while the list and the file do not know of them yet.
    h.clickEditor("Command2");
}

// Edit > "Add...", the name typed, then "Add": added, written, listed.
void addThroughTheEditor(const MainWindowHarness &h, const QString &name)
{
    h.item("mnuAdd")->trigger();
    h.typeEditorName(name);
    // Unlike Command5 followed by Command2, this button saves the whole table, including contacts
    // that an earlier "Add another" or a failed save left unwritten.
    h.clickEditor("Command1");
}

// The names of a whole address file's contacts; fails on a damaged file.
QStringList namesInBook(const QByteArray &bytes)
{
    // Slot 0 is a filler, as in state().Records, so the parser's contacts start at index 1. A file
    // of two contacts gives a vector of three, and the loop below reads entries 1 and 2.
    std::vector<ContactRecord> records(1);
    // Any stop other than Complete gives a marker in place of the names read so far. No test
    // expects that marker, so a file cut off after its last name still fails the comparison
    // instead of passing as a good book.
    if (parseAddressBytes(bytes, records, MaxRecordCount).stop != ParseResult::Stop::Complete)
        return {QStringLiteral("(damaged)")};
    QStringList names;
    for (std::size_t i = 1; i < records.size(); ++i)
        names << records[i].Name();
    return names;
}

// Counts what the list view shows, not what the table holds. The two may differ: after "Add
// another" twice and Cancel over a book of two, the table has four contacts and this still gives
// 2.
int listRows(const MainWindowHarness &h)
{
    return h.find<QTableView>("ListView1")->model()->rowCount();
}

} // namespace

// A test puts a table in the window, queues the answers the dialogs will take, triggers a command
// and then compares four things: the shared state(), the list, the status panels and the bytes on
// disk. Qt Test runs the slots in the order declared and calls a _data slot first to fill the rows
// of the test it is named after.
class tst_filecommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void theSharedDialog();
    void cancelIsSilent_data();
    void cancelIsSilent();

    void newWritesTheHeader();
    void newOverAnExistingBook();
    void newThenOpenMeetsTheEnd();
    void newThenAdd();
    void newThatCannotWrite();

    void openRoundTrip();
    void openDamagedShowsWhatWasRead();
    void openMissingFileCreatesIt();

    void saveAsRoundTrip();
    void saveAsOverALongerFile();
    void saveAsEmptyBook();
    void saveAsThatCannotWrite_data();
    void saveAsThatCannotWrite();
    void saveAsReadOnlyFile();
    void saveAsOntoAFileThatTakesNoWrites();
    void saveAsRefusesAnUnwritableField();
    void changesAfterSaveAsGoToTheNewFile();

    void addedThenCancelledIsWrittenBeforeTheTableGoes_data();
    void addedThenCancelledIsWrittenBeforeTheTableGoes();
    void anUnchangedBookIsNotRewritten_data();
    void anUnchangedBookIsNotRewritten();
    void addedThenCancelledThatCannotBeWritten();
    void aFailedSaveIsOfferedBeforeTheTableGoes_data();
    void aFailedSaveIsOfferedBeforeTheTableGoes();

private:
    // Made in init() and dropped in cleanup(), so window, scripted answers and files belong to one
    // run of one test, and no test may count on what another left.
    std::unique_ptr<MainWindowHarness> h;
};

// Qt Test calls this before each test function and again before each data row, so the rows of one
// test do not see each other's files either.
void tst_filecommands::init()
{
    h = std::make_unique<MainWindowHarness>();
}

// Needed although init() assigns h anew: make_unique would build the next harness before the
// assignment destroyed the old one, and two main windows would exist at once over the same
// state().
void tst_filecommands::cleanup()
{
    h.reset();
}

void tst_filecommands::theSharedDialog()
{
    h->showWithTable(contacts({"Ann"}));
    ScriptedDialogs &d = h->fixture.dialogs;
    // An answer has to be queued before the trigger. The command runs its dialog inside trigger(),
    // so by the time that call returns the answer has been used.
    d.answerFileCancel();
    h->item("mnuNew")->trigger();
    // A copy, because constLast() refers into the list of shown dialogs, which grows with each
    // command that follows.
    const Dialogs::FileRequest first = d.shown().constLast().request;
    QCOMPARE(first.title, QStringLiteral("Open file"));
    QCOMPARE(first.defaultExtension, QStringLiteral("adr"));
    QCOMPARE(first.fileName, QStringLiteral("*.adr"));
    QCOMPARE(first.filter, QStringLiteral("Duvarev Erad files (*.adr)"));
    QCOMPARE(first.mode, Dialogs::FileRequest::Open);

    // The dialog keeps the name last chosen; Open starts from "*.adr" again.
    h->fixture.writeFile("other.adr", bookBytes(contacts({"Bob"})));
    // The request is recorded as the dialog opened, before this answer is applied. That is why the
    // next check sees "*.adr" and only the later Save as sees other.adr.
    d.answerFile(h->fixture.path("other.adr"));
    h->item("mnuOpen")->trigger();
    QCOMPARE(d.shown().constLast().request.fileName, QStringLiteral("*.adr"));
    d.answerFileCancel();
    h->item("mnuSaveAs")->trigger();
    QCOMPARE(d.shown().constLast().request.mode, Dialogs::FileRequest::Save);
    // The caption stays the same when the dialog saves, so the mode is the one thing in these
    // checks that tells Save from Open.
    QCOMPARE(d.shown().constLast().request.title, QStringLiteral("Open file"));
    QCOMPARE(d.shown().constLast().request.fileName, h->fixture.path("other.adr"));
    d.answerFileCancel();
    h->item("mnuOpen")->trigger();
    QCOMPARE(d.shown().constLast().request.fileName, QStringLiteral("*.adr"));
}

void tst_filecommands::cancelIsSilent_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("New") << "mnuNew";
    QTest::newRow("Open") << "mnuOpen";
    QTest::newRow("Save as") << "mnuSaveAs";
}

// Gathers everything a command could disturb before its dialog is answered: the table, the current
// path and record, the list, both panels and the disk. A command that cleared or wrote something
// first and asked afterwards would fail one of them.
void tst_filecommands::cancelIsSilent()
{
    QFETCH(QString, item);
    h->showWithTable(contacts({"Ann", "Bob"}));
    // Set to 2 so that a reset to 0 or 1 shows in the check below.
    state().CurrentRecord = 2;
    const QString path = state().CurrentFilePath;
    h->fixture.dialogs.answerFileCancel();
    // The temporary byte array lives until the end of the full expression, so the pointer from
    // constData() stays valid through the call to item().
    h->item(item.toLatin1().constData())->trigger();
    QCOMPARE(h->fixture.dialogs.shown().size(), 1); // the dialog, nothing after it
    QCOMPARE(tableNames(), (QStringList{"Ann", "Bob"}));
    QCOMPARE(state().CurrentFilePath, path);
    QCOMPARE(state().CurrentRecord, std::int16_t(2));
    QCOMPARE(listRows(*h), 2);
    QCOMPARE(h->window->panelText(1), "File: " + path);
    QCOMPARE(h->window->panelText(2), QStringLiteral("2 record(s)."));
    // showWithTable fills the table without writing the book's file. A file at this path would
    // therefore have been made by the cancelled command.
    QVERIFY(!QFileInfo::exists(path));
}

void tst_filecommands::newWritesTheHeader()
{
    h->showWithTable(contacts({"Ann", "Bob", "Cy"}));
    state().CurrentRecord = 3;
    h->fixture.dialogs.answerFile(h->fixture.path("new.adr"));
    // Goes through the button, where the other tests of New use the menu item, so both ways into
    // the command are driven. openRoundTrip and saveAsRoundTrip do the same for Open and Save.
    h->clickButton("New");
    QCOMPARE(h->fixture.readFile("new.adr"), Header);
    QCOMPARE(Header.size(), 39);
    QCOMPARE(state().CurrentFilePath, h->fixture.path("new.adr"));
    QCOMPARE(state().RecordCount, std::int16_t(0));
    // Contacts sit at 1 to RecordCount and slot 0 stays in place, so an emptied book has size 1
    // and count 0. Code that cleared the vector to size 0 would shift the next contact added into
    // the filler's slot.
    QCOMPARE(state().Records.size(), std::size_t(1));
    QCOMPARE(state().CurrentRecord, std::int16_t(3)); // left as it was, naming no contact now
    QCOMPARE(listRows(*h), 0);
    QCOMPARE(h->window->panelText(1), "File: " + h->fixture.path("new.adr"));
    QCOMPARE(h->window->panelText(2), QStringLiteral("0 record(s)."));
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{});
}

// New has to cut the old file off. The whole content is compared, so one byte left of the two
// contacts or of the "tail" after them fails the test. Save as behaves differently, see
// saveAsOverALongerFile.
void tst_filecommands::newOverAnExistingBook()
{
    h->fixture.writeFile("old.adr", bookBytes(contacts({"Ann", "Bob"})) + "tail");
    h->showWithTable({});
    h->fixture.dialogs.answerFile(h->fixture.path("old.adr"));
    h->item("mnuNew")->trigger();
    QCOMPARE(h->fixture.readFile("old.adr"), Header);
}

// A file fresh from New holds text but no data end, so reading it back runs off its end and is
// reported, just as for a damaged file. The book is attached to the file all the same, with no
// contacts.
void tst_filecommands::newThenOpenMeetsTheEnd()
{
    h->showWithTable({});
    h->fixture.dialogs.answerFile(h->fixture.path("new.adr"));
    h->item("mnuNew")->trigger();
    h->fixture.dialogs.answerFile(h->fixture.path("new.adr"));
    h->item("mnuOpen")->trigger();
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{" 62 - Input past end of file"});
    QCOMPARE(state().RecordCount, std::int16_t(0));
    QCOMPARE(listRows(*h), 0);
    QCOMPARE(h->window->panelText(1), "File: " + h->fixture.path("new.adr"));
}

void tst_filecommands::newThenAdd()
{
    h->showWithTable({});
    h->fixture.dialogs.answerFile(h->fixture.path("new.adr"));
    h->item("mnuNew")->trigger();
    // What the editor's Add does: append, write, refresh.
    state().Records.push_back(makeRecord({"Ann"}));
    // The count is not derived from the vector, so whoever appends must raise it too: Records now
    // has size 2, the filler and Ann, and RecordCount is 1.
    state().RecordCount = 1;
    QVERIFY(WriteAddressFile(state().CurrentFilePath));
    // The comparison covers the whole file, so nothing of the text New wrote may remain, neither
    // before the contact nor behind the data.
    QCOMPARE(h->fixture.readFile("new.adr"), bookBytes({makeRecord({"Ann"})}));
}

// New must manage to create the file before it clears anything. If it emptied the table first, a
// folder that does not exist would cost the user the book on show. The wording of the message is
// left open and only its number is checked.
void tst_filecommands::newThatCannotWrite()
{
    h->showWithTable(contacts({"Ann"}));
    const QString path = state().CurrentFilePath;
    h->fixture.dialogs.answerFile(h->fixture.path("no such folder/new.adr"));
    h->item("mnuNew")->trigger();
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
    // The book on show stays attached to its own file.
    QCOMPARE(state().CurrentFilePath, path);
    QCOMPARE(tableNames(), QStringList{"Ann"});
    QCOMPARE(listRows(*h), 1);
    QCOMPARE(h->window->panelText(1), "File: " + path);
}

void tst_filecommands::openRoundTrip()
{
    const QList<ContactRecord> book = contacts({"Ann", "Bob", "Cy"});
    // Text in front of the first contact must neither count as damage nor turn up in a field.
    h->fixture.writeFile("book2.adr", Header + bookBytes(book));
    h->showWithTable(contacts({"Old"}));
    h->fixture.dialogs.answerFile(h->fixture.path("book2.adr"));
    h->clickButton("Open");
    QCOMPARE(tableNames(), (QStringList{"Ann", "Bob", "Cy"}));
    QCOMPARE(state().Records[2].Remarks(), QStringLiteral("line 1\r\nline 2"));
    // After this open the current record is the last contact read, number 3 of 3, and not the
    // first.
    QCOMPARE(state().CurrentRecord, std::int16_t(3));
    QCOMPARE(listRows(*h), 3);
    QCOMPARE(h->window->panelText(1), "File: " + h->fixture.path("book2.adr"));
    QCOMPARE(h->window->panelText(2), QStringLiteral("3 record(s)."));
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{});
}

// A read that fails part of the way keeps what it had got. Bob's name is his first field and the
// cut falls in his last one, so he is listed along with Ann although his record has no proper end.
void tst_filecommands::openDamagedShowsWhatWasRead()
{
    QByteArray bytes = bookBytes(contacts({"Ann", "Bob"}));
    bytes.chop(3); // the data end and the last field's end and one byte of it
    h->fixture.writeFile("damaged.adr", bytes);
    h->showWithTable({});
    QString duringWait;
    // The error text stands in the panel only for the length of the wait, so it cannot be checked
    // once trigger() has returned. The hook takes the place of that wait and copies the panel
    // while the text is there.
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { duringWait = h->window->panelText(1); });
    h->fixture.dialogs.answerFile(h->fixture.path("damaged.adr"));
    h->item("mnuOpen")->trigger();
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{" 62 - Input past end of file"});
    QCOMPARE(duringWait, QStringLiteral("Error opening file!"));
    QCOMPARE(tableNames(), (QStringList{"Ann", "Bob"}));
    QCOMPARE(listRows(*h), 2);
    QCOMPARE(h->window->panelText(2), QStringLiteral("2 record(s)."));
}

// Open does not refuse a name that does not exist. The file is made, becomes the current one and
// has nothing to read, hence the same message as for a file that ends too soon, and an empty list
// where Ann was.
void tst_filecommands::openMissingFileCreatesIt()
{
    h->showWithTable(contacts({"Ann"}));
    h->fixture.dialogs.answerFile(h->fixture.path("fresh.adr"));
    h->item("mnuOpen")->trigger();
    QVERIFY(QFileInfo::exists(h->fixture.path("fresh.adr")));
    QCOMPARE(state().CurrentFilePath, h->fixture.path("fresh.adr"));
    QCOMPARE(listRows(*h), 0);
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{" 62 - Input past end of file"});
}

// Checks both halves of the trip: the bytes against bookBytes, then the records read back from
// those bytes. The compare of whole records covers the fields that tableNames() leaves out, the
// line break in the remarks among them.
void tst_filecommands::saveAsRoundTrip()
{
    const QList<ContactRecord> book = contacts({"Ann", "Bob"});
    h->showWithTable(book);
    state().CurrentRecord = 1;
    h->fixture.dialogs.answerFile(h->fixture.path("copy.adr"));
    h->clickButton("Save");
    QCOMPARE(h->fixture.readFile("copy.adr"), bookBytes(book));
    QCOMPARE(state().CurrentFilePath, h->fixture.path("copy.adr"));
    QCOMPARE(h->window->panelText(1), "File: " + h->fixture.path("copy.adr"));
    QCOMPARE(h->window->panelText(2), QStringLiteral("2 record(s)."));
    QCOMPARE(state().CurrentRecord, std::int16_t(1));
    // The old file keeps what it had (here: nothing was ever written).
    QVERIFY(!QFileInfo::exists(h->fixture.path("book.adr")));

    h->fixture.dialogs.answerFile(h->fixture.path("copy.adr"));
    h->item("mnuOpen")->trigger();
    QCOMPARE(tableNames(), (QStringList{"Ann", "Bob"}));
    // The table counts from 1 and the list in the test from 0, so Records[1] belongs with
    // book.at(0).
    QCOMPARE(state().Records[1], book.at(0));
    QCOMPARE(state().Records[2], book.at(1));
}

void tst_filecommands::saveAsOverALongerFile()
{
    const QByteArray longer = bookBytes(contacts({"Ann", "Bob", "Cy", "Dee", "Eve"}));
    h->fixture.writeFile("long.adr", longer);
    const QList<ContactRecord> book = contacts({"Zed"});
    h->showWithTable(book);
    h->fixture.dialogs.answerFile(h->fixture.path("long.adr"));
    h->item("mnuSaveAs")->trigger();
    // Works out what an overwrite in place must give: if the new book took 50 bytes and the old
    // one 200, the file would stay at 200, bytes 0 to 49 new and 50 to 199 old.
    const QByteArray saved = bookBytes(book);
    // Written from the first byte; the rest of the old file stays behind.
    QCOMPARE(h->fixture.readFile("long.adr"), saved + longer.mid(saved.size()));

    h->fixture.dialogs.answerFile(h->fixture.path("long.adr"));
    h->item("mnuOpen")->trigger();
    // Reading stops at the data end of the shorter book, so the old contacts still lying behind it
    // are not taken in and no message appears.
    QCOMPARE(tableNames(), QStringList{"Zed"});
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{});
}

// An empty book is not an empty file: it is written as one byte, which stands at the front of the
// old content and is the whole of a new file.
void tst_filecommands::saveAsEmptyBook()
{
    h->fixture.writeFile("long.adr", "0123456789");
    h->showWithTable({});
    h->fixture.dialogs.answerFile(h->fixture.path("long.adr"));
    h->item("mnuSaveAs")->trigger();
    // Ten bytes were there, the first is replaced and nine stay. The literal is split because a
    // hex escape takes in all the hex digits that follow, so "\xB6123456789" would not be one byte
    // followed by digits.
    QCOMPARE(h->fixture.readFile("long.adr"), QByteArray("\xB6" "123456789"));
    h->fixture.dialogs.answerFile(h->fixture.path("empty.adr"));
    h->item("mnuSaveAs")->trigger();
    QCOMPARE(h->fixture.readFile("empty.adr"), QByteArray("\xB6"));
}

// The two rows fail for different causes and must say so differently. The messages are compared
// whole, with the number run straight into the text.
void tst_filecommands::saveAsThatCannotWrite_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder missing") << "missing/copy.adr" << "76Path not found";
    QTest::newRow("a folder") << "folder" << "75Path/File access error (it is a folder)";
}

void tst_filecommands::saveAsThatCannotWrite()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    // Made in both rows, though only the second aims at it. The first row needs "missing" to be
    // absent, which a fresh harness directory ensures.
    QDir(h->fixture.dir()).mkdir(QStringLiteral("folder"));
    h->showWithTable(contacts({"Ann"}));
    const QString path = state().CurrentFilePath;
    h->fixture.dialogs.answerFile(h->fixture.path(target));
    h->item("mnuSaveAs")->trigger();
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{message});
    // The path may change only after the write has worked. If it changed before, later edits would
    // go to a file that could not be written, and the panel would name a file that does not hold
    // the book.
    QCOMPARE(state().CurrentFilePath, path);
    QCOMPARE(h->window->panelText(1), "File: " + path);
}

void tst_filecommands::saveAsReadOnlyFile()
{
    // Root passes over permission bits, so the save would succeed and the checks below would fail
    // for no fault of the program. The test is skipped then.
    if (::geteuid() == 0)
        QSKIP("Running as root, which may write any file whatever its permissions.");
    h->fixture.writeFile("locked.adr", "locked");
    QFile::setPermissions(h->fixture.path("locked.adr"), QFile::ReadOwner | QFile::ReadUser);
    h->showWithTable(contacts({"Ann"}));
    const QString path = state().CurrentFilePath;
    h->fixture.dialogs.answerFile(h->fixture.path("locked.adr"));
    h->item("mnuSaveAs")->trigger();
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
    // Only the front of the message is fixed, since what follows it is not pinned down by this
    // test.
    QVERIFY(h->fixture.dialogs.messages().constFirst().startsWith(QStringLiteral("75Path/File access error")));
    QCOMPARE(h->fixture.readFile("locked.adr"), QByteArray("locked"));
    QCOMPARE(state().CurrentFilePath, path);
}

void tst_filecommands::saveAsOntoAFileThatTakesNoWrites()
{
    // A kernel file: not writable for a user; opened by root, it refuses the
    // write itself.
    const QString target = QStringLiteral("/proc/version");
    if (!QFileInfo::exists(target))
        QSKIP("No /proc on this system.");
    h->showWithTable(contacts({"Ann"}));
    const QString path = state().CurrentFilePath;
    h->fixture.dialogs.answerFile(target);
    h->item("mnuSaveAs")->trigger();
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
    const QString message = h->fixture.dialogs.messages().constFirst();
    // Either message is right, depending on who runs the test: an ordinary user is turned away
    // when the file is opened, root gets in and the write itself fails.
    QVERIFY2(message.startsWith(QStringLiteral("75Path/File access error"))
                 || message.startsWith(QStringLiteral("57Device I/O error")),
             qPrintable(message));
    QCOMPARE(state().CurrentFilePath, path);
    QCOMPARE(h->window->panelText(1), "File: " + path);
}

// All fields have to be checked before the target is opened. Save as writes over the old bytes in
// place, so a refusal found halfway would leave a file that is neither the old one nor the new.
void tst_filecommands::saveAsRefusesAnUnwritableField()
{
    QList<ContactRecord> book = contacts({"Ann", "Bob"});
    // The bad field is in the second contact on purpose of the check: a save that went contact by
    // contact would have put Ann over "keep me" before it met Bob.
    book[1].setCity(u"\u0393\u03B1"); // Greek: no Windows-1252 byte for it
    h->showWithTable(book);
    const QString path = state().CurrentFilePath;
    h->fixture.writeFile("target.adr", "keep me");
    h->fixture.dialogs.answerFile(h->fixture.path("target.adr"));
    h->item("mnuSaveAs")->trigger();
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
    const QString message = h->fixture.dialogs.messages().constFirst();
    QVERIFY2(message.contains(u"\"City\"") && message.contains(u"\"Bob\""), qPrintable(message));
    QCOMPARE(h->fixture.readFile("target.adr"), QByteArray("keep me"));
    QCOMPARE(state().CurrentFilePath, path);
}

void tst_filecommands::changesAfterSaveAsGoToTheNewFile()
{
    h->showWithTable(contacts({"Ann", "Bob"}));
    h->fixture.dialogs.answerFile(h->fixture.path("new.adr"));
    h->item("mnuSaveAs")->trigger();
    state().CurrentRecord = 1;
    h->fixture.dialogs.answerYes();
    h->item("mnuDelete")->trigger();
    // The file held Ann and Bob and must now be exactly a book of Bob. So the save after a delete
    // leaves no old tail behind, unlike Save as onto a longer file.
    QCOMPARE(h->fixture.readFile("new.adr"), bookBytes(contacts({"Bob"})));
    QVERIFY(!QFileInfo::exists(h->fixture.path("book.adr")));
}

// The value is either "close", for the window's close box, or the name of the menu item to
// trigger.
void tst_filecommands::addedThenCancelledIsWrittenBeforeTheTableGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close box") << "close";
    QTest::newRow("Exit") << "mnuExit2";
    QTest::newRow("New") << "mnuNew";
    QTest::newRow("Open") << "mnuOpen";
}

void tst_filecommands::addedThenCancelledIsWrittenBeforeTheTableGoes()
{
    QFETCH(QString, how);
    h->fixture.writeFile("book.adr", bookBytes(contacts({"Ann", "Bob"})));
    h->fixture.writeFile("other.adr", bookBytes(contacts({"Zoe"})));
    // The same two contacts are written to the file by hand above, because showWithTable leaves
    // the disk alone. Table and file thus agree before anything is added.
    h->showWithTable(contacts({"Ann", "Bob"}));
    addAnotherThenCancel(*h, {"Cy", "Di"});
    // Cancel itself writes nothing and lists nothing.
    QCOMPARE(tableNames(), (QStringList{"Ann", "Bob", "Cy", "Di"}));
    QCOMPARE(listRows(*h), 2);
    QCOMPARE(h->fixture.readFile("book.adr"), bookBytes(contacts({"Ann", "Bob"})));

    if (how == QLatin1String("close")) {
        h->window->close();
    } else {
        // Exit opens no file dialog, so it gets no answer; New and Open each take one.
        if (how != QLatin1String("mnuExit2"))
            h->fixture.dialogs.answerFile(h->fixture.path(how == QLatin1String("mnuNew") ? "new.adr" : "other.adr"));
        h->item(how.toLatin1().constData())->trigger();
    }
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{});
    // The pending contacts go to the file they were added for, not to the one chosen in the
    // dialog, and without a message or a question when the write works.
    QCOMPARE(namesInBook(h->fixture.readFile("book.adr")), (QStringList{"Ann", "Bob", "Cy", "Di"}));
    // The other file is only read.
    QCOMPARE(h->fixture.readFile("other.adr"), bookBytes(contacts({"Zoe"})));
    if (how == QLatin1String("mnuOpen"))
        QCOMPARE(tableNames(), QStringList{"Zoe"});
}

// The rows are different ways to reach the same condition, in which the table holds nothing that
// its file lacks. A later command then has no cause to write the old file again.
void tst_filecommands::anUnchangedBookIsNotRewritten_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("nothing added") << "";
    QTest::newRow("Add another, then Add") << "add";
    QTest::newRow("Add another, Cancel, then a delete") << "delete";
    QTest::newRow("Add another, Cancel, then Save as") << "save as";
    QTest::newRow("a save that failed, then one that worked") << "failed save";
}

void tst_filecommands::anUnchangedBookIsNotRewritten()
{
    QFETCH(QString, before);
    h->showWithTable(contacts({"Ann", "Bob"}));
    // Cy is taken by "Add another" and is unwritten until Di's Add saves the whole table. That one
    // save settles both, and the list catches up to four.
    if (before == QLatin1String("add")) {
        h->item("mnuAdd")->trigger();
        h->typeEditorName(QStringLiteral("Cy"));
        h->clickEditor("Command5");
        h->typeEditorName(QStringLiteral("Di"));
        h->clickEditor("Command1");
        QCOMPARE(listRows(*h), 4);
    } else if (before == QLatin1String("delete")) {
        // Cy is pending when Ann is deleted. The save that follows the delete takes in the whole
        // table, so nothing is pending afterwards.
        addAnotherThenCancel(*h, {"Cy"});
        state().CurrentRecord = 1;
        h->fixture.dialogs.answerYes();
        h->item("mnuDelete")->trigger();
    } else if (before == QLatin1String("save as")) {
        // Save as writes Cy along with the rest and moves the book to copy.adr, so it is copy.adr
        // that must be left alone from then on.
        addAnotherThenCancel(*h, {"Cy"});
        h->fixture.dialogs.answerFile(h->fixture.path("copy.adr"));
        h->item("mnuSaveAs")->trigger();
        QCOMPARE(state().CurrentFilePath, h->fixture.path("copy.adr"));
    } else if (before == QLatin1String("failed save")) {
        {
            // 64 bytes are too few: the text of Ann's fields alone comes to 3 + 7 + 15 + 14 = 39
            // bytes, Bob's to the same, so 78 before Cy and any separators. The inner block ends
            // the limit before the next add.
            const FileSizeLimit full(64);
            addThroughTheEditor(*h, QStringLiteral("Cy"));
        }
        QCOMPARE(h->fixture.dialogs.messages().size(), 1);
        // Drops the message of the failed save, since the checks at the end expect no message at
        // all.
        h->fixture.dialogs.clear();
        addThroughTheEditor(*h, QStringLiteral("Di"));
        // Adding Di writes Cy too, the contact whose own save failed, so the book is whole again
        // and nothing may be asked later.
        QCOMPARE(namesInBook(h->fixture.readFile("book.adr")), (QStringList{"Ann", "Bob", "Cy", "Di"}));
    }
    // Whatever the book's file holds now was written by the program; the
    // shut-down and New must leave it alone.
    const QString path = state().CurrentFilePath;
    // Plants a content the program would not write, so that any save to this path shows. Where no
    // file exists yet, remove() returns false and that does not matter.
    QFile::remove(path);
    h->fixture.writeFile(QFileInfo(path).fileName(), "untouched");
    h->fixture.dialogs.answerFile(h->fixture.path("new.adr"));
    h->item("mnuNew")->trigger();
    // New and the close are both tried on the same window. The close comes when new.adr is the
    // current book, so the old path must stay untouched through both.
    h->window->close();
    QCOMPARE(h->fixture.readFile(QFileInfo(path).fileName()), QByteArray("untouched"));
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{});
    QCOMPARE(h->fixture.dialogs.choices(), QStringList{});
}

void tst_filecommands::addedThenCancelledThatCannotBeWritten()
{
    h->showWithTable(contacts({"Ann"}));
    const QString missing = h->fixture.path("no such folder/book.adr");
    // Set after showWithTable, so the window shows a normal book whose file cannot be made.
    // Nothing fails until the open tries to write Bob.
    state().CurrentFilePath = missing;
    addAnotherThenCancel(*h, {"Bob"});
    h->fixture.writeFile("other.adr", bookBytes(contacts({"Zoe"})));
    // Asked first, with the reason; saved elsewhere, then the open goes on.
    h->fixture.dialogs.answerChoice(0);
    // The file answers are used in the order queued: the first goes to the Save as that the
    // question leads to, the second to the Open that was asked for. Swapped, the book would be
    // saved over other.adr.
    h->fixture.dialogs.answerFile(h->fixture.path("saved.adr"));
    h->fixture.dialogs.answerFile(h->fixture.path("other.adr"));
    h->item("mnuOpen")->trigger();
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{});
    const QStringList asked = h->fixture.dialogs.choices();
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.constFirst().startsWith("Could not save " + QDir::toNativeSeparators(missing) + ": "),
             qPrintable(asked.constFirst()));
    QCOMPARE(namesInBook(h->fixture.readFile("saved.adr")), (QStringList{"Ann", "Bob"}));
    QCOMPARE(tableNames(), QStringList{"Zoe"});
    QCOMPARE(state().CurrentFilePath, h->fixture.path("other.adr"));
}

// "cancelled open" is not a menu item: the test turns it into mnuOpen with a cancelled dialog. In
// the other rows the first column is "close" or the item itself.
void tst_filecommands::aFailedSaveIsOfferedBeforeTheTableGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer"); // 0 Save as, 1 Try again, 2 Discard
    QTest::addColumn<bool>("fullAtFirstRetry"); // a "Try again" first, while the disk is still full
    QTest::newRow("close box, Save as") << "close" << 0 << false;
    QTest::newRow("close box, Try again") << "close" << 1 << false;
    QTest::newRow("close box, Try again twice") << "close" << 1 << true;
    QTest::newRow("Exit, Discard") << "mnuExit2" << 2 << false;
    QTest::newRow("New, Save as") << "mnuNew" << 0 << false;
    QTest::newRow("New, Try again") << "mnuNew" << 1 << false;
    QTest::newRow("New, Discard") << "mnuNew" << 2 << false;
    QTest::newRow("Open, Save as") << "mnuOpen" << 0 << false;
    QTest::newRow("Open, Discard") << "mnuOpen" << 2 << false;
    QTest::newRow("Open, Discard, then Cancel") << "cancelled open" << 2 << false;
}

// Three steps. A save fails with the file at its size limit, a command that would drop the table
// asks what to do, and the answer decides which file receives Cy. The limit is lifted from inside
// the answer, so the save that follows it can work while the one before it could not.
void tst_filecommands::aFailedSaveIsOfferedBeforeTheTableGoes()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, fullAtFirstRetry);
    const QByteArray before = bookBytes(contacts({"Ann", "Bob"}));
    h->fixture.writeFile("book.adr", before);
    h->fixture.writeFile("other.adr", bookBytes(contacts({"Zoe"})));
    h->showWithTable(contacts({"Ann", "Bob"}));
    const QString book = state().CurrentFilePath;

    // The disk is as good as full: the book's file can grow no further.
    std::optional<FileSizeLimit> full;
    // The limit is the present size of the file, so Ann and Bob would still fit and a book with Cy
    // added does not.
    full.emplace(rlim_t(before.size()));
    addThroughTheEditor(*h, QStringLiteral("Cy"));
    // The limit reads as "File too large" where a full disk says "Disk full".
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
    // Kept before clear(), because the question asked later must open with this very text.
    const QString saveFailed = h->fixture.dialogs.messages().constFirst();
    QVERIFY2(saveFailed.startsWith("Could not save " + QDir::toNativeSeparators(book) + ": "), qPrintable(saveFailed));
    QCOMPARE(h->listNames(), (QStringList{"Ann", "Bob", "Cy"}));
    // The failed save must leave the old book whole, neither cut short nor half replaced, while
    // the list goes on showing Cy.
    QCOMPARE(h->fixture.readFile("book.adr"), before);
    h->fixture.dialogs.clear();

    // Room again while the question is open (on another disk, for Save as).
    const auto room = [&full] { full.reset(); };
    // No callback comes with this answer, so the retry meets the same limit, fails and brings the
    // question up a second time.
    if (fullAtFirstRetry)
        h->fixture.dialogs.answerChoice(1);
    // Discard gets no room: the limit stays on, and a command that tried to save after all would
    // fail and ask again. The empty std::function is spelled out so that both arms of the
    // conditional have a common type.
    h->fixture.dialogs.answerChoice(answer, answer == 2 ? std::function<void()>() : room);
    // Queued before the answer for New or Open, since the Save as dialog comes up first.
    if (answer == 0)
        h->fixture.dialogs.answerFile(h->fixture.path("saved.adr"));
    if (how == QLatin1String("cancelled open"))
        h->fixture.dialogs.answerFileCancel();
    else if (how == QLatin1String("mnuNew") || how == QLatin1String("mnuOpen"))
        h->fixture.dialogs.answerFile(h->fixture.path(how == QLatin1String("mnuNew") ? "new.adr" : "other.adr"));

    if (how == QLatin1String("close"))
        h->window->close();
    else
        h->item(how == QLatin1String("cancelled open") ? "mnuOpen" : how.toLatin1().constData())->trigger();
    // Matters for the Discard rows, where the limit still holds. New could write under it: its
    // header is 39 bytes, while two contacts take more than 78.
    full.reset();

    const QString question = saveFailed
                             + "\n\nThe address book on show holds changes that its file does not. Save it under "
                               "another name, try the same file again, or go on without the changes?";
    // QStringList(n, text) makes n equal entries. With the early retry the question is asked
    // twice, and both times with the same reason in front.
    QCOMPARE(h->fixture.dialogs.choices(), QStringList(fullAtFirstRetry ? 2 : 1, question));
    // The order of these labels gives the answers 0, 1 and 2 their meaning in the data table.
    QCOMPARE(h->fixture.dialogs.shown().constFirst().answers,
             (QStringList{"Save as...", "Try again", "Discard changes"}));
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{});

    const QStringList withCy{"Ann", "Bob", "Cy"};
    const QStringList withoutCy{"Ann", "Bob"};
    // Only "Try again" writes the book's own file. After Save as and after Discard it keeps Ann
    // and Bob.
    QCOMPARE(namesInBook(h->fixture.readFile("book.adr")), answer == 1 ? withCy : withoutCy);
    QCOMPARE(QFileInfo::exists(h->fixture.path("saved.adr")), answer == 0);
    if (answer == 0)
        QCOMPARE(namesInBook(h->fixture.readFile("saved.adr")), withCy);
    QCOMPARE(h->fixture.readFile("other.adr"), bookBytes(contacts({"Zoe"})));

    if (how == QLatin1String("mnuNew")) {
        QCOMPARE(h->listNames(), QStringList{});
        // New's own dialog offers what it held before, never the name the
        // changes were just saved under.
        QCOMPARE(h->fixture.dialogs.shown().constLast().request.fileName, QStringLiteral("*.adr"));
    }
    if (how == QLatin1String("mnuOpen"))
        QCOMPARE(h->listNames(), QStringList{"Zoe"});
    if (how == QLatin1String("cancelled open")) {
        // Nothing was replaced: the changes are still on show, still unsaved,
        // and the next close asks again.
        QCOMPARE(h->listNames(), withCy);
        // The limit is set again so that the save at the close cannot work by itself. The question
        // then has to come up, and its answer lifts the limit for the retry.
        full.emplace(rlim_t(before.size()));
        h->fixture.dialogs.clear();
        h->fixture.dialogs.answerChoice(1, room);
        h->window->close();
        QCOMPARE(h->fixture.dialogs.choices().size(), 1);
        QCOMPARE(namesInBook(h->fixture.readFile("book.adr")), withCy);
    }
}

// Supplies main() with the application object that widgets need. The .moc file is included because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(tst_filecommands)
#include "tst_filecommands.moc"
