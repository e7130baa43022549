// Edit > "Undo" after each kind of change made in the real windows: the
// table, the list and the file come back as they were, step by step.

#include "tests/mainwindow/MainWindowHarness.h"

#include "core/AddressFormat.h"
#include "core/UnwrittenEntries.h"
#include "finder/frmDuplicates.h"

#include <QPushButton>
#include <QTabWidget>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

QList<ContactRecord> tableNow()
{
    const auto c = state().contacts();
    return QList<ContactRecord>(c.begin(), c.end());
}

} // namespace

class tst_undo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void nothingToUndo();
    void undoEachKind_data();
    void undoEachKind();
    void stepByStep();
    void undoWritesWhatTheWindowShows();
    void undoThatCannotBeWritten();
    void anotherBookForgetsTheSteps_data();
    void anotherBookForgetsTheSteps();
    void undoneChangeKeepsTheEditorOnItsContact();
    void ctrlZ();

private:
    QAction *undo() const { return h->item("mnuUndo"); }
    QString bookPath() const { return h->fixture.path("book.adr"); }
    void showBook(const QStringList &names)
    {
        h->showWithTable(named(names));
        h->fixture.writeFile("book.adr", bookBytes(named(names)));
    }
    std::unique_ptr<MainWindowHarness> h;
};

void tst_undo::init()
{
    h = std::make_unique<MainWindowHarness>();
}

void tst_undo::cleanup()
{
    h.reset();
}

void tst_undo::nothingToUndo()
{
    showBook({"A", "B"});
    QCOMPARE(undo()->text(), QStringLiteral("Undo"));
    QVERIFY(!undo()->isEnabled());
    // The menu item follows the steps, not only when the menu opens: a
    // shortcut meets it as it stands.
    state().CurrentRecord = 2;
    h->fixture.dialogs.answerYes();
    h->item("mnuDelete")->trigger();
    QVERIFY(undo()->isEnabled());
}

void tst_undo::undoEachKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("delete") << "delete" << "Undo delete of B";
    QTest::newRow("change") << "change" << "Undo change of Bea";
    QTest::newRow("add") << "add" << "Undo add of D";
    QTest::newRow("add another") << "add another" << "Undo add of D";
    // The three share a phone number.
    QTest::newRow("merge") << "merge" << "Undo merge of A";
}

void tst_undo::undoEachKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    showBook({"A", "B", "C"});
    const QList<ContactRecord> before = tableNow();
    state().CurrentRecord = 2;
    if (kind == u"delete") {
        h->fixture.dialogs.answerYes();
        h->item("mnuDelete")->trigger();
    } else if (kind == u"change") {
        h->item("mnuChange")->trigger();
        MainWindowHarness::typeEditorName("Bea");
        MainWindowHarness::clickEditor("Command1");
    } else if (kind == u"merge") {
        h->item("mnuFindDuplicates")->trigger();
        h->fixture.dialogs.answerYes();
        QTest::mouseClick(frmDuplicates::openWindow()->findChild<QPushButton *>(QStringLiteral("Command1")),
                          Qt::LeftButton);
        QCOMPARE(tableNames(), QStringList{"A"});
    } else {
        h->item("mnuAdd")->trigger();
        MainWindowHarness::typeEditorName("D");
        MainWindowHarness::clickEditor(kind == u"add" ? "Command1" : "Command5");
        if (kind == u"add another")
            MainWindowHarness::clickEditor("Command2"); // left by Cancel: D is in no file yet
    }
    QVERIFY(tableNow() != before);
    QCOMPARE(undo()->text(), caption);
    QVERIFY(undo()->isEnabled());

    undo()->trigger();
    QCOMPARE(tableNow(), before);
    QCOMPARE(h->listNames(), (QStringList{"A", "B", "C"}));
    QCOMPARE(h->fixture.readFile("book.adr"), bookBytes(before));
    QVERIFY(state().UnwrittenEntriesFile.isEmpty());
    QCOMPARE(state().CurrentRecord, std::int16_t(2));
    QVERIFY(h->rowVisible(2));
    QCOMPARE(undo()->text(), QStringLiteral("Undo"));
    QVERIFY(!undo()->isEnabled());
    QVERIFY(h->fixture.dialogs.messages().isEmpty());
}

void tst_undo::stepByStep()
{
    showBook({"A", "B", "C"});
    state().CurrentRecord = 1;
    h->fixture.dialogs.answerYes();
    h->item("mnuDelete")->trigger(); // B, C
    h->item("mnuAdd")->trigger();
    MainWindowHarness::typeEditorName("D");
    MainWindowHarness::clickEditor("Command1"); // B, C, D
    h->item("mnuChange")->trigger();            // on D, the added one
    MainWindowHarness::typeEditorName("Dee");
    MainWindowHarness::clickEditor("Command1"); // B, C, Dee

    const QList<std::pair<QString, QStringList>> steps = {
        {"Undo change of Dee", {"B", "C", "D"}},
        {"Undo add of D", {"B", "C"}},
        {"Undo delete of A", {"A", "B", "C"}},
    };
    for (const auto &[caption, after] : steps) {
        QCOMPARE(undo()->text(), caption);
        undo()->trigger();
        QCOMPARE(tableNames(), after);
        QCOMPARE(h->listNames(), after);
        QCOMPARE(h->fixture.readFile("book.adr"), bookBytes(tableNow()));
    }
    QVERIFY(!undo()->isEnabled());
    QCOMPARE(h->fixture.readFile("book.adr"), bookBytes(named({"A", "B", "C"})));
}

void tst_undo::undoWritesWhatTheWindowShows()
{
    showBook({"A", "B", "C"});
    state().CurrentRecord = 3;
    h->fixture.dialogs.answerYes();
    h->item("mnuDelete")->trigger();
    // Another program opens the file and writes a book of its own.
    h->fixture.writeFile("book.adr", bookBytes(named({"X", "Y"})));
    undo()->trigger();
    QCOMPARE(h->listNames(), (QStringList{"A", "B", "C"}));
    QCOMPARE(h->fixture.readFile("book.adr"), bookBytes(named({"A", "B", "C"})));
}

void tst_undo::undoThatCannotBeWritten()
{
    showBook({"A", "B", "C"});
    state().CurrentRecord = 2;
    h->fixture.dialogs.answerYes();
    h->item("mnuDelete")->trigger();
    const QByteArray written = h->fixture.readFile("book.adr");
    // The file's folder goes away: the undo cannot write.
    state().CurrentFilePath = h->fixture.path("gone/book.adr");
    undo()->trigger();
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
    QVERIFY(h->fixture.dialogs.messages().first().contains("gone"));
    // Nothing was taken back, nothing is marked unwritten, and the step waits.
    QCOMPARE(tableNames(), (QStringList{"A", "C"}));
    QCOMPARE(h->listNames(), (QStringList{"A", "C"}));
    QVERIFY(state().UnwrittenEntriesFile.isEmpty());
    QCOMPARE(undo()->text(), QStringLiteral("Undo delete of B"));
    QVERIFY(undo()->isEnabled());

    // Once the file can be written again, the same step is taken back.
    state().CurrentFilePath = bookPath();
    QCOMPARE(h->fixture.readFile("book.adr"), written);
    undo()->trigger();
    QCOMPARE(h->listNames(), (QStringList{"A", "B", "C"}));
    QCOMPARE(h->fixture.readFile("book.adr"), bookBytes(named({"A", "B", "C"})));
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
}

void tst_undo::anotherBookForgetsTheSteps_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("New") << "mnuNew";
    QTest::newRow("Open") << "mnuOpen";
}

void tst_undo::anotherBookForgetsTheSteps()
{
    QFETCH(QString, command);
    showBook({"A", "B"});
    h->fixture.writeFile("other.adr", bookBytes(named({"X", "Y", "Z"})));
    state().CurrentRecord = 1;
    h->fixture.dialogs.answerYes();
    h->item("mnuDelete")->trigger();
    QVERIFY(undo()->isEnabled());
    h->fixture.dialogs.answerFile(h->fixture.path(command == u"mnuNew" ? "new.adr" : "other.adr"));
    h->item(command.toLatin1().constData())->trigger();
    // The step belongs to the book that went: it must never be written over
    // the one on show now.
    QVERIFY(!undo()->isEnabled());
    QCOMPARE(undo()->text(), QStringLiteral("Undo"));
    const QByteArray other = h->fixture.readFile("other.adr");
    QTest::keyClick(h->window.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(h->fixture.readFile("other.adr"), other);
}

void tst_undo::undoneChangeKeepsTheEditorOnItsContact()
{
    showBook({"A", "B", "C"});
    state().CurrentRecord = 3;
    h->fixture.dialogs.answerYes();
    h->item("mnuDelete")->trigger(); // A, B
    state().CurrentRecord = 2;
    h->item("mnuChange")->trigger(); // the editor stays open on B
    undo()->trigger();               // C is back, after B
    MainWindowHarness::typeEditorName("Bea");
    MainWindowHarness::clickEditor("Command1");
    QCOMPARE(tableNames(), (QStringList{"A", "Bea", "C"}));
    QVERIFY(h->fixture.dialogs.messages().isEmpty());
}

void tst_undo::ctrlZ()
{
    showBook({"A", "B", "C"});
    h->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h->window.get()));
    state().CurrentRecord = 2;
    h->fixture.dialogs.answerYes();
    h->item("mnuDelete")->trigger();

    // In a text box Ctrl+Z takes back the typing, not the delete.
    auto *tabs = h->find<QTabWidget>("SSTab1");
    tabs->setCurrentIndex(1);
    QWidget *notes = h->find("txtNotes");
    notes->setFocus();
    QTest::keyClicks(notes, "xyz");
    QTest::keyClick(notes, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(h->listNames(), (QStringList{"A", "C"}));
    QVERIFY(undo()->isEnabled());

    tabs->setCurrentIndex(0);
    h->list()->setFocus();
    QTest::keyClick(h->list(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(h->listNames(), (QStringList{"A", "B", "C"}));
    QVERIFY(!undo()->isEnabled());
}

QTEST_MAIN(tst_undo)
#include "tst_undo.moc"
