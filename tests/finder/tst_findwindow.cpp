// Tools > "Find..." on the real windows: what each query finds, choosing a
// hit in the main list, the keys of the window, and the results following
// the table.

#include "tests/mainwindow/MainWindowHarness.h"
#include "tests/support/WindowTestSupport.h"

#include "finder/frmFind.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

const QList<ContactRecord> &book()
{
    // Contacts are numbered from 1 in this order and the tests rely on it: Jörg is 1, Anna 2, John
    // 3, Zoë 4. Some texts overlap: "jazz" is in John's Remarks and in one of Zoë's paths, and
    // "anna" is in Anna's name and e-mail and in another of Zoë's paths.
    static const QList<ContactRecord> records{
        makeRecord({"Jörg Schmidt", "+49 (30) 123-4567", "joerg@example.de", "Hauptstr. 5", "Köln", "", "50667",
                    "Germany"}),
        makeRecord({"Anna Müller", "030 765 4321", "anna@mueller.de", "", "Berlin", "", "", "Germany", "", "3/12/1960"}),
        makeRecord({"John Smith", "(555) 010-9999", "JSMITH@EXAMPLE.COM", "", "Ottawa", "ON", "", "Canada", "", "",
                    "Piano teacher", "Met at the fair\r\nLikes jazz"}),
        makeRecord({"Zoë Mueller", "", "zoe@example.org", "", "Zürich", "", "", "Switzerland", "", "", "", "",
                    "/home/zoe/jazz.bmp", "/home/zoe/anna.wav"}),
    };
    return records;
}

// Types `text` key by key, as a keyboard would: QTest::keyClicks takes
// only ASCII, and a person types "Ö" with one key too.
void typeInto(QWidget *box, const QString &text)
{
    for (const QChar c : text) {
        // Qt's key codes for ASCII letters are those of the capitals, so "j" becomes 0x4A,
        // Qt::Key_J. "ö" becomes 0xD6, which is past ASCII, and goes out as Key_unknown.
        const int key = c.toUpper().unicode() < 0x80 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
        // The line edit inserts the text of the event, not its key code, so "ö" arrives even with
        // an unknown key.
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key(key), QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key(key), QString(c), Qt::NoModifier);
    }
}

} // namespace

// QTest runs init() and cleanup() around each test function and each row of queries(), so every
// query starts on a new harness. A test first fills the table, then opens the find window by its
// key, and reads the outcome from the result rows, from state() or from the main list.
class tst_findwindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void shortcuts();
    void queries_data();
    void queries();
    void enterChoosesTheHitInTheList();
    void upAndDownMoveAlongTheHits();
    void doubleClickChoosesTheHit();
    void escCloses();
    void ctrlFAgainSelectsTheText();
    void resultsFollowTheTable();
    void contactsAddedWithoutARebuildAreFound();

private:
    frmFind *openByKey();
    QLineEdit *box() const { return find<QLineEdit>("Text1"); }
    QTreeView *results() const { return find<QTreeView>("List1"); }
    // The rows of the results, "name | field | text".
    QStringList rows() const;
    // Looks the window up anew on each call, so box() and results() still work after the window
    // was closed and opened again.
    template <class T>
    T *find(const char *name) const
    {
        frmFind *w = frmFind::openWindow();
        T *found = w ? w->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        // qFatal ends the whole run. QVERIFY is no use here, since it leaves by a plain return and
        // this function must return a pointer.
        if (!found)
            qFatal("no find window control %s", name);
        return found;
    }

    std::unique_ptr<MainWindowHarness> h;
};

void tst_findwindow::init()
{
    h = std::make_unique<MainWindowHarness>();
}

void tst_findwindow::cleanup()
{
    h.reset();
}

// Needs a main window already shown with its table. Goes by Ctrl+F and not by a direct call, so
// every test that uses it also depends on the shortcut.
frmFind *tst_findwindow::openByKey()
{
    // A shortcut of a window fires only while that window is active, and on a second call the find
    // window may have been the active one.
    h->window->activateWindow();
    QTest::keyClick(h->window.get(), Qt::Key_F, Qt::ControlModifier);
    frmFind *w = frmFind::openWindow();
    if (!w || !w->isVisible())
        qFatal("Ctrl+F opened no find window");
    return w;
}

QStringList tst_findwindow::rows() const
{
    // Reads the model and not the painted view, so rows scrolled out of sight count too.
    const QAbstractItemModel *m = results()->model();
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << QStringList{m->index(r, 0).data().toString(), m->index(r, 1).data().toString(),
                           m->index(r, 2).data().toString()}
                   .join(QStringLiteral(" | "));
    return out;
}

void tst_findwindow::shortcuts()
{
    // Of the two items only Find has a key.
    QCOMPARE(h->item("mnuFind")->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    QVERIFY(h->item("mnuFindDuplicates")->shortcut().isEmpty());
}

// Each contact gives at most one row, with the first field that holds the query. "anna" is also in
// Anna's e-mail address, yet only her Name is listed.
void tst_findwindow::queries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("accent left off") << "jorg" << QStringList{"Jörg Schmidt | Name | Jörg Schmidt"};
    QTest::newRow("capitals and an accent") << "JÖRG" << QStringList{"Jörg Schmidt | Name | Jörg Schmidt"};
    QTest::newRow("umlaut written out")
        << "mueller"
        << QStringList{"Anna Müller | Name | Anna Müller", "Zoë Mueller | Name | Zoë Mueller"};
    QTest::newRow("umlaut typed")
        << "Müller"
        << QStringList{"Anna Müller | Name | Anna Müller", "Zoë Mueller | Name | Zoë Mueller"};
    QTest::newRow("town") << "koln" << QStringList{"Jörg Schmidt | City | Köln"};
    QTest::newRow("e-mail in capitals") << "smith@ex" << QStringList{"John Smith | Email | JSMITH@EXAMPLE.COM"};
    QTest::newRow("phone digits without the punctuation")
        << "1234567" << QStringList{"Jörg Schmidt | Phone | +49 (30) 123-4567"};
    // Only the digits are compared here: "555-0109" becomes 5550109, which lies within 5550109999,
    // although the hyphens and brackets fall elsewhere.
    QTest::newRow("phone digits with other punctuation")
        << "555-0109" << QStringList{"John Smith | Phone | (555) 010-9999"};
    // The third column shows just the line that matched, so "Met at the fair" is left out.
    QTest::newRow("a line of Remarks, not a path")
        << "jazz" << QStringList{"John Smith | Remarks | Likes jazz"};
    QTest::newRow("first field that holds it")
        << "anna" << QStringList{"Anna Müller | Name | Anna Müller"};
    QTest::newRow("occupation") << "piano" << QStringList{"John Smith | Occupation | Piano teacher"};
    QTest::newRow("birth date") << "1960" << QStringList{"Anna Müller | Birthdate | 3/12/1960"};
    QTest::newRow("country, table order")
        << "germ" << QStringList{"Jörg Schmidt | Country | Germany", "Anna Müller | Country | Germany"};
    QTest::newRow("no hit") << "xylophone" << QStringList{};
    QTest::newRow("only blanks") << "   " << QStringList{};
}

void tst_findwindow::queries()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    h->showWithTable(book());
    openByKey();
    typeInto(box(), query);
    // Compared at once, without waiting: the results must be up to date as soon as the last key
    // was handled.
    QCOMPARE(rows(), found);
    const QString count = find<QLabel>("Label2")->text();
    // A query of blanks is no search, so the label stays empty and does not report that nothing
    // was found.
    if (query.trimmed().isEmpty())
        QCOMPARE(count, QString());
    else if (found.isEmpty())
        QCOMPARE(count, QStringLiteral("No contact holds this text."));
    else
        QCOMPARE(count, found.size() == 1 ? QStringLiteral("1 contact found.")
                                          : QStringLiteral("%1 contacts found.").arg(found.size()));
}

void tst_findwindow::enterChoosesTheHitInTheList()
{
    // A long book, so that the hit's row is far out of view at first.
    QList<ContactRecord> many;
    for (int i = 1; i <= 300; ++i)
        many << makeRecord({QStringLiteral("Person %1").arg(i), QStringLiteral("555-%1").arg(1000 + i)});
    // Index 249 is contact 250, the only one with a city, so "koln" has exactly one hit.
    many[249].setCity(QStringLiteral("Köln"));
    h->showWithTable(many);
    // Leaves the list's tab, so that the check for tab 0 below can only pass if choosing a hit
    // switches back.
    h->window->findChild<QTabWidget *>(QStringLiteral("SSTab1"))->setCurrentIndex(1);
    state().CurrentRecord = 3;
    QVERIFY(!h->rowVisible(250));

    openByKey();
    QTest::keyClicks(box(), "koln");
    // No arrow key comes before this: the first hit must already be the current one once there are
    // results.
    QTest::keyClick(box(), Qt::Key_Return);

    QCOMPARE(state().CurrentRecord, std::int16_t(250));
    QCOMPARE(h->window->findChild<QTabWidget *>(QStringLiteral("SSTab1"))->currentIndex(), 0);
    const QModelIndexList selected = h->list()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    // List rows count from 0 and CurrentRecord from 1, so contact 250 is row 249.
    QCOMPARE(selected.first().row(), 249);
    QVERIFY(h->rowVisible(250));
    // The window stays for the next search.
    QVERIFY(frmFind::openWindow()->isVisible());
}

void tst_findwindow::upAndDownMoveAlongTheHits()
{
    h->showWithTable(book());
    openByKey();
    // Finds Jörg (1) and Anna (2) by their country, in table order, so Down leads to 2 and Up back
    // to 1.
    QTest::keyClicks(box(), "germany");
    QTest::keyClick(box(), Qt::Key_Down);
    QTest::keyClick(box(), Qt::Key_Return);
    QCOMPARE(state().CurrentRecord, std::int16_t(2));
    QTest::keyClick(box(), Qt::Key_Up);
    // Key_Enter is the key of the number pad and Key_Return the main one. Both must choose the
    // hit.
    QTest::keyClick(box(), Qt::Key_Enter);
    QCOMPARE(state().CurrentRecord, std::int16_t(1));
    // The arrows and the two Enter keys must leave the query as it was typed.
    QCOMPARE(box()->text(), QStringLiteral("germany"));
}

void tst_findwindow::doubleClickChoosesTheHit()
{
    h->showWithTable(book());
    openByKey();
    // Hits the e-mail addresses of contacts 1, 3 and 4, so the second row is John, contact 3. Row
    // number and contact number differ, and a mix-up would show.
    QTest::keyClicks(box(), "example");
    QCOMPARE(rows().size(), 3);
    QTreeView *view = results();
    const QRect second = view->visualRect(view->model()->index(1, 0));
    // An item view accepts a double click only on the item pressed before it, hence the single
    // click first. Mouse events go to the viewport, which is also what visualRect() measures in.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(state().CurrentRecord, std::int16_t(3));
    // With nothing selected, value(0) gives an invalid index whose row is -1, so the test fails
    // without reading past the end.
    QCOMPARE(h->list()->selectionModel()->selectedRows().value(0).row(), 2);
}

void tst_findwindow::escCloses()
{
    h->showWithTable(book());
    openByKey();
    QTest::keyClicks(box(), "anna");
    QTest::keyClick(box(), Qt::Key_Escape);
    QVERIFY(shownWindows(u"frmFind").isEmpty());
    openByKey();
    // Esc must work from the results as well as from the box, so the window is opened a second
    // time for it.
    QTest::keyClick(results(), Qt::Key_Escape);
    QVERIFY(shownWindows(u"frmFind").isEmpty());
}

void tst_findwindow::ctrlFAgainSelectsTheText()
{
    h->showWithTable(book());
    openByKey();
    QTest::keyClicks(box(), "anna");
    // Takes the focus off the box, or the check below would pass even if Find did not bring it
    // back.
    results()->setFocus();
    h->item("mnuFind")->trigger();
    QCOMPARE(shownWindows(u"frmFind").size(), 1);
    // focusWidget() is the window's own record of its focused child, so this does not depend on
    // the window being active.
    QCOMPARE(frmFind::openWindow()->focusWidget(), box());
    QCOMPARE(box()->selectedText(), QStringLiteral("anna"));
    // Typing replaces the old query.
    QTest::keyClicks(box(), "zoe");
    QCOMPARE(rows(), QStringList{"Zoë Mueller | Name | Zoë Mueller"});
}

void tst_findwindow::resultsFollowTheTable()
{
    h->showWithTable(book());
    openByKey();
    QTest::keyClicks(box(), "mueller");
    QCOMPARE(rows().size(), 2);
    // Deleted in the main window while the find window shows it.
    state().CurrentRecord = 2;
    // The answer is set up first, because the deletion asks its question within trigger().
    h->fixture.dialogs.answerYes();
    h->item("mnuDelete")->trigger();
    // Retries while events run, since the results may be refreshed only after the deletion has
    // returned.
    QTRY_COMPARE(rows(), QStringList{"Zoë Mueller | Name | Zoë Mueller"});
    QTest::keyClick(box(), Qt::Key_Return);
    // Zoë was contact 4 and moved up to 3 when Anna, contact 2, was deleted. A hit that kept its
    // old number would choose wrongly.
    QCOMPARE(state().CurrentRecord, std::int16_t(3));
}

void tst_findwindow::contactsAddedWithoutARebuildAreFound()
{
    h->showWithTable(book());
    openByKey();
    // What "Add another" does: appended, no rebuild yet.
    ProgramState &st = state();
    st.Records.push_back(makeRecord({"Ole Ørsted"}));
    // The count is kept apart from the list, so both must grow together. The sum is an int and is
    // cast back to the 16-bit type.
    st.RecordCount = std::int16_t(st.RecordCount + 1);
    QTest::keyClicks(box(), "orsted");
    QCOMPARE(rows(), QStringList{"Ole Ørsted | Name | Ole Ørsted"});
    // It has no row in the list yet: it becomes the current contact.
    QTest::keyClick(box(), Qt::Key_Return);
    // The book has four contacts, so the appended one is number 5.
    QCOMPARE(st.CurrentRecord, std::int16_t(5));
}

// QTEST_MAIN creates the QApplication that widgets need. The moc file is included after it because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_findwindow)
#include "tst_findwindow.moc"
