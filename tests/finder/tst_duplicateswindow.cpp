// Tools > "Find duplicates..." on the real windows: the groups it lists and
// Merge, which keeps every value and writes the book once.

#include "tests/mainwindow/MainWindowHarness.h"
#include "tests/support/WindowTestSupport.h"

#include "core/AddressFile.h"
#include "core/AddressFormat.h"
#include "finder/FinderCommands.h"
#include "finder/frmDuplicates.h"

#include <QLabel>
#include <QTreeWidget>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// The records of the address file at `path`, read by the program's reader.
QStringList fileNames(const QString &path)
{
    // Reading goes through the shared state(), so the call replaces the table in memory. A caller
    // that still needs the old records has to copy them first.
    QStringList out;
    if (!ReadAddressFile(path))
        return {QStringLiteral("(unreadable)")};
    // Records are counted from 1: with RecordCount at 2 the loop reads slots 1 and 2, and slot 0
    // is passed over.
    for (int i = 1; i <= state().RecordCount; ++i)
        out << state().Records[std::size_t(i)].Name();
    return out;
}

} // namespace

class tst_duplicateswindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init before and cleanup after each test slot, also when the test failed, so no
    // test starts with another's windows.
    void init();
    void cleanup();

    void groupsListed();
    void noDuplicates();
    void mergeKeepsEveryValue();
    void mergeAnsweredNo();
    void mergeAfterTheTableChangedUnderTheQuestion();
    void doubleClickChoosesTheContact();
    void escAndCloseClose();

private:
    QTreeWidget *groups() const;
    void open();
    // The group rows, and below each its contacts, "name | phone | email", indented.
    QStringList shown() const;
    std::unique_ptr<MainWindowHarness> h;
};

void tst_duplicateswindow::init()
{
    h = std::make_unique<MainWindowHarness>();
}

void tst_duplicateswindow::cleanup()
{
    h.reset();
}

QTreeWidget *tst_duplicateswindow::groups() const
{
    // The window is looked up anew on each call, so no pointer to the tree outlives a closed
    // window. The failure is a qFatal because QVERIFY can only return from a void function.
    frmDuplicates *w = frmDuplicates::openWindow();
    if (!w)
        qFatal("no duplicates window");
    return w->findChild<QTreeWidget *>(QStringLiteral("List1"));
}

void tst_duplicateswindow::open()
{
    h->item("mnuFindDuplicates")->trigger();
    // A failing check here returns from open() alone; the calling test goes on to its next line.
    QCOMPARE(shownWindows(u"frmDuplicates").size(), 1);
}

QStringList tst_duplicateswindow::shown() const
{
    QStringList out;
    // Column 0 of a top row holds the whole heading, while a contact uses columns 0 to 2. An empty
    // field leaves its gap, as in "  Ann |  | ".
    QTreeWidget *tree = groups();
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = tree->topLevelItem(g);
        out << group->text(0);
        for (int c = 0; c < group->childCount(); ++c)
            out << "  " + group->child(c)->text(0) + " | " + group->child(c)->text(1) + " | " + group->child(c)->text(2);
    }
    return out;
}

// Seven records give three groups, ordered by their first contact: rows 1 and 3, 2 and 4, 5 and 7.
// E-mails match whatever their case, "Smith, Ann" matches "Ann Smith", "+49 30 1234567" matches
// "030 123 45 67", and "Jörg Müller" matches "Joerg Mueller". Carl shares nothing and is left out.
void tst_duplicateswindow::groupsListed()
{
    h->showWithTable({makeRecord({"Ann Smith", "555 010 9999", "ann@x.org"}),
                      makeRecord({"Bob Jones", "+49 30 1234567", "bob@x.org"}),
                      makeRecord({"Smith, Ann", "", "ANN@X.ORG"}),
                      makeRecord({"Robert", "030 123 45 67", ""}),
                      makeRecord({"Jörg Müller", "", ""}),
                      makeRecord({"Carl", "777 1234", "carl@x.org"}),
                      makeRecord({"Joerg Mueller", "", ""})});
    open();
    QCOMPARE(shown(), (QStringList{"Ann Smith (2 contacts: same e-mail, same name)",
                                   "  Ann Smith | 555 010 9999 | ann@x.org",
                                   "  Smith, Ann |  | ANN@X.ORG",
                                   "Bob Jones (2 contacts: same phone)",
                                   "  Bob Jones | +49 30 1234567 | bob@x.org",
                                   "  Robert | 030 123 45 67 | ",
                                   "Jörg Müller (2 contacts: same name)",
                                   "  Jörg Müller |  | ",
                                   "  Joerg Mueller |  | "}));
    QCOMPARE(frmDuplicates::openWindow()->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
             QStringLiteral("3 groups of likely duplicates."));
}

void tst_duplicateswindow::noDuplicates()
{
    h->showWithTable({makeRecord({"Ann"}), makeRecord({"Bob"})});
    open();
    QCOMPARE(groups()->topLevelItemCount(), 0);
    QCOMPARE(frmDuplicates::openWindow()->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
             QStringLiteral("No likely duplicates."));
    // With no group there is nothing to merge, so the button must be off.
    QVERIFY(!frmDuplicates::openWindow()->findChild<QPushButton *>(QStringLiteral("Command1"))->isEnabled());
}

void tst_duplicateswindow::mergeKeepsEveryValue()
{
    // The first and third records share only the e-mail, apart from its case. Each also has values
    // the other lacks and values that clash, so both ways of keeping a value are exercised.
    const ContactRecord first = makeRecord({"Ann Smith", "555-0100", "ann@x.org", "", "Ottawa", "", "", "", "", "", "",
                                            "Likes tea", "", "", "1/2/03 04:05 AM"});
    const ContactRecord other = makeRecord({"Zed", "555 0199", "ANN@X.ORG", "12 Oak St", "Toronto", "ON", "", "", "",
                                            "", "", "", "/pics/ann.bmp"});
    const ContactRecord middle = makeRecord({"Bob Jones", "777 1234"});
    h->showWithTable({first, middle, other});
    const QString path = state().CurrentFilePath;
    open();
    // The selected row is a contact below the heading, yet the question that follows covers the
    // whole group of two.
    groups()->setCurrentItem(groups()->topLevelItem(0)->child(1));
    // The merge stamps the record with the current time, so the clock is fixed before the click.
    // The answer is set beforehand too, because the question comes up during the click.
    h->fixture.setNow(QDateTime(QDate(1997, 7, 4), QTime(14, 5)));
    h->fixture.dialogs.answerYes();
    QTest::mouseClick(frmDuplicates::openWindow()->findChild<QPushButton *>(QStringLiteral("Command1")),
                      Qt::LeftButton);

    QCOMPARE(h->fixture.dialogs.questions(), QStringList{"Merge these 2 contacts into one, Ann Smith?"});
    QCOMPARE(tableNames(), (QStringList{"Ann Smith", "Bob Jones"}));
    const ContactRecord &merged = state().Records[1];
    QCOMPARE(merged.identity(), first.identity());
    // The first contact's values win. Its blanks are filled from the other (street, "ON",
    // picture), and differing values go into the notes under their labels: Toronto there, Ottawa
    // in the field. Even an e-mail differing only in case is noted. The old time stamp is
    // replaced, not noted.
    const QStringList fields{"Ann Smith", "555-0100", "ann@x.org", "12 Oak St", "Ottawa", "ON", "", "", "", "", "",
                             "Likes tea\r\nName: Zed\r\nPhone: 555 0199\r\nEmail: ANN@X.ORG\r\nCity: Toronto",
                             "/pics/ann.bmp", "", "7/4/97 02:05 PM"};
    for (int i = 0; i < FieldCount; ++i)
        QCOMPARE(merged.get(AllFields[std::size_t(i)]), fields[i]);
    QCOMPARE(state().CurrentRecord, std::int16_t(1));
    QCOMPARE(h->listNames(), (QStringList{"Ann Smith", "Bob Jones"}));
    QVERIFY(h->fixture.dialogs.messages().isEmpty());
    // The group is gone from the window, and the file holds the merge.
    QTRY_COMPARE(groups()->topLevelItemCount(), 0);
    // This copy must come before fileNames, which loads the file over state().Records; otherwise
    // the last check would compare the file with itself.
    const std::vector<ContactRecord> shownTable = state().Records;
    QCOMPARE(fileNames(path), (QStringList{"Ann Smith", "Bob Jones"}));
    QCOMPARE(state().Records[1], shownTable[1]);
}

void tst_duplicateswindow::mergeAnsweredNo()
{
    h->showWithTable({makeRecord({"Ann", "555-0100"}), makeRecord({"ann", "555-0199"})});
    const QString path = state().CurrentFilePath;
    open();
    h->fixture.dialogs.answerNo();
    QTest::mouseClick(frmDuplicates::openWindow()->findChild<QPushButton *>(QStringLiteral("Command1")),
                      Qt::LeftButton);
    QCOMPARE(tableNames(), (QStringList{"Ann", "ann"}));
    // The harness table has not been written to disk yet, so a file at this path could only come
    // from the merge.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(groups()->topLevelItemCount(), 1);
}

void tst_duplicateswindow::mergeAfterTheTableChangedUnderTheQuestion()
{
    h->showWithTable({makeRecord({"Ann"}), makeRecord({"Bob"}), makeRecord({"ann"})});
    open();
    // While the question is open, Bob is deleted: "ann" is no longer where
    // the group saw it.
    DialogsWhileAsked deleter(h->fixture.dialogs, [] {
        // Bob sits in slot 2, so erasing him moves "ann" from 3 to 2. The count is kept apart from
        // the vector and must be lowered with it.
        state().Records.erase(state().Records.begin() + 2);
        state().RecordCount = 2;
    });
    h->fixture.dialogs.answerYes();
    installDialogs(&deleter);
    QTest::mouseClick(frmDuplicates::openWindow()->findChild<QPushButton *>(QStringLiteral("Command1")),
                      Qt::LeftButton);
    // The fixture's dialogs go back in before any check, since a failing check would return and
    // destroy the local deleter while it was still installed.
    installDialogs(&h->fixture.dialogs);
    QCOMPARE(tableNames(), (QStringList{"Ann", "ann"}));
    QCOMPARE(h->fixture.dialogs.messages(),
             QStringList{"Nothing was merged: the contact list changed while the question was open."});
    // The window shows the group as the table now holds it.
    QCOMPARE(shown(), (QStringList{"Ann (2 contacts: same name)", "  Ann |  | ", "  ann |  | "}));

    // A group of one contact, or of one contact twice, is no merge.
    const ContactRef ann{1, state().Records[1].identity()};
    // The reference holds the row's present identity, so the refusal is due to the group itself
    // and not to a stale row.
    QVERIFY(!MergeContacts(std::vector<ContactRef>{ann}));
    QVERIFY(!MergeContacts(std::vector<ContactRef>{ann, ann}));
    QCOMPARE(tableNames(), (QStringList{"Ann", "ann"}));
}

void tst_duplicateswindow::doubleClickChoosesTheContact()
{
    h->showWithTable({makeRecord({"Ann"}), makeRecord({"Bob"}), makeRecord({"ann"})});
    open();
    QTreeWidget *tree = groups();
    QTreeWidgetItem *second = tree->topLevelItem(0)->child(1);
    const QPoint at = tree->visualItemRect(second).center();
    // An item view takes a double click on a row that was not the last one pressed as a mere
    // press, so a single click goes first. Both go to the viewport, whose coordinates
    // visualItemRect uses.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    // Bob keeps the position in the group apart from that in the table: the second child is record
    // 3, which is row 2 in the list, counted from 0.
    QCOMPARE(state().CurrentRecord, std::int16_t(3));
    QCOMPARE(h->list()->selectionModel()->selectedRows().value(0).row(), 2);
}

void tst_duplicateswindow::escAndCloseClose()
{
    h->showWithTable({makeRecord({"Ann"}), makeRecord({"ann"})});
    open();
    // The key goes to the tree, not the window, so Esc has to work while the list has the focus.
    QTest::keyClick(groups(), Qt::Key_Escape);
    QVERIFY(shownWindows(u"frmDuplicates").isEmpty());
    open();
    QTest::mouseClick(frmDuplicates::openWindow()->findChild<QPushButton *>(QStringLiteral("Command2")),
                      Qt::LeftButton);
    QVERIFY(shownWindows(u"frmDuplicates").isEmpty());
}

QTEST_MAIN(tst_duplicateswindow)
#include "tst_duplicateswindow.moc"
