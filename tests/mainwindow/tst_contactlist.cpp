// The contact list, driven offscreen: rebuilds, the mouse on the list, the
// pop-up, the copy commands and the sort.

#include "tests/mainwindow/MainWindowHarness.h"

#include "core/AddressFile.h"
#include "core/Sorting.h"
#include "mainwindow/ContactListModel.h"
#include "profile/frmInfo.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

using namespace oskelo;
using namespace oskelo::testing;

// Drives a real main window with mouse, keys, menu actions and direct sort_list calls, then
// compares the record table, the rows on screen, the status panels, the clipboard and the recorded
// sounds. Each test fills the table through showWithTable, which also shows the window and
// rebuilds the list. The table counts contacts from 1 and the model counts rows from 0, so the
// helpers convert between them. Code that changes the table directly must call RefreshContactList
// before the list has the right number of rows. init and cleanup give every data row its own
// harness.
Q_DECLARE_METATYPE(oskelo::ContactRecord)

namespace {

// The texts of the list's rows, column by column, joined with "|".
QStringList rows(const MainWindowHarness &h)
{
    const QAbstractItemModel *m = h.list()->model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        out << cells.join(u'|');
    }
    return out;
}

// `row` counts from 1. The point is in viewport coordinates, as press() expects, and the row has
// to be scrolled into view for a press there to reach it.
QPoint rowPoint(const MainWindowHarness &h, int row)
{
    QTableView *v = h.list();
    return v->visualRect(v->model()->index(row - 1, 0)).center();
}

// The events go to the viewport, since that is the widget of an item view that receives the mouse.
void press(const MainWindowHarness &h, Qt::MouseButton button, QPoint at)
{
    QTest::mousePress(h.list()->viewport(), button, {}, at);
    QTest::mouseRelease(h.list()->viewport(), button, {}, at);
}

// Puts the given texts into the field `key`. When that is not the name, the contacts are called
// "contact 1", "contact 2" and so on, so they still have names of their own.
QList<ContactRecord> withNames(const QStringList &names, Field key = Field::Name)
{
    QList<ContactRecord> out;
    int n = 0;
    for (const QString &name : names) {
        ContactRecord r;
        r.setName(key == Field::Name ? name : QStringLiteral("contact %1").arg(++n));
        if (key != Field::Name)
            r.set(key, name);
        out << r;
    }
    return out;
}

// Reads the table itself and not the view, from entry 1 to RecordCount; entry 0 is no contact.
QStringList keysOfTable(Field key)
{
    QStringList out;
    for (int i = 1; i <= state().RecordCount; ++i)
        out << state().Records[std::size_t(i)].get(key);
    return out;
}

} // namespace

class tst_contactlist : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void refreshShowsTheTable();
    void refreshKeepsCurrentAndSelectsNothing();
    void rowsStayUntilTheNextRebuild();
    void modelIsConsistent();

    void leftPressMakesCurrent();
    void rightPressShowsThePopup();
    void pressOnEmptySpace_data();
    void pressOnEmptySpace();
    void arrowKeysLeaveCurrentAlone();
    void doubleClickShowsTheProfile();

    void copy_data();
    void copy();
    void copyWithoutAContact_data();
    void copyWithoutAContact();

    void sortOrders_data();
    void sortOrders();
    void sortByHeaderAndMenu_data();
    void sortByHeaderAndMenu();
    void sortEdgeCases_data();
    void sortEdgeCases();
    void afterASortRowsAreTheTable();
    void sortDoesNotWriteTheFile();
    void sortDuringTheStatusWait();

    void rebuildScrollsTheRowIntoView_data();
    void rebuildScrollsTheRowIntoView();

    void aHugeFieldShowsWhatFits_data();
    void aHugeFieldShowsWhatFits();

private:
    // Made in init() and destroyed in cleanup(), so it is set for the whole of each test.
    std::unique_ptr<MainWindowHarness> h;
};

void tst_contactlist::init()
{
    h = std::make_unique<MainWindowHarness>();
    // Several tests compare the recorded sound files, so each starts with this value and not with
    // whatever the new harness left.
    state().Settings.Sound = QStringLiteral("1");
}

void tst_contactlist::cleanup()
{
    // The old harness must go before init() makes the next one. Assigning over it would build the
    // new harness first, and the old destructor would then uninstall the new one's printer and
    // style dialogs.
    h.reset();
}

void tst_contactlist::refreshShowsTheTable()
{
    // The fifteenth text is the stamp shown in the fourth column. Bob has none, so his row ends in
    // an empty cell.
    h->showWithTable({makeRecord({"Ann", "555-1234", "ann@example.org", "1 Elm", "", "", "", "", "", "", "", "", "",
                                  "", "7/4/97 02:05 PM"}),
                      makeRecord({"Bob", "", "bob@example.org"})});
    QCOMPARE(rows(*h), (QStringList{"Ann|555-1234|ann@example.org|7/4/97 02:05 PM", "Bob||bob@example.org|"}));
    QCOMPARE(h->window->panelText(1), "File: " + h->fixture.path("book.adr"));
    QCOMPARE(h->window->panelText(2), QStringLiteral("2 record(s)."));

    setTable({});
    RefreshContactList();
    QCOMPARE(rows(*h), QStringList{});
    QCOMPARE(h->window->panelText(2), QStringLiteral("0 record(s)."));
}

void tst_contactlist::refreshKeepsCurrentAndSelectsNothing()
{
    h->showWithTable(withNames({"Ann", "Bob", "Cy"}));
    press(*h, Qt::LeftButton, rowPoint(*h, 2));
    QCOMPARE(state().CurrentRecord, std::int16_t(2));
    // The press had selected row 2. The rebuild drops that selection but keeps the number of the
    // current contact.
    RefreshContactList();
    QCOMPARE(state().CurrentRecord, std::int16_t(2));
    QVERIFY(!h->list()->selectionModel()->hasSelection());
}

// The model fixes its number of rows at a rebuild but reads the cell texts from the live table, so
// the two can disagree in between.
void tst_contactlist::rowsStayUntilTheNextRebuild()
{
    h->showWithTable(withNames({"Ann", "Bob"}));
    // The editor's "Add another" appends without a rebuild.
    state().Records.push_back(makeRecord({"Cy"}));
    // RecordCount is kept apart from the vector's size and has to be raised by hand.
    state().RecordCount = 3;
    QCOMPARE(h->listNames(), (QStringList{"Ann", "Bob"}));
    RefreshContactList();
    QCOMPARE(h->listNames(), (QStringList{"Ann", "Bob", "Cy"}));
    // A table that lost entries without a rebuild shows empty rows, not
    // whatever memory holds.
    state().Records.resize(2);
    // The vector now holds entries 0 and 1 only, while the model still has three rows. Row 1 finds
    // Ann; rows 2 and 3 lie past the end and give empty texts.
    QCOMPARE(h->listNames(), (QStringList{"Ann", "", ""}));
}

void tst_contactlist::modelIsConsistent()
{
    h->showWithTable(withNames({"Ann", "Bob", "Cy"}));
    // Stays attached to the model and checks it at every change that follows: a reorder of three
    // rows, a rebuild down to one, and a rebuild down to none.
    QAbstractItemModelTester tester(h->list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    h->window->sort_list(1);
    setTable(withNames({"Dee"}));
    RefreshContactList();
    setTable({});
    RefreshContactList();
}

void tst_contactlist::leftPressMakesCurrent()
{
    h->showWithTable(withNames({"Ann", "Bob", "Cy"}));
    press(*h, Qt::LeftButton, rowPoint(*h, 3));
    QCOMPARE(state().CurrentRecord, std::int16_t(3));
    QCOMPARE(h->list()->selectionModel()->selectedRows().size(), 1);
    // Row 3 of the list is row 2 of the model.
    QCOMPARE(h->list()->selectionModel()->selectedRows().constFirst().row(), 2);
    QVERIFY(!h->menu("mnuPopup")->isVisible());
}

void tst_contactlist::rightPressShowsThePopup()
{
    h->showWithTable(withNames({"Ann", "Bob", "Cy"}));
    press(*h, Qt::RightButton, rowPoint(*h, 2));
    QCOMPARE(state().CurrentRecord, std::int16_t(2));
    QMenu *popup = h->menu("mnuPopup");
    // Waits with the event loop running, since the menu may open only after the press has
    // returned.
    QTRY_VERIFY(popup->isVisible());
    // At the pointer.
    const QPoint pointer = h->list()->viewport()->mapToGlobal(rowPoint(*h, 2));
    // Allows some distance, because a menu need not open exactly on the pointer's pixel.
    QVERIFY((popup->pos() - pointer).manhattanLength() < 40);
    popup->close();
}

void tst_contactlist::pressOnEmptySpace_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
}

// A press below the last row shows a hint for a while and then puts the file name back. It changes
// neither the current contact nor opens the pop-up, whichever button is used.
void tst_contactlist::pressOnEmptySpace()
{
    QFETCH(Qt::MouseButton, button);
    h->showWithTable(withNames({"Ann", "Bob"}));
    // Set beforehand, so that a press which cleared or moved it would be noticed.
    state().CurrentRecord = 1;
    QString duringWait;
    // The callback stands in for the timed wait and reads the panel while the hint is up;
    // afterwards the text is gone again.
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { duringWait = h->window->panelText(1); });
    // Five pixels above the bottom edge, which two rows don't reach.
    press(*h, button, QPoint(5, h->list()->viewport()->height() - 5));
    QTRY_COMPARE(duringWait, QStringLiteral("Right mouse click on a name."));
    QCOMPARE(state().CurrentRecord, std::int16_t(1));
    QVERIFY(!h->menu("mnuPopup")->isVisible());
    QCOMPARE(h->window->panelText(1), "File: " + h->fixture.path("book.adr"));
}

// The view's own current index and CurrentRecord are separate. Two presses of Down move the first
// from model row 0 to 2, while the second stays at contact 1.
void tst_contactlist::arrowKeysLeaveCurrentAlone()
{
    h->showWithTable(withNames({"Ann", "Bob", "Cy"}));
    press(*h, Qt::LeftButton, rowPoint(*h, 1));
    QTest::keyClick(h->list(), Qt::Key_Down);
    QTest::keyClick(h->list(), Qt::Key_Down);
    QCOMPARE(h->list()->currentIndex().row(), 2);
    QCOMPARE(state().CurrentRecord, std::int16_t(1));
}

void tst_contactlist::doubleClickShowsTheProfile()
{
    h->showWithTable(withNames({"Ann", "Bob"}));
    // No profile window may be open yet, or the check after the double click would prove nothing.
    QVERIFY(!frmInfo::openWindow());
    QTest::mouseDClick(h->list()->viewport(), Qt::LeftButton, {}, rowPoint(*h, 2));
    QCOMPARE(state().CurrentRecord, std::int16_t(2));
    QVERIFY(frmInfo::openWindow());
    QVERIFY(h->fixture.sounds.files().contains(QStringLiteral("freeman.wav")));
}

void tst_contactlist::copy_data()
{
    QTest::addColumn<QString>("item");
    // A column of this type relies on the Q_DECLARE_METATYPE near the top.
    QTest::addColumn<ContactRecord>("contact");
    QTest::addColumn<QString>("expected");
    const ContactRecord full = makeRecord({"Ann Lee", "555-1234", "ann@example.org", "12 Oak St", "Ottawa", "ON",
                                           "K1A 0B1", "Canada"});
    QTest::newRow("name") << "mnuCopyName" << full << "Ann Lee";
    QTest::newRow("phone") << "mnuCopyPhone" << full << "555-1234";
    QTest::newRow("email") << "mnuCopyEmail" << full << "ann@example.org";
    QTest::newRow("address") << "mnuCopyAddress" << full << "12 Oak St\r\nOttawa, ON K1A 0B1\r\nCanada";
    // The separators stay when the fields are empty: a line break, then the comma with the space
    // after the city and the space before the postal code, then another line break.
    QTest::newRow("address, all empty") << "mnuCopyAddress" << makeRecord({"Bob"}) << "\r\n,  \r\n";
    QTest::newRow("address, no city") << "mnuCopyAddress"
                                      << makeRecord({"Cy", "", "", "1 Elm", "", "ON", "K1A", "Canada"})
                                      << "1 Elm\r\n, ON K1A\r\nCanada";
    // An empty field is copied too: it replaces the clipboard's "old" with an empty text.
    QTest::newRow("empty name") << "mnuCopyName" << makeRecord({}) << "";
}

void tst_contactlist::copy()
{
    QFETCH(QString, item);
    QFETCH(ContactRecord, contact);
    QFETCH(QString, expected);
    // The contact stands in row 2 behind another one, so a command that took the first contact
    // would be caught.
    h->showWithTable({makeRecord({"Other"}), contact});
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    press(*h, Qt::RightButton, rowPoint(*h, 2));
    QTRY_VERIFY(h->menu("mnuPopup")->isVisible());
    h->item(item.toLatin1().constData())->trigger();
    h->menu("mnuPopup")->close();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

void tst_contactlist::copyWithoutAContact_data()
{
    QTest::addColumn<int>("current");
    QTest::newRow("none chosen") << 0;
    QTest::newRow("past the end") << 3;
    QTest::newRow("negative") << -1;
}

void tst_contactlist::copyWithoutAContact()
{
    QFETCH(int, current);
    h->showWithTable(withNames({"Ann", "Bob"}));
    // With two contacts, 3 is the first number past the end. For 0, 3 and -1 the commands must
    // leave the clipboard as it was and show no dialog.
    state().CurrentRecord = std::int16_t(current);
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    for (const char *item : {"mnuCopyName", "mnuCopyPhone", "mnuCopyEmail", "mnuCopyAddress"})
        h->item(item)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("old"));
    QCOMPARE(h->fixture.dialogs.shown().size(), 0);
}

void tst_contactlist::sortOrders_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("expected");

    // Keys compare by character code: "S" (0x53) and "Z" (0x5A) come before "a" (0x61) and "s"
    // (0x73).
    QTest::newRow("capitals first") << 1 << QStringList{"smith", "Smith", "adam", "Zoe"}
                                    << QStringList{"Smith", "Zoe", "adam", "smith"};
    // An empty key comes first, and a text comes before the longer ones that begin with it.
    QTest::newRow("prefixes") << 1 << QStringList{"Smithers", "Smith", "Smit", ""}
                              << QStringList{"", "Smit", "Smith", "Smithers"};
    // By character code "(" comes before the digits, and "10" before "9" because "1" is less than
    // "9".
    QTest::newRow("phone as text") << 2 << QStringList{"9", "10", "555-1234", "(613) 555"}
                                   << QStringList{"(613) 555", "10", "555-1234", "9"};
    QTest::newRow("email") << 3 << QStringList{"b@x", "A@x", "a@x"} << QStringList{"A@x", "a@x", "b@x"};
    // Last Review compares the stamps as text.
    QTest::newRow("last review as text") << 4 << QStringList{"9/1/96 10:00 AM", "12/5/96 09:00 AM", "1/15/97 01:00 PM"}
                                         << QStringList{"1/15/97 01:00 PM", "12/5/96 09:00 AM", "9/1/96 10:00 AM"};
    // The order is that of Unicode: U+00C9 before U+20AC. Sorting by Windows-1252 bytes would swap
    // the last two, as the euro sign is 0x80 there and the accented letter 0xC9.
    QTest::newRow("accents after ASCII") << 1 << QStringList{"\u00C9mile", "Emile", "\u20ACuro", "Zed"}
                                         << QStringList{"Emile", "Zed", "\u00C9mile", "\u20ACuro"};
}

void tst_contactlist::sortOrders()
{
    QFETCH(int, index);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, expected);
    // Dereferenced unchecked, so the data rows must keep to indexes that have a key field, here 1
    // to 4.
    const Field key = *sortKeyField(index);
    h->showWithTable(withNames(keys, key));
    h->window->sort_list(std::int16_t(index));
    QCOMPARE(keysOfTable(key), expected);
    QCOMPARE(h->window->panelText(1), QStringLiteral("Sort complete!"));
    QCOMPARE(h->fixture.sounds.files(), QStringList{"done.wav"});
}

void tst_contactlist::sortByHeaderAndMenu_data()
{
    QTest::addColumn<QString>("how");
    // Counts from 0, while the sort index counts from 1, hence the column + 1 below.
    QTest::addColumn<int>("column"); // the key column that ends sorted
    QTest::newRow("Name header") << "header" << 0;
    QTest::newRow("Phone header") << "header" << 1;
    QTest::newRow("Email header") << "header" << 2;
    QTest::newRow("Last Review header") << "header" << 3;
    QTest::newRow("By name") << "mnuSortByName" << 0;
    QTest::newRow("By phone") << "mnuSortByPhone" << 1;
    QTest::newRow("By email") << "mnuSortByEmail" << 2;
}

void tst_contactlist::sortByHeaderAndMenu()
{
    QFETCH(QString, how);
    QFETCH(int, column);
    // Each column in a different order, with ties: the tie example on the
    // sorted column gives C, B2, B1.
    QList<ContactRecord> table;
    // "w" sorts before both "x", so C comes first. The two equal keys end in reverse of their
    // table order, B2 before B1; a stable sort would give C, B1, B2 and fail here.
    const QStringList keys{"x", "x", "w"};
    const QStringList names{"B1", "B2", "C"};
    for (int i = 0; i < 3; ++i) {
        ContactRecord r = makeRecord({"n" + QString::number(3 - i), "p" + QString::number(3 - i),
                                      "e" + QString::number(3 - i)});
        r.setLastModified(QStringLiteral("s%1").arg(3 - i));
        // Must follow the lines that fill all four columns, as it overwrites the one under test.
        r.set(*sortKeyField(column + 1), keys.at(i));
        r.setBirthPlace(names.at(i)); // which entry it is
        table << r;
    }
    h->showWithTable(table);
    if (how == u"header") {
        QHeaderView *header = h->list()->horizontalHeader();
        // The middle of the section, away from its borders, where a press would start a resize and
        // not a click.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    } else {
        h->item(how.toLatin1().constData())->trigger();
    }
    QCOMPARE(keysOfTable(Field::BirthPlace), (QStringList{"C", "B2", "B1"}));
    QCOMPARE(h->window->panelText(1), QStringLiteral("Sort complete!"));
}

void tst_contactlist::sortEdgeCases_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty table") << 1 << QStringList{} << QStringList{};
    QTest::newRow("one contact") << 1 << QStringList{"Zed"} << QStringList{"Zed"};
    // An index without a key column leaves the order alone, yet the list is still rebuilt, the
    // message shown and the sound played.
    QTest::newRow("index 0 reorders nothing") << 0 << QStringList{"b", "a"} << QStringList{"b", "a"};
    QTest::newRow("index 5 reorders nothing") << 5 << QStringList{"b", "a"} << QStringList{"b", "a"};
    QTest::newRow("index -1 reorders nothing") << -1 << QStringList{"b", "a"} << QStringList{"b", "a"};
}

void tst_contactlist::sortEdgeCases()
{
    QFETCH(int, index);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    h->showWithTable(withNames(names));
    h->window->sort_list(std::int16_t(index));
    QCOMPARE(tableNames(), expected);
    QCOMPARE(h->listNames(), expected);
    QCOMPARE(h->window->panelText(1), QStringLiteral("Sort complete!"));
    QCOMPARE(h->window->panelText(2), QStringLiteral("%1 record(s).").arg(names.size()));
    QCOMPARE(h->fixture.sounds.files(), QStringList{"done.wav"});
    // A busy cursor set during the sort must be taken back on every path, also when there was
    // nothing to sort.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_contactlist::afterASortRowsAreTheTable()
{
    h->showWithTable(withNames({"Cy", "Ann", "Bob"}));
    // The table counts from 1, so entry 2 is Ann. After the sort the same identity must be found
    // at entry 1, which shows that the record moved as a whole.
    const std::uint64_t ann = state().Records[2].identity();
    h->window->sort_list(1);
    QCOMPARE(h->listNames(), (QStringList{"Ann", "Bob", "Cy"}));
    QCOMPARE(state().Records[1].identity(), ann);
    press(*h, Qt::LeftButton, rowPoint(*h, 1));
    QCOMPARE(state().CurrentRecord, std::int16_t(1));
    QCOMPARE(state().currentRecord().Name(), QStringLiteral("Ann"));
}

void tst_contactlist::sortDoesNotWriteTheFile()
{
    h->showWithTable(withNames({"b", "a"}));
    // Writes the unsorted table first, to have bytes that the sort could have changed.
    QVERIFY(WriteAddressFile(state().CurrentFilePath));
    const QByteArray before = h->fixture.readFile("book.adr");
    h->window->sort_list(1);
    QCOMPARE(h->fixture.readFile("book.adr"), before);
    // The new order goes to the file with the next change.
    QCOMPARE(tableNames(), (QStringList{"a", "b"}));
}

void tst_contactlist::sortDuringTheStatusWait()
{
    h->showWithTable(withNames({"c", "a", "b"}));
    // A header click delivered while a status message waits its four seconds.
    bool sorted = false;
    h->fixture.setStatusWait([&](std::chrono::milliseconds) {
        if (!sorted) {
            // Set before the sort, so that a wait started from within sort_list doesn't sort
            // again.
            sorted = true;
            h->window->sort_list(1);
        }
    });
    // A press on empty space starts the message whose wait runs the callback above.
    press(*h, Qt::LeftButton, QPoint(5, h->list()->viewport()->height() - 5));
    QTRY_VERIFY(sorted);
    QCOMPARE(tableNames(), (QStringList{"a", "b", "c"}));
    QCOMPARE(h->listNames(), (QStringList{"a", "b", "c"}));
    // The message's end leaves the sort's text alone.
    QCOMPARE(h->window->panelText(1), QStringLiteral("Sort complete!"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_contactlist::rebuildScrollsTheRowIntoView_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("expectedRow");
    // The new contact goes to the end: 300 and one more. Adding two in one go makes the last row
    // 302.
    QTest::newRow("add") << "add" << 301;
    QTest::newRow("add another, then add") << "another" << 302;
    QTest::newRow("change far down") << "change" << 250;
    // The row that took the deleted one's place stays where the person was.
    QTest::newRow("delete in the middle") << "delete" << 250;
    // No row takes the place of number 300, so the new last row, 299, has to be in view.
    QTest::newRow("delete the last") << "delete last" << 299;
}

void tst_contactlist::rebuildScrollsTheRowIntoView()
{
    QFETCH(QString, command);
    QFETCH(int, expectedRow);
    QStringList names;
    for (int i = 1; i <= 300; ++i)
        names << QStringLiteral("Person %1").arg(i);
    h->showWithTable(withNames(names));
    QTableView *list = h->list();
    // Far more contacts than the list shows.
    QVERIFY(!h->rowVisible(40));

    if (command == QLatin1String("add")) {
        h->item("mnuAdd")->trigger();
        h->typeEditorName(QStringLiteral("Zed"));
        h->clickEditor("Command1");
    } else if (command == QLatin1String("another")) {
        h->item("mnuAdd")->trigger();
        h->typeEditorName(QStringLiteral("Amy"));
        // Command5 stores Amy as number 301 and leaves the editor open, so Bob can be typed into
        // the same box.
        h->clickEditor("Command5");
        h->typeEditorName(QStringLiteral("Bob"));
        h->clickEditor("Command1");
    } else if (command == QLatin1String("change")) {
        // Set directly, because row 250 is out of view and can't be pressed.
        state().CurrentRecord = 250;
        h->item("mnuChange")->trigger();
        h->typeEditorName(QStringLiteral("Changed"));
        h->clickEditor("Command1");
    } else {
        const int row = command == QLatin1String("delete") ? 250 : 300;
        // The row must be in view before it can be pressed. Starting there also lets the test see
        // whether the rebuild keeps the place.
        list->scrollTo(list->model()->index(row - 1, 0), QAbstractItemView::PositionAtTop);
        QVERIFY(h->rowVisible(row));
        press(*h, Qt::LeftButton, rowPoint(*h, row));
        QCOMPARE(state().CurrentRecord, std::int16_t(row));
        // The answer has to be ready before the command runs, as the question comes up inside the
        // trigger.
        h->fixture.dialogs.answerYes();
        h->item("mnuDelete")->trigger();
    }
    // Seen as a person sees it: after the events that follow the rebuild.
    QCoreApplication::processEvents();
    QVERIFY2(h->rowVisible(expectedRow), qPrintable(QStringLiteral("row %1 is not in view").arg(expectedRow)));
    // The editor may be gone or merely hidden after its last button.
    QVERIFY(!recordEditorWindow() || !recordEditorWindow()->isVisible());
}

void tst_contactlist::aHugeFieldShowsWhatFits_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Field>("field");
    QTest::newRow("Name") << int(ContactListModel::Name) << Field::Name;
    QTest::newRow("Phone") << int(ContactListModel::Phone) << Field::Phone;
    QTest::newRow("Email") << int(ContactListModel::Email) << Field::Email;
    QTest::newRow("Last Review") << int(ContactListModel::LastReview) << Field::LastModified;
}

void tst_contactlist::aHugeFieldShowsWhatFits()
{
    QFETCH(int, column);
    QFETCH(Field, field);
    // A million characters, with a character of two UTF-16 units across
    // the point where the cell's text is cut.
    QString huge = QStringLiteral("Ann Example ").repeated(100000);
    // The first unit lands on the last index that fits and the second just past it. A plain cut at
    // ShownCharacters would therefore end in half a character.
    huge.insert(ContactListModel::ShownCharacters - 1, QStringLiteral("\U0001F600"));
    QList<ContactRecord> table = withNames({"a", "b", "c"});
    table[0].set(field, huge);
    table[1].set(field, huge.left(100000)); // far more than fits, too
    // An empty cell to compare with, so that a blank picture can be told from drawn text.
    table[2].set(field, QString());
    h->showWithTable(table);
    QTableView *list = h->list();
    // As wide as the viewport, so the pictures compared below hold as much of the text as the list
    // can show.
    list->setColumnWidth(column, list->viewport()->width());

    // What the view is handed: the start of the field, whole characters.
    const QString shown = list->model()->index(0, column).data().toString();
    QVERIFY2(shown.size() <= ContactListModel::ShownCharacters, qPrintable(QString::number(shown.size())));
    QVERIFY(huge.startsWith(shown));
    // A high surrogate at the end would be the first half of a split pair.
    QVERIFY(!shown.back().isHighSurrogate());
    // What a person sees: the row shows the field's start as a shorter long
    // text shows it, not a blank cell.
    const QImage shot = list->viewport()->grab().toImage();
    auto cell = [&](int row) { return shot.copy(list->visualRect(list->model()->index(row, column))); };
    // Compares pixels, so the two rows must also share the same background; nothing is selected
    // here.
    QCOMPARE(cell(0), cell(1));
    QVERIFY(cell(0) != cell(2));
    // The contact itself keeps the whole field.
    QCOMPARE(state().Records[1].get(field), huge);
}

// The tests need real widgets, so this main creates a full QApplication.
QTEST_MAIN(tst_contactlist)
#include "tst_contactlist.moc"
