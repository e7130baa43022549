// Tools > Search.. and Edit > Delete, driven offscreen.

#include "tests/mainwindow/MainWindowHarness.h"

#include "core/AddressFormat.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QTableView>

using namespace oskelo;
using namespace oskelo::testing;

// Each test fills the table, queues answers for the keyword box and the Yes/No questions, runs the
// command and then compares the table, the list widget, the sounds and the file on disk. Contacts
// are numbered from 1 both in CurrentRecord and in Records, and a CurrentRecord of 0 means none is
// chosen. Two tests put a wrapper around the scripted dialogs to change the table while a question
// is open.
class tst_searchdelete : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void search_data();
    void search();
    void searchWithoutAKeyword();
    void searchWithSoundOff();
    void searchScrollsToTheHit();
    void searchHitWithoutARow();
    void searchInATableThatShrinks();

    void deleteEntry_data();
    void deleteEntry();
    void deleteTheOnlyEntry();
    void deleteAnsweredNo();
    void deleteWithoutAContact_data();
    void deleteWithoutAContact();
    void deleteWhenTheFileCannotBeWritten();
    void deleteAfterTheTableChangedUnderTheQuestion();

private:
    std::unique_ptr<MainWindowHarness> h;
};

void tst_searchdelete::init()
{
    h = std::make_unique<MainWindowHarness>();
    // Sound is switched on for every test, so the sound lists can be checked; the one test that
    // needs silence sets it back to 0.
    state().Settings.Sound = QStringLiteral("1");
}

void tst_searchdelete::cleanup()
{
    h.reset();
}

void tst_searchdelete::search_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("questions");

    // "smi" occurs at the start of Smith, in capitals in SMITHERS and in the middle of Nesmith.
    // Jones and Lee lie between the hits and must be passed over.
    const QStringList people{"Smith", "Jones", "SMITHERS", "Lee", "Nesmith"};
    QTest::newRow("all hits in table order") << people << "smi" << QList<bool>{true, true, true}
                                             << QStringList{"Found: Smith, continue looking for more?",
                                                            "Found: SMITHERS, continue looking for more?",
                                                            "Found: Nesmith, continue looking for more?"};
    // Answering No ends the search, so the later hits bring no question.
    QTest::newRow("No at the first hit") << people << "smi" << QList<bool>{false}
                                         << QStringList{"Found: Smith, continue looking for more?"};
    QTest::newRow("No at the second hit") << people << "SMI" << QList<bool>{true, false}
                                          << QStringList{"Found: Smith, continue looking for more?",
                                                         "Found: SMITHERS, continue looking for more?"};
    QTest::newRow("no hit") << people << "xyz" << QList<bool>{} << QStringList{};
    QTest::newRow("phone and email are not searched") << people << "example" << QList<bool>{} << QStringList{};
    QTest::newRow("empty table") << QStringList{} << "smi" << QList<bool>{} << QStringList{};
    // Case must be ignored for É and é as well, which a comparison limited to ASCII letters would
    // miss.
    QTest::newRow("accented letters in any case") << QStringList{"\u00C9mile", "\u00E9MILE"} << "\u00E9mi"
                                                  << QList<bool>{true, true}
                                                  << QStringList{"Found: \u00C9mile, continue looking for more?",
                                                                 "Found: \u00E9MILE, continue looking for more?"};
}

void tst_searchdelete::search()
{
    QFETCH(QStringList, names);
    QFETCH(QString, keyword);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, questions);
    h->showWithTable(named(names));
    // A contact is chosen beforehand, so the check at the end can tell whether the search moved
    // the choice.
    state().CurrentRecord = 2;
    // These answers are queued before the keyword although the keyword is asked for first. Other
    // tests do it the other way round; the order between the two kinds doesn't matter.
    for (bool yes : answers)
        yes ? h->fixture.dialogs.answerYes() : h->fixture.dialogs.answerNo();
    h->fixture.dialogs.answerInput(keyword);
    QString duringWait;
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { duringWait = h->window->panelText(1); });

    h->clickButton("Search");

    const ScriptedDialogs::Shown input = h->fixture.dialogs.shown().constFirst();
    QCOMPARE(input.kind, ScriptedDialogs::Shown::Input);
    QCOMPARE(input.text, QStringLiteral("Enter search keyword"));
    QCOMPARE(input.title, QStringLiteral("Search"));
    QCOMPARE(h->fixture.dialogs.questions(), questions);
    // One buzzer for each question, then one closing sound. The closing sound also comes when
    // nothing was found or the search was ended with No: a single No gives buzzer and done.
    QStringList sounds(questions.size(), QStringLiteral("buzzer.wav"));
    sounds << QStringLiteral("done.wav");
    QCOMPARE(h->fixture.sounds.files(), sounds);
    QCOMPARE(duringWait, QStringLiteral("Search complete!"));
    // Search changes nothing.
    QCOMPARE(tableNames(), names);
    QCOMPARE(state().CurrentRecord, std::int16_t(2));
    // The hit is only named in the question; it isn't selected in the list.
    QVERIFY(!h->list()->selectionModel()->hasSelection());
}

void tst_searchdelete::searchWithoutAKeyword()
{
    h->showWithTable(named({"Smith"}));
    h->item("mnuSearch")->trigger(); // cancelled: the box gives the empty text
    // The keyword box is the only dialog. An empty keyword ends the command at once, without the
    // closing sound and without the completion message.
    QCOMPARE(h->fixture.dialogs.shown().size(), 1);
    QCOMPARE(h->fixture.sounds.files(), QStringList{});
    QCOMPARE(h->fixture.statusWaits(), 0);
}

void tst_searchdelete::searchWithSoundOff()
{
    h->showWithTable(named({"Smith"}));
    state().Settings.Sound = QStringLiteral("0");
    h->fixture.dialogs.answerInput(QStringLiteral("smi"));
    h->fixture.dialogs.answerYes();
    h->item("mnuSearch")->trigger();
    // The question still comes with the sound off, so an empty sound list doesn't mean that the
    // search found nothing.
    QCOMPARE(h->fixture.dialogs.questions().size(), 1);
    QCOMPARE(h->fixture.sounds.files(), QStringList{});
}

void tst_searchdelete::searchScrollsToTheHit()
{
    QStringList names;
    for (int i = 1; i <= 300; ++i)
        names << QStringLiteral("Person %1").arg(i);
    // Index 249 in the list of names is row 250, since rowVisible() and the table count from 1.
    names[249] = QStringLiteral("Needle");
    h->showWithTable(named(names));
    // Makes sure the row is out of view at first; otherwise the check after the search would prove
    // nothing.
    QVERIFY(!h->rowVisible(250));
    h->fixture.dialogs.answerInput(QStringLiteral("needle"));
    h->fixture.dialogs.answerYes();
    h->item("mnuSearch")->trigger();
    QCOMPARE(h->fixture.dialogs.questions(), QStringList{"Found: Needle, continue looking for more?"});
    QVERIFY(h->rowVisible(250));
    QVERIFY(!h->list()->selectionModel()->hasSelection());
    QCOMPARE(state().CurrentRecord, std::int16_t(0));
}

void tst_searchdelete::searchHitWithoutARow()
{
    h->showWithTable(named({"Smith", "Lee"}));
    // Appended by the editor's "Add another": no row until the next rebuild.
    state().Records.push_back(makeRecord({"Nesmith"}));
    // The count is kept separately from the vector and has to be raised by hand. The third contact
    // is found only because the search goes by the table and not by the two rows of the list.
    state().RecordCount = 3;
    h->fixture.dialogs.answerInput(QStringLiteral("smi"));
    h->fixture.dialogs.answerYes(2);
    h->item("mnuSearch")->trigger();
    QCOMPARE(h->fixture.dialogs.questions(), (QStringList{"Found: Smith, continue looking for more?",
                                                         "Found: Nesmith, continue looking for more?"}));
    QCOMPARE(h->fixture.sounds.files(), (QStringList{"buzzer.wav", "buzzer.wav", "done.wav"}));
    // The hit without a row gets its question like the others, and the search adds no row for it.
    QCOMPARE(h->listNames(), (QStringList{"Smith", "Lee"}));
}

void tst_searchdelete::searchInATableThatShrinks()
{
    h->showWithTable(named({"Smith", "Smithers", "Nesmith"}));
    h->fixture.dialogs.answerInput(QStringLiteral("smi"));
    // Three answers are ready, one for each name that matches, so the single question below is due
    // to the emptied table and not to a lack of answers.
    h->fixture.dialogs.answerYes(3);
    // While the first question is open, another command empties the table.
    DialogsWhileAsked shrinker(h->fixture.dialogs, [] { setTable({}); });
    installDialogs(&shrinker);
    h->item("mnuSearch")->trigger();
    // The scripted dialogs go back in before the wrapper goes out of scope, so no pointer to it is
    // left behind.
    installDialogs(&h->fixture.dialogs);
    QCOMPARE(h->fixture.dialogs.questions(), QStringList{"Found: Smith, continue looking for more?"});
    // The search has to check the table again after each question. Here it finds nothing left,
    // stops, and still plays the closing sound.
    QCOMPARE(h->fixture.sounds.files(), (QStringList{"buzzer.wav", "done.wav"}));
}

void tst_searchdelete::deleteEntry_data()
{
    QTest::addColumn<QString>("how");
    // The 1-based number of the contact to delete. The three rows cover the middle, the end and
    // the start of the table, and also the three ways to give the command.
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("the middle, Edit > Delete") << "mnuDelete" << 2 << QStringList{"A", "C"};
    QTest::newRow("the last, pop-up Remove") << "mnuRemove" << 3 << QStringList{"A", "B"};
    QTest::newRow("the first, toolbar") << "toolbar" << 1 << QStringList{"B", "C"};
}

void tst_searchdelete::deleteEntry()
{
    QFETCH(QString, how);
    QFETCH(int, current);
    QFETCH(QStringList, left);
    const QList<ContactRecord> book = named({"A", "B", "C"});
    h->showWithTable(book);
    state().CurrentRecord = std::int16_t(current);
    h->fixture.dialogs.answerYes();
    if (how == u"toolbar")
        h->clickButton("Delete");
    else
        h->item(how.toLatin1().constData())->trigger();

    QCOMPARE(h->fixture.dialogs.questions(),
             QStringList{"Really delete " + book.at(current - 1).Name() + " ?"});
    QCOMPARE(tableNames(), left);
    QCOMPARE(state().RecordCount, std::int16_t(2));
    QCOMPARE(state().CurrentRecord, std::int16_t(2)); // the last entry, not the neighbour
    // One more than the count of 2, because slot 0 holds no contact. The vector must shrink
    // together with the count, or the old last entry would remain behind the end.
    QCOMPARE(state().Records.size(), std::size_t(3));
    QCOMPARE(h->listNames(), left);
    QCOMPARE(h->window->panelText(2), QStringLiteral("2 record(s)."));
    // On disk at once, whole records.
    QCOMPARE(h->fixture.readFile("book.adr"), bookBytes(named(left)));
    QCOMPARE(state().Records[1], named(left).at(0));
}

void tst_searchdelete::deleteTheOnlyEntry()
{
    h->showWithTable(named({"A"}));
    state().CurrentRecord = 1;
    // Two answers are queued although one question is expected. If the second Delete did ask, it
    // would get a Yes and the question count below would show it.
    h->fixture.dialogs.answerYes(2);
    h->item("mnuDelete")->trigger();
    QCOMPARE(state().RecordCount, std::int16_t(0));
    // With no contact left the choice falls back to 0, so it can't point at an entry that is gone.
    QCOMPARE(state().CurrentRecord, std::int16_t(0));
    QCOMPARE(h->listNames(), QStringList{});
    QCOMPARE(h->window->panelText(2), QStringLiteral("0 record(s)."));
    // A book without contacts isn't an empty file; one byte remains.
    QCOMPARE(h->fixture.readFile("book.adr"), QByteArray("\xB6"));

    // No row is left to lead to a second deletion; a second Delete asks
    // nothing and the count stays at 0.
    h->item("mnuDelete")->trigger();
    h->clickButton("Delete");
    QCOMPARE(h->fixture.dialogs.questions().size(), 1);
    QCOMPARE(state().RecordCount, std::int16_t(0));
}

void tst_searchdelete::deleteAnsweredNo()
{
    h->showWithTable(named({"A", "B"}));
    // The file gets a content that the program would never write as a book, so any save at all
    // would show in the last check.
    h->fixture.writeFile("book.adr", "unchanged");
    state().CurrentRecord = 1;
    h->fixture.dialogs.answerNo();
    h->item("mnuDelete")->trigger();
    QCOMPARE(tableNames(), (QStringList{"A", "B"}));
    QCOMPARE(state().CurrentRecord, std::int16_t(1));
    QCOMPARE(h->fixture.readFile("book.adr"), QByteArray("unchanged"));
}

void tst_searchdelete::deleteWithoutAContact_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    // The rows cover 0, one past the end and a negative number, and also 1 in an empty table,
    // which would be valid if the table held a contact.
    QTest::newRow("none chosen") << 0 << 2;
    QTest::newRow("past the end") << 3 << 2;
    QTest::newRow("negative") << -4 << 2;
    QTest::newRow("empty table") << 1 << 0;
}

void tst_searchdelete::deleteWithoutAContact()
{
    QFETCH(int, current);
    QFETCH(int, count);
    // A count of 0 takes no names and so gives the empty table.
    h->showWithTable(named(QStringList{"A", "B"}.mid(0, count)));
    state().CurrentRecord = std::int16_t(current);
    // A Yes is ready on purpose: if the command asked after all, the deletion would go ahead and
    // the checks below would fail.
    h->fixture.dialogs.answerYes();
    h->item("mnuDelete")->trigger();
    QCOMPARE(h->fixture.dialogs.shown().size(), 0);
    QCOMPARE(state().RecordCount, std::int16_t(count));
    // The unusable number is left as it is and not corrected, even when it is -4.
    QCOMPARE(state().CurrentRecord, std::int16_t(current));
    QVERIFY(!QFileInfo::exists(h->fixture.path("book.adr")));
}

void tst_searchdelete::deleteWhenTheFileCannotBeWritten()
{
    h->showWithTable(named({"A", "B"}));
    // The folder doesn't exist, so saving fails after the entry has already been taken out of the
    // table.
    state().CurrentFilePath = h->fixture.path("gone/book.adr");
    state().CurrentRecord = 1;
    h->fixture.dialogs.answerYes();
    h->item("mnuDelete")->trigger();
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
    // The steps already done stay done.
    QCOMPARE(tableNames(), QStringList{"B"});
    // The list is rebuilt even though the save failed, so window and table agree while the file is
    // behind.
    QCOMPARE(h->listNames(), QStringList{"B"});
}

void tst_searchdelete::deleteAfterTheTableChangedUnderTheQuestion()
{
    h->showWithTable(named({"A", "B", "C"}));
    state().CurrentRecord = 2;
    // While the question is open, a sort moves another contact to row 2.
    DialogsWhileAsked sorter(h->fixture.dialogs, [] { std::swap(state().Records[1], state().Records[2]); });
    // The answer is Yes, so only the check made after the question can prevent the deletion.
    h->fixture.dialogs.answerYes();
    installDialogs(&sorter);
    h->item("mnuDelete")->trigger();
    installDialogs(&h->fixture.dialogs);
    // "B" was asked about; "A" stands at row 2 now and is not deleted.
    QCOMPARE(h->fixture.dialogs.questions(), QStringList{"Really delete B ?"});
    // The swap turns A, B, C into B, A, C. All three are still there, so neither the contact named
    // in the question nor the one now in its place was removed.
    QCOMPARE(tableNames(), (QStringList{"B", "A", "C"}));
    // The user is told by one message that the deletion didn't take place; the question itself is
    // counted separately.
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
}

QTEST_MAIN(tst_searchdelete)
#include "tst_searchdelete.moc"
