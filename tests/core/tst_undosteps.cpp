// The undo steps as the commands that record them see them, merges and
// imports included, which no window records yet.

#include "core/AddressFile.h"
#include "core/ProgramState.h"
#include "core/Undo.h"
#include "core/UndoSteps.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using namespace oskelo;
using namespace oskelo::testing;

// Records steps and undoes them directly, then looks at what comes back in the shared program
// state: the table, its count, the current record and the file on disk. A step holds the table as
// it was when recorded, so the tests that undo a change record first and alter the table after.
// The steps outlive a single call, and the tests count on a new ProgramFixture to start them
// without any.
class tst_undosteps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs init and cleanup around each data row as well, so captions finds no step left by
    // the row before.
    void init() { fx = std::make_unique<ProgramFixture>(); }
    void cleanup() { fx.reset(); }

    void captions_data();
    void captions();
    void undoPutsBackEverySlot();
    void failedWriteKeepsTheStepAndWhatTheFileLacked_data();
    void failedWriteKeepsTheStepAndWhatTheFileLacked();
    void readForgetsTheSteps();
    void changesAreTold();

private:
    std::unique_ptr<ProgramFixture> fx;
};

void tst_undosteps::captions_data()
{
    // The kind travels as an int and is cast back in captions.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("caption");
    QTest::newRow("delete") << int(UndoKind::Delete) << "Ann Smith" << "Undo delete of Ann Smith";
    QTest::newRow("change") << int(UndoKind::Change) << "Ann Smith" << "Undo change of Ann Smith";
    QTest::newRow("add") << int(UndoKind::Add) << "Ann Smith" << "Undo add of Ann Smith";
    QTest::newRow("merge") << int(UndoKind::Merge) << "Ann Smith" << "Undo merge of Ann Smith";
    QTest::newRow("import") << int(UndoKind::Import) << "friends.vcf" << "Undo import of friends.vcf";
    // Without a name the " of " goes too, so no caption ends in a dangling word.
    QTest::newRow("a contact without a name") << int(UndoKind::Add) << "" << "Undo add";
}

void tst_undosteps::captions()
{
    QFETCH(int, kind);
    QFETCH(QString, what);
    QFETCH(QString, caption);
    QCOMPARE(undoCaption(), QStringLiteral("Undo"));
    QVERIFY(!canUndo());
    recordUndoStep(UndoKind(kind), what);
    QCOMPARE(undoCaption(), caption);
    QVERIFY(canUndo());
}

void tst_undosteps::undoPutsBackEverySlot()
{
    // A start without a start-up file: one spare empty slot, no contact.
    ProgramState &st = state();
    // The table has two slots while RecordCount is 0, so the size has to be restored on its own
    // and cannot be worked out from the count.
    st.Records.assign(2, ContactRecord());
    st.CurrentFilePath = fx->path("~temp.adr");
    st.CurrentRecord = 0;
    recordUndoStep(UndoKind::Import, QStringLiteral("friends.vcf"));
    setTable({makeRecord({"Ann"}), makeRecord({"Bob"})});
    st.CurrentRecord = 2;

    QVERIFY(undoLastStep());
    QCOMPARE(st.Records.size(), std::size_t(2));
    QCOMPARE(st.RecordCount, std::int16_t(0));
    QCOMPARE(st.CurrentRecord, std::int16_t(0));
    // An undo writes the file as well as memory; a table without contacts leaves just this one
    // byte.
    QCOMPARE(fx->readFile("~temp.adr"), QByteArray("\xB6"));
    QVERIFY(!canUndo());
    QVERIFY(!undoLastStep());
}

void tst_undosteps::failedWriteKeepsTheStepAndWhatTheFileLacked_data()
{
    QTest::addColumn<bool>("lackedBefore");
    QTest::newRow("the file held the table") << false;
    QTest::newRow("an earlier write had failed") << true;
}

void tst_undosteps::failedWriteKeepsTheStepAndWhatTheFileLacked()
{
    QFETCH(bool, lackedBefore);
    ProgramState &st = state();
    setTable({makeRecord({"Ann"}), makeRecord({"Bob"})});
    st.CurrentRecord = 1;
    recordUndoStep(UndoKind::Merge, QStringLiteral("Ann"));
    setTable({makeRecord({"Ann"})});
    // Nothing makes the folder "gone", so the write inside undoLastStep fails.
    st.CurrentFilePath = fx->path("gone/book.adr");
    st.UnwrittenEntriesFile = lackedBefore ? st.CurrentFilePath : QString();

    // A failed undo must change nothing: one message, Ann still alone in the table, the mark for
    // unwritten entries as it was in either row, and the step kept for another try.
    QVERIFY(!undoLastStep());
    QCOMPARE(fx->dialogs.messages().size(), 1);
    QCOMPARE(tableNames(), QStringList{"Ann"});
    QCOMPARE(st.UnwrittenEntriesFile.isEmpty(), !lackedBefore);
    QCOMPARE(undoCaption(), QStringLiteral("Undo merge of Ann"));

    // With a path that can be written, the same step brings Bob back and clears the mark, even
    // where it was set beforehand.
    st.CurrentFilePath = fx->path("book.adr");
    QVERIFY(undoLastStep());
    QCOMPARE(tableNames(), (QStringList{"Ann", "Bob"}));
    QVERIFY(st.UnwrittenEntriesFile.isEmpty());
}

void tst_undosteps::readForgetsTheSteps()
{
    setTable({makeRecord({"Ann"})});
    recordUndoStep(UndoKind::Delete, QStringLiteral("Ann"));
    // Also a read that fails part-way: the table is the file's now.
    fx->writeFile("other.adr", QByteArray("\xBB" "Cut short"));
    // The literal above is in two pieces because the C of "Cut" is a hex digit and would be read
    // as part of the escape.
    ReadAddressFile(fx->path("other.adr"));
    QVERIFY(!canUndo());
}

void tst_undosteps::changesAreTold()
{
    int told = 0;
    setUndoStepsChanged([&told] { ++told; });
    state().CurrentFilePath = fx->path("book.adr");
    recordUndoStep(UndoKind::Add, QStringLiteral("Ann"));
    recordUndoStep(UndoKind::Add, QStringLiteral("Bob"));
    QCOMPARE(told, 2);
    QVERIFY(undoLastStep());
    QCOMPARE(told, 3);
    // Ann's step is still there after Bob's was undone, so this call has something to forget and
    // tells once.
    forgetUndoSteps();
    QCOMPARE(told, 4);
    forgetUndoSteps(); // nothing left: nothing to tell
    QCOMPARE(told, 4);
    // The callback refers to the local variable told, so it must be taken out before that variable
    // goes.
    setUndoStepsChanged(nullptr);
}

QTEST_MAIN(tst_undosteps)
#include "tst_undosteps.moc"
