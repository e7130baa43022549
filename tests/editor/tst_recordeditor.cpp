// The record editor window, driven as a user would: opened through its two
// entry points, typed into, confirmed, cancelled.

#include "core/AddressFile.h"
#include "core/ContactRecord.h"
#include "core/ProgramState.h"
#include "tests/editor/EditorHarness.h"
#include "tests/support/TestSupport.h"
#include "widgets/TextGuard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextCursor>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// What LastModified becomes when an entry is confirmed and the test has not called setNow(): the
// fixture's clock has to start at this minute.
const QString Stamp = QStringLiteral("7/4/97 02:05 PM");

// Gives the tests "Canada" as a country that differs from "United States", which a fresh add
// window preselects.
const QByteArray CountryFile = "\"Canada\",1,\"CA\"\r\n"
                               "\"United States\",1,\"US\"\r\n"
                               "\"Zimbabwe\",263,\"zw\"\r\n";

// As a list of strings, a failed QCOMPARE reports the index of the first field that differs, which
// a comparison of whole records does not.
QStringList fieldsOf(const ContactRecord &r)
{
    QStringList out;
    for (Field f : AllFields)
        out << r.get(f);
    return out;
}

// The values follow the order of the record's fields, and most contain the name, so text from a
// wrong contact or a wrong field shows up. Remarks has a CR LF break, and the last value is the
// time stamp.
ContactRecord fullRecord(const QString &name)
{
    return makeRecord({name, name + " phone", name + "@example.org", name + " street", name + " city", "ST",
                       "12345", "Canada", name + " birth place", "1/2/1960", name + " job",
                       name + " remark one\r\n" + name + " remark two", "/pictures/" + name + ".bmp",
                       "/sounds/" + name + ".wav", "3/4/96 10:11 AM"});
}

// The boxes and the field each one shows, in the order of the record.
const QList<QPair<const char *, Field>> &boxFields()
{
    // Fourteen of the fifteen fields. LastModified is absent because it appears in the label
    // "Label8", which cannot be typed into.
    static const QList<QPair<const char *, Field>> list = {
        {"Text1", Field::Name},        {"Text2", Field::Phone},        {"Text3", Field::Email},
        {"Text4", Field::Address},     {"Text11", Field::City},        {"Text12", Field::State},
        {"Text13", Field::Zip},        {"Combo1", Field::Country},     {"Text5", Field::BirthPlace},
        {"Text6", Field::BirthDate},   {"Text7", Field::Occupation},   {"Text9", Field::Remarks},
        {"Text8", Field::PicturePath}, {"Text10", Field::SoundPath},
    };
    return list;
}

// The text a box shows, whatever its kind (Remarks with LF line breaks).
QString shown(const char *name)
{
    // Relies on control() giving null when the named widget is of another kind, so each test falls
    // through to the next.
    if (auto *combo = control<QComboBox>(name))
        return combo->currentText();
    if (auto *plain = control<QPlainTextEdit>(name))
        return plain->toPlainText();
    return box(name)->text();
}

// Counts the byte that opens each record in the file. This is right as long as no field contains
// the character 0xBB, and none of the contacts written here does.
int recordsInFile(const QByteArray &bytes) { return int(bytes.count(char(0xBB))); }

// Types into a box one character at a time, as a keyboard or an input
// method delivers them (a character beyond 16 bits comes as one event);
// "\n" presses Return.
void typeInto(QWidget *w, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            QTest::keyClick(w, Qt::Key_Return);
        } else if (c.unicode() < 0x80) {
            QTest::keyClicks(w, QString(c));
        } else {
            // A character beyond 16 bits takes two QChars. In "a😀b", i = 1 finds a high surrogate
            // and sends two units; i then moves to 2 and the loop steps to 3, the "b".
            const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            // Such characters have no key code of their own; the box takes them from the event's
            // text.
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
            i += length - 1;
        }
    }
}

// Gives the index of the page that contains `w`, or -1 for widgets outside the pages, such as the
// buttons below the tabs.
int tabOf(QWidget *w)
{
    for (int i = 0; i < tabs()->count(); ++i) {
        if (tabs()->widget(i)->isAncestorOf(w))
            return i;
    }
    return -1;
}

// Makes `w` the focus widget the way a click would, on its own tab.
void focusOn(QWidget *w)
{
    // The tab is switched first, since a widget on a hidden page would not get the focus. `w` must
    // therefore lie on one of the tabs.
    tabs()->setCurrentIndex(tabOf(w));
    w->setFocus(Qt::MouseFocusReason);
}

} // namespace

// Needed so that a test table can have a column of contacts, as in addWithNothingTyped_data().
Q_DECLARE_METATYPE(oskelo::ContactRecord)

class tst_recordeditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void controlsCarryTheirNames_data();
    void controlsCarryTheirNames();
    void windowIsAFixedCentredDialog();

    void addWithNothingTyped_data();
    void addWithNothingTyped();
    void addAnotherThreeTimesThenAdd();
    void closingDiscardsTheWindow_data();
    void closingDiscardsTheWindow();
    void escAndEnterPressNoButton();
    void failedWriteStillRefreshesAndCloses();
    void fullBookAddsNothing_data();
    void fullBookAddsNothing();

    void changeModeFillsAndOverwrites();
    void remarksSurviveAnEdit_data();
    void remarksSurviveAnEdit();
    void addOnAnOpenChangeWindowKeepsIt();
    void editOnAnOpenAddWindowTurnsIt();
    void changeStaysOnItsEntry_data();
    void changeStaysOnItsEntry();
    void changeWithNoCurrentContact_data();
    void changeWithNoCurrentContact();

    void enterMovesOn_data();
    void enterMovesOn();
    void enterInRemarksAndSoundIsLeftAlone();
    void focusSelectsWholeText_data();
    void focusSelectsWholeText();
    void focusBackFromAnotherWindowKeepsTheCursor();

    void refusesWhatTheFileCannotHold_data();
    void refusesWhatTheFileCannotHold();
    void refusesAPasteWhole_data();
    void refusesAPasteWhole();

private:
    ProgramFixture *fx = nullptr;
    RecordingList *list = nullptr;
    QString book;
};

// The path of the book is fixed before the list is made, because the list needs it to note whether
// the file existed at each refresh. The book itself is not written here, so tests can tell from
// its existence whether anything was saved.
void tst_recordeditor::init()
{
    fx = new ProgramFixture;
    fx->writeFile("codes.txt", CountryFile);
    book = fx->path("book.adr");
    state().CurrentFilePath = book;
    list = new RecordingList(book);
    // The last notice is not tied to a window, so one left by an earlier row could otherwise pass
    // for a result of this one.
    clearRefusalNotice();
}

// Takes things down in the reverse order of init(): the editor, then the list it refreshes, then
// the fixture beneath both.
void tst_recordeditor::cleanup()
{
    closeEditorForGood();
    delete list;
    list = nullptr;
    delete fx;
    fx = nullptr;
}

void tst_recordeditor::controlsCarryTheirNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("tab"); // -1: below the tabs

    QTest::newRow("Command1") << "Command1" << "Add" << -1;
    QTest::newRow("Command2") << "Command2" << "Cancel" << -1;
    QTest::newRow("Command5") << "Command5" << "Add another" << -1;
    QTest::newRow("Command6") << "Command6" << "Verify" << 0;
    QTest::newRow("Command7") << "Command7" << "Info" << 0;
    QTest::newRow("Command4") << "Command4" << "Picture" << 2;
    QTest::newRow("Command3") << "Command3" << "Sound" << 2;
    // Each entry holds a box, its label, the label's caption and their tab. It yields two rows, so
    // a box and its label are both checked to be on the same tab.
    const QList<std::tuple<const char *, const char *, const char *, int>> boxes = {
        {"Text1", "lblName", "Name", 0},           {"Text2", "lblPhone", "Phone", 0},
        {"Text3", "lblEmail", "Email", 0},         {"Text4", "lblAddress", "Address", 0},
        {"Text11", "lblCity", "City", 0},          {"Text12", "lblSt", "St", 0},
        {"Text13", "lblZip", "Zip", 0},            {"Combo1", "lblCountry", "Country", 0},
        {"Text5", "lblBirthPlace", "Birth place", 1}, {"Text6", "lblBirthDate", "Birthdate", 1},
        {"Text7", "lblOccupation", "Occupation", 1}, {"Text9", "lblRemarks", "Remarks", 1},
    };
    for (const auto &[boxName, labelName, caption, tab] : boxes) {
        QTest::addRow("%s", boxName) << QString::fromLatin1(boxName) << QString() << tab;
        QTest::addRow("%s", labelName) << QString::fromLatin1(labelName) << QString::fromLatin1(caption) << tab;
    }
    QTest::newRow("Text8") << "Text8" << QString() << 2;
    QTest::newRow("Text10") << "Text10" << QString() << 2;
    QTest::newRow("Image1") << "Image1" << QString() << 2;
    QTest::newRow("Image2") << "Image2" << QString() << 2;
    QTest::newRow("Label8") << "Label8" << QString() << 2;
}

void tst_recordeditor::controlsCarryTheirNames()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, tab);
    OpenEditorForAdd();
    QWidget *w = control<QWidget>(qPrintable(name));
    QVERIFY2(w, qPrintable(name));
    // Captions are compared for buttons and for labels with an expected text. Rows with an empty
    // caption, such as "Image1" and "Label8", check just the widget's presence and its tab.
    if (auto *b = qobject_cast<QPushButton *>(w))
        QCOMPARE(b->text(), caption);
    else if (auto *l = qobject_cast<QLabel *>(w); l && !caption.isEmpty())
        QCOMPARE(l->text(), caption);
    QCOMPARE(tabOf(w), tab);
}

void tst_recordeditor::windowIsAFixedCentredDialog()
{
    QVERIFY(openForAdd());
    QWidget *w = editor();
    QCOMPARE(w->objectName(), "frmEdit");
    QCOMPARE(w->windowTitle(), "Record");
    // Equal minimum and maximum sizes are what makes the window impossible to resize.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!w->isModal());
    // Centring is measured on the whole screen, not on the area left by panels, and with the
    // window frame included. The halves are rounded down: a frame 501 wide on a screen 1920 wide
    // starts at 1419 / 2 = 709.
    const QRect screen = w->screen()->geometry();
    const QRect frame = w->frameGeometry();
    QCOMPARE(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
    QCOMPARE(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);
    QCOMPARE(tabs()->count(), 3);
    QCOMPARE(tabs()->tabText(0), "Basic info");
    QCOMPARE(tabs()->tabText(1), "History");
    QCOMPARE(tabs()->tabText(2), "Miscellaneous");
    // Nothing is cut off: every box has at least the room it asks for, and
    // every button's caption fits.
    for (QLineEdit *child : w->findChildren<QLineEdit *>())
        QVERIFY2(child->width() >= child->minimumSizeHint().width(), qPrintable(child->objectName()));
    for (QPushButton *child : w->findChildren<QPushButton *>()) {
        // Eight pixels beyond the caption's own width leave a little room at its sides.
        QVERIFY2(child->width() >= child->fontMetrics().horizontalAdvance(child->text()) + 8,
                 qPrintable(child->objectName()));
    }
}

void tst_recordeditor::addWithNothingTyped_data()
{
    QTest::addColumn<QList<ContactRecord>>("before");
    QTest::addColumn<bool>("spareSlot"); // a start without a start-up file leaves one spare slot

    QTest::newRow("empty book after a start without a start-up file") << QList<ContactRecord>{} << true;
    QTest::newRow("book of two") << QList<ContactRecord>{makeRecord({"Ann"}), makeRecord({"Bob"})} << false;
}

void tst_recordeditor::addWithNothingTyped()
{
    QFETCH(QList<ContactRecord>, before);
    QFETCH(bool, spareSlot);
    setTable(before);
    // The table normally has one slot more than there are contacts, as slot 0 holds none. Two
    // slots with a count of 0 leave slot 1 spare; Add must use it, giving a size of 2, instead of
    // growing the table to 3.
    if (spareSlot)
        state().Records.resize(2);
    // Points at the last existing contact, so the later check shows that Add moves the current
    // record on to the new row.
    state().CurrentRecord = std::int16_t(before.size());

    QVERIFY(openForAdd());
    QCOMPARE(button("Command1")->text(), "Add");
    QVERIFY(button("Command5")->isVisible());
    QCOMPARE(countryBox()->currentText(), "United States");
    QCOMPARE(tabs()->currentIndex(), 0);
    QCOMPARE(focused(), box("Text1"));
    QCOMPARE(control<QLabel>("Label8")->text(), QString());

    QTest::mouseClick(button("Command1"), Qt::LeftButton);

    const int row = int(before.size()) + 1;
    QCOMPARE(int(state().RecordCount), row);
    QCOMPARE(state().Records.size(), std::size_t(row + 1));
    QCOMPARE(int(state().CurrentRecord), row);
    // An untouched window still stores two values: the preselected country and the time stamp.
    QStringList expected(FieldCount, QString());
    expected[int(Field::Country)] = "United States";
    expected[int(Field::LastModified)] = Stamp;
    QCOMPARE(fieldsOf(state().Records[std::size_t(row)]), expected);
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(state().Records[std::size_t(i + 1)], before.at(i));

    // A record is 0xBB, then fifteen fields each closed by 0xA4, then 0xB6. Seven empty fields
    // precede the country, whose own end follows it; six empty ones come before the stamp. That
    // makes 7 + 1 + 6 + 1 ends.
    QByteArray newRecord = bytesOf({0xBB}) + QByteArray(7, char(0xA4)) + "United States" + bytesOf({0xA4}) +
                           QByteArray(6, char(0xA4)) + Stamp.toLatin1() + bytesOf({0xA4, 0xB6});
    const QByteArray written = fx->readFile("book.adr");
    QVERIFY(written.endsWith(newRecord));
    QCOMPARE(recordsInFile(written), row);
    QCOMPARE(list->refreshes, 1);
    // The file must be there when the list refreshes, so the write has to come before the refresh.
    QCOMPARE(list->fileExistedAtRefresh, QList<bool>{true});
    QCOMPARE(list->scrolledTo, QList<int>{row});
    QCOMPARE(editor(), nullptr);
    QCOMPARE(fx->dialogs.messages(), QStringList());
}

// "Add another" only appends to the table in memory: no file, no refresh, no move of the current
// record. The final Add then writes all four entries, refreshes once and scrolls to row 4.
void tst_recordeditor::addAnotherThreeTimesThenAdd()
{
    QVERIFY(openForAdd());
    const QStringList names = {"A", "B", "C"};
    for (const QString &name : names) {
        QTest::keyClicks(box("Text1"), name);
        // Done in the first round alone, so entries B and C prove that nothing from A was carried
        // over into them.
        if (name == "A") {
            // Every box filled, to see them all emptied.
            for (const auto &[boxName, field] : boxFields()) {
                if (field == Field::Name)
                    continue;
                if (auto *combo = control<QComboBox>(boxName))
                    combo->setEditText("Canada");
                else if (auto *plain = control<QPlainTextEdit>(boxName))
                    plain->setPlainText("one\ntwo");
                else
                    box(boxName)->setText(QString::fromLatin1(boxName));
            }
        }
        // Pressed from another tab, the next entry still starts on the first.
        tabs()->setCurrentIndex(2);
        QTest::mouseClick(button("Command5"), Qt::LeftButton);

        QVERIFY(editor());
        for (const auto &[boxName, field] : boxFields())
            QVERIFY2(shown(boxName).isEmpty(), boxName);
        QCOMPARE(countryBox()->currentText(), QString());
        QCOMPARE(tabs()->currentIndex(), 0);
        QCOMPARE(focused(), box("Text1"));
        QCOMPARE(button("Command1")->text(), "Add");
        // Checked in each round, because a save after any of the three would leave the file
        // behind.
        QVERIFY(!QFile::exists(book));
        QCOMPARE(list->refreshes, 0);
        QCOMPARE(int(state().CurrentRecord), 0);
    }
    QCOMPARE(tableNames(), names);
    QCOMPARE(state().Records[1].Country(), "Canada");
    // The box breaks lines with LF; the stored Remarks use CR LF.
    QCOMPARE(state().Records[1].Remarks(), "one\r\ntwo");
    // Each plain box was filled with its own name, so a stored value tells which box it came from.
    QCOMPARE(state().Records[1].SoundPath(), "Text10");

    QTest::keyClicks(box("Text1"), "D");
    QTest::mouseClick(button("Command1"), Qt::LeftButton);

    QCOMPARE(tableNames(), (QStringList{"A", "B", "C", "D"}));
    QStringList countries;
    for (int i = 1; i <= 4; ++i)
        countries << state().Records[std::size_t(i)].Country();
    // The box is emptied by "Add another", not set back to "United States".
    QCOMPARE(countries, (QStringList{"Canada", "", "", ""}));
    QCOMPARE(int(state().CurrentRecord), 4);
    QCOMPARE(recordsInFile(fx->readFile("book.adr")), 4);
    QCOMPARE(list->refreshes, 1);
    QCOMPARE(list->scrolledTo, QList<int>{4});
    QCOMPARE(editor(), nullptr);
}

void tst_recordeditor::closingDiscardsTheWindow_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

// Both ways of closing must drop the window without touching Ann or the file. The "Kept" entry
// stays in the table because "Add another" had already stored it before the window turned to
// change mode.
void tst_recordeditor::closingDiscardsTheWindow()
{
    QFETCH(bool, closeBox);
    setTable({fullRecord("Ann")});
    state().CurrentRecord = 1;

    // An entry appended by "Add another" stays in memory, unsaved, unlisted.
    QVERIFY(openForAdd());
    QTest::keyClicks(box("Text1"), "Kept");
    QTest::mouseClick(button("Command5"), Qt::LeftButton);
    // Then a change-mode window on another tab, closed without confirming.
    QVERIFY(openForChange());
    tabs()->setCurrentIndex(2);
    // A QPointer turns null when its object is destroyed, which shows that the window is really
    // gone and not just hidden.
    QPointer<QWidget> window = editor();
    if (closeBox)
        window->close();
    else
        QTest::mouseClick(button("Command2"), Qt::LeftButton);
    // The editor counts as closed at once, but the widget is deleted later; pending deletions have
    // to be run before the pointer is checked.
    QCOMPARE(editor(), nullptr);
    runDeferredDeletes();
    QVERIFY(window.isNull());

    QCOMPARE(tableNames(), (QStringList{"Ann", "Kept"}));
    QCOMPARE(state().Records[1], fullRecord("Ann"));
    QVERIFY(!QFile::exists(book));
    QCOMPARE(list->refreshes, 0);

    // The next opening loads a fresh window in add mode.
    QVERIFY(openForAdd());
    QCOMPARE(button("Command1")->text(), "Add");
    QVERIFY(button("Command5")->isVisible());
    QCOMPARE(tabs()->currentIndex(), 0);
    for (const auto &[boxName, field] : boxFields()) {
        // Country is left out because a fresh add window preselects it, as checked after the loop.
        if (field != Field::Country)
            QVERIFY2(shown(boxName).isEmpty(), boxName);
    }
    QCOMPARE(countryBox()->currentText(), "United States");
    QCOMPARE(control<QLabel>("Label8")->text(), QString());
    QVERIFY(control<QLabel>("Image1")->pixmap().isNull());
}

// Escape must not cancel and Enter must not confirm, not even when sent to the Add button itself.
// The open window, the kept text and the count of 0 rule out both.
void tst_recordeditor::escAndEnterPressNoButton()
{
    QVERIFY(openForAdd());
    QTest::keyClicks(box("Text1"), "typed");
    QTest::keyClick(box("Text1"), Qt::Key_Escape);
    QTest::keyClick(editor(), Qt::Key_Escape);
    focusOn(box("Text10"));
    QTest::keyClick(box("Text10"), Qt::Key_Return);
    QTest::keyClick(button("Command1"), Qt::Key_Return);
    QVERIFY(editor());
    QCOMPARE(box("Text1")->text(), "typed");
    QCOMPARE(int(state().RecordCount), 0);
}

void tst_recordeditor::failedWriteStillRefreshesAndCloses()
{
    // The folder does not exist, so the file cannot be created. The contact must still be in the
    // table and the list must still be refreshed.
    state().CurrentFilePath = fx->path("no such folder/book.adr");
    QVERIFY(openForAdd());
    QTest::keyClicks(box("Text1"), "Ann");
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    // WriteAddressFile reports its own failure; the confirm goes on.
    QCOMPARE(fx->dialogs.messages().size(), 1);
    QCOMPARE(tableNames(), QStringList{"Ann"});
    QCOMPARE(list->refreshes, 1);
    QCOMPARE(list->scrolledTo, QList<int>{1});
    QCOMPARE(editor(), nullptr);
}

void tst_recordeditor::fullBookAddsNothing_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::newRow("Add") << "Command1";
    QTest::newRow("Add another") << "Command5";
}

// With the book at its limit, both buttons have to refuse before changing anything: one message
// naming the limit, the same table and current record, no file, and the window still open with the
// typed text.
void tst_recordeditor::fullBookAddsNothing()
{
    QFETCH(QString, buttonName);
    // One slot more than the limit, because slot 0 holds no contact. The current record is a
    // 16-bit number, so 32767 is the last row it can point at.
    state().Records.resize(std::size_t(MaxRecordCount) + 1);
    state().RecordCount = MaxRecordCount;
    state().CurrentRecord = 5;

    QVERIFY(openForAdd());
    QTest::keyClicks(box("Text1"), "One too many");
    QTest::mouseClick(button(qPrintable(buttonName)), Qt::LeftButton);

    QCOMPARE(fx->dialogs.messages().size(), 1);
    QVERIFY2(fx->dialogs.messages().at(0).contains("32767"), qPrintable(fx->dialogs.messages().at(0)));
    QCOMPARE(state().RecordCount, MaxRecordCount);
    QCOMPARE(state().Records.size(), std::size_t(MaxRecordCount) + 1);
    QCOMPARE(int(state().CurrentRecord), 5);
    QVERIFY(editor());
    QCOMPARE(box("Text1")->text(), "One too many");
    QVERIFY(!QFile::exists(book));
    QCOMPARE(list->refreshes, 0);
}

// Changes the middle of three contacts, so that a write to the row before or after it would be
// noticed. The name and the stamp are the only fields that may differ afterwards.
void tst_recordeditor::changeModeFillsAndOverwrites()
{
    const QList<ContactRecord> before = {fullRecord("Ann"), fullRecord("Bob"), fullRecord("Cy")};
    setTable(before);
    state().CurrentRecord = 2;

    QVERIFY(openForChange());
    QCOMPARE(button("Command1")->text(), "Change");
    QVERIFY(button("Command5")->isHidden());
    QCOMPARE(control<QLabel>("Label8")->text(), "3/4/96 10:11 AM");
    for (const auto &[boxName, field] : boxFields()) {
        const QString stored = before.at(1).get(field);
        // The box shows LF where the record has CR LF. The replacement works on a copy, as
        // replace() alters the string it is called on.
        QCOMPARE(shown(boxName), field == Field::Remarks ? QString(stored).replace("\r\n", "\n") : stored);
    }
    QCOMPARE(focused(), box("Text1"));
    // The whole name is selected on opening, which is why the typing below replaces "Bob" instead
    // of adding to it.
    QCOMPARE(box("Text1")->selectedText(), "Bob");

    // Moves the clock so that the new stamp differs from the stored one. It also covers a morning
    // hour below ten, which is written with a leading zero: 09:07 AM.
    fx->setNow(QDateTime(QDate(2024, 12, 31), QTime(9, 7)));
    QTest::keyClicks(box("Text1"), "Robert");
    QTest::mouseClick(button("Command1"), Qt::LeftButton);

    ContactRecord expected = before.at(1);
    expected.setName(u"Robert");
    expected.setLastModified(u"12/31/24 09:07 AM");
    QCOMPARE(fieldsOf(state().Records[2]), fieldsOf(expected));
    QCOMPARE(state().Records[1], before.at(0));
    QCOMPARE(state().Records[3], before.at(2));
    QCOMPARE(int(state().RecordCount), 3);
    QCOMPARE(int(state().CurrentRecord), 2);
    QCOMPARE(recordsInFile(fx->readFile("book.adr")), 3);
    QCOMPARE(list->refreshes, 1);
    QCOMPARE(list->scrolledTo, QList<int>{2});
    QCOMPARE(editor(), nullptr);
}

// The box turns all line breaks into LF, so reading it back blindly would change lone LF and CR
// breaks. Rows without typing demand the stored text back exactly; in the others, what was there
// keeps its form and a typed Return becomes CR LF.
void tst_recordeditor::remarksSurviveAnEdit_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typedAtEnd"); // "\n" presses Return
    QTest::addColumn<QString>("expected");

    const QString lines = "first\r\nsecond\r\n\r\nfourth";
    QTest::newRow("CR LF lines, left alone") << lines << QString() << lines;
    QTest::newRow("CR LF lines, a line typed at the end") << lines << "!\nfifth" << lines + "!\r\nfifth";
    QTest::newRow("ending in a line break, left alone") << "a\r\n" << QString() << "a\r\n";
    QTest::newRow("ending in a line break, typed after") << "a\r\n" << "b" << "a\r\nb";
    QTest::newRow("a lone LF, left alone") << "a\nb" << QString() << "a\nb";
    QTest::newRow("a lone CR, left alone") << "a\rb" << QString() << "a\rb";
    // QPlainTextEdit::toPlainText() returns a no-break space as an ordinary one, so Remarks saved
    // straight from it would lose the character, even when the user types elsewhere in the text.
    QTest::newRow("a no-break space, left alone") << QString::fromUtf8("a\u00a0b") << QString()
                                                  << QString::fromUtf8("a\u00a0b");
    QTest::newRow("a no-break space, typed after") << QString::fromUtf8("a\u00a0b\r\nc") << "d"
                                                   << QString::fromUtf8("a\u00a0b\r\ncd");
    QTest::newRow("a tab, typed after") << "a\tb" << "c" << "a\tbc";
}

void tst_recordeditor::remarksSurviveAnEdit()
{
    QFETCH(QString, stored);
    QFETCH(QString, typedAtEnd);
    QFETCH(QString, expected);
    ContactRecord r = fullRecord("Ann");
    r.setRemarks(stored);
    setTable({r});
    state().CurrentRecord = 1;

    QVERIFY(openForChange());
    if (!typedAtEnd.isEmpty()) {
        focusOn(remarksBox());
        QTextCursor cursor = remarksBox()->textCursor();
        // Moving the cursor to the end also drops any selection, so the typed text is added and
        // does not replace what is there.
        cursor.movePosition(QTextCursor::End);
        remarksBox()->setTextCursor(cursor);
        typeInto(remarksBox(), typedAtEnd);
    }
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    QCOMPARE(state().Records[1].Remarks(), expected);
    // Only the stamp and the Remarks may differ from what was stored.
    ContactRecord after = state().Records[1];
    // The Remarks and the stamp are set back to their old values, so that one comparison covers
    // all the other fields.
    after.setRemarks(r.Remarks());
    after.setLastModified(r.LastModified());
    QCOMPARE(fieldsOf(after), fieldsOf(r));
}

// Asking to add while a contact is being changed must not discard that edit. The same window
// returns in change mode with the typed phone number, only moved back to the first tab and the
// Name box, and its button still overwrites contact 1.
void tst_recordeditor::addOnAnOpenChangeWindowKeepsIt()
{
    setTable({fullRecord("Ann"), fullRecord("Bob")});
    state().CurrentRecord = 1;
    QVERIFY(openForChange());
    QPointer<QWidget> window = editor();
    focusOn(box("Text2"));
    box("Text2")->selectAll();
    QTest::keyClicks(box("Text2"), "999");
    // Leaves the first tab, so that the return to it can be seen.
    tabs()->setCurrentIndex(1);

    QVERIFY(openForAdd());
    QCOMPARE(editor(), window.data());
    QCOMPARE(button("Command1")->text(), "Change");
    QVERIFY(button("Command5")->isHidden());
    QCOMPARE(box("Text1")->text(), "Ann");
    QCOMPARE(box("Text2")->text(), "999");
    QCOMPARE(tabs()->currentIndex(), 0);
    QCOMPARE(focused(), box("Text1"));

    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    QCOMPARE(int(state().RecordCount), 2);
    QCOMPARE(state().Records[1].Phone(), "999");
    QCOMPARE(state().Records[2], fullRecord("Bob"));
}

// The opposite case: asking to change while an add window is open reuses that window, but replaces
// the typed text with the current contact's fields.
void tst_recordeditor::editOnAnOpenAddWindowTurnsIt()
{
    setTable({fullRecord("Ann"), fullRecord("Bob")});
    state().CurrentRecord = 2;
    QVERIFY(openForAdd());
    QPointer<QWidget> window = editor();
    QTest::keyClicks(box("Text1"), "typed");
    QTest::keyClicks(box("Text2"), "typed too");

    QVERIFY(openForChange());
    QCOMPARE(editor(), window.data());
    QCOMPARE(button("Command1")->text(), "Change");
    QVERIFY(button("Command5")->isHidden());
    for (const auto &[boxName, field] : boxFields()) {
        const QString stored = state().Records[2].get(field);
        QCOMPARE(shown(boxName), field == Field::Remarks ? QString(stored).replace("\r\n", "\n") : stored);
    }
    QCOMPARE(control<QLabel>("Label8")->text(), "3/4/96 10:11 AM");
}

namespace {
// What happens to the table between opening the editor for a contact and confirming the change.
enum class Meanwhile { ClickOnAnotherRow, Sort, DeleteAnEarlierEntry, DeleteTheEntry, OpenAnotherFile, New };
}
// Lets the enum be used as a column type in the test table below.
Q_DECLARE_METATYPE(Meanwhile)

void tst_recordeditor::changeStaysOnItsEntry_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<QStringList>("namesAfter");
    QTest::addColumn<int>("changedRow"); // 0: refused

    // The current record moves to row 3, yet the change belongs in row 2, where the editor was
    // opened.
    QTest::newRow("a click on another row") << Meanwhile::ClickOnAnotherRow << QStringList{"Ann", "Bob2", "Cy"} << 2;
    // Bob and Cy swap places, so the change has to follow Bob to row 3 instead of going to his old
    // row 2.
    QTest::newRow("a sort that moves it") << Meanwhile::Sort << QStringList{"Ann", "Cy", "Bob2"} << 3;
    // With Ann gone, Bob moves up from row 2 to row 1, and the change must go there.
    QTest::newRow("an earlier entry deleted") << Meanwhile::DeleteAnEarlierEntry << QStringList{"Bob2", "Cy"} << 1;
    QTest::newRow("the entry deleted") << Meanwhile::DeleteTheEntry << QStringList{"Ann", "Cy"} << 0;
    QTest::newRow("another file opened") << Meanwhile::OpenAnotherFile << QStringList{"Ann", "Bob", "Cy"} << 0;
    QTest::newRow("a new book") << Meanwhile::New << QStringList{} << 0;
}

// An open editor must hold on to the contact itself, not to its row or to the current record. If
// that contact is gone, the change is refused and nothing is altered, even when an equal contact
// is in the table.
void tst_recordeditor::changeStaysOnItsEntry()
{
    QFETCH(Meanwhile, meanwhile);
    QFETCH(QStringList, namesAfter);
    QFETCH(int, changedRow);
    setTable({fullRecord("Ann"), fullRecord("Bob"), fullRecord("Cy")});
    state().CurrentRecord = 2;
    QVERIFY(openForChange());
    box("Text1")->setText("Bob2");

    // What the main window may do while the editor is open.
    ProgramState &st = state();
    switch (meanwhile) {
    case Meanwhile::ClickOnAnotherRow:
        st.CurrentRecord = 3;
        break;
    case Meanwhile::Sort:
        // Whole records move; a click then lands on row 1.
        std::swap(st.Records[2], st.Records[3]);
        st.CurrentRecord = 1;
        break;
    case Meanwhile::DeleteAnEarlierEntry:
    case Meanwhile::DeleteTheEntry:
        // Slot 0 holds no contact, so begin() + 2 is Bob and begin() + 1 is Ann.
        st.Records.erase(st.Records.begin() + (meanwhile == Meanwhile::DeleteTheEntry ? 2 : 1));
        st.RecordCount = 2;
        // After either deletion row 2 is Cy, so a change written to the current record, or to
        // Bob's old row, would overwrite the wrong contact.
        st.CurrentRecord = 2;
        break;
    case Meanwhile::OpenAnotherFile:
        // The same contacts read again are other entries.
        setTable({fullRecord("Ann"), fullRecord("Bob"), fullRecord("Cy")});
        st.CurrentRecord = 3;
        break;
    case Meanwhile::New:
        setTable({});
        break;
    }
    // Taken after the table was altered, like the copies below, so they show what the click on
    // Change does and not what happened before it.
    const int currentBefore = st.CurrentRecord;
    QList<ContactRecord> untouched;
    for (int i = 1; i <= st.RecordCount; ++i)
        untouched << st.Records[std::size_t(i)];

    QTest::mouseClick(button("Command1"), Qt::LeftButton);

    QCOMPARE(tableNames(), namesAfter);
    // Changing an entry does not select it. After the sort, the list scrolls to row 3 while the
    // current record stays 1.
    QCOMPARE(int(st.CurrentRecord), currentBefore);
    for (int i = 1; i <= st.RecordCount; ++i) {
        if (i != changedRow)
            QCOMPARE(st.Records[std::size_t(i)], untouched.at(i - 1));
    }
    if (changedRow) {
        QCOMPARE(st.Records[std::size_t(changedRow)].Phone(), "Bob phone");
        QCOMPARE(st.Records[std::size_t(changedRow)].LastModified(), Stamp);
        QCOMPARE(list->scrolledTo, QList<int>{changedRow});
        QCOMPARE(editor(), nullptr);
        QCOMPARE(fx->dialogs.messages(), QStringList());
    } else {
        // A refusal leaves the window open with its text, so the user loses nothing typed; nothing
        // is written or refreshed.
        QCOMPARE(fx->dialogs.messages().size(), 1);
        QVERIFY2(fx->dialogs.messages().at(0).contains("no longer in the address book"),
                 qPrintable(fx->dialogs.messages().at(0)));
        QVERIFY(editor());
        QCOMPARE(box("Text1")->text(), "Bob2");
        QCOMPARE(box("Text2")->text(), "Bob phone");
        QVERIFY(!QFile::exists(book));
        QCOMPARE(list->refreshes, 0);
    }
}

void tst_recordeditor::changeWithNoCurrentContact_data()
{
    QTest::addColumn<int>("current");
    QTest::newRow("none") << 0;
    QTest::newRow("past the end, as after New") << 7;
}

// With no valid row to show, the window opens in change mode with an empty name and the default
// country. Confirming must then refuse, and must not add "Nobody" or overwrite Ann.
void tst_recordeditor::changeWithNoCurrentContact()
{
    QFETCH(int, current);
    setTable({fullRecord("Ann")});
    state().CurrentRecord = std::int16_t(current);
    QVERIFY(openForChange());
    QCOMPARE(button("Command1")->text(), "Change");
    QCOMPARE(box("Text1")->text(), QString());
    QCOMPARE(countryBox()->currentText(), "United States");
    QTest::keyClicks(box("Text1"), "Nobody");
    QTest::mouseClick(button("Command1"), Qt::LeftButton);

    QCOMPARE(fx->dialogs.messages().size(), 1);
    QCOMPARE(tableNames(), QStringList{"Ann"});
    QCOMPARE(state().Records[1], fullRecord("Ann"));
    QVERIFY(editor());
    QCOMPARE(box("Text1")->text(), "Nobody");
    QVERIFY(!QFile::exists(book));
}

void tst_recordeditor::enterMovesOn_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("tabAfter");

    // Enter follows the boxes in this order. From the country it crosses to the second tab.
    // Remarks and the sound path start no pair, because Enter does not move on from them.
    const QList<std::tuple<const char *, const char *, int>> chain = {
        {"Text1", "Text2", 0},   {"Text2", "Text3", 0},   {"Text3", "Text4", 0},  {"Text4", "Text11", 0},
        {"Text11", "Text12", 0}, {"Text12", "Text13", 0}, {"Text13", "Combo1", 0}, {"Combo1", "Text5", 1},
        {"Text5", "Text6", 1},   {"Text6", "Text7", 1},   {"Text7", "Text9", 1},  {"Text8", "Text10", 2},
    };
    for (const auto &[from, to, tab] : chain)
        QTest::addRow("%s to %s", from, to) << QString::fromLatin1(from) << QString::fromLatin1(to) << tab;
}

void tst_recordeditor::enterMovesOn()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, tabAfter);
    // Both Enter keys, the main one and the keypad's.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QVERIFY(openForAdd());
        QWidget *source = control<QWidget>(qPrintable(from));
        QWidget *target = control<QWidget>(qPrintable(to));
        focusOn(source);
        QCOMPARE(focused(), source);
        QTest::keyClicks(source, "xy");
        // Read back from the box rather than assumed to be "xy", because the country box already
        // holds a text when the typing starts.
        const QString before = shown(qPrintable(from));
        QTest::keyClick(source, key);
        QCOMPARE(focused(), target);
        QCOMPARE(tabs()->currentIndex(), tabAfter);
        QCOMPARE(shown(qPrintable(from)), before);
        QCOMPARE(int(state().RecordCount), 0);
        // The second key must start from a fresh window, not from one with "xy" already typed and
        // another tab showing.
        closeEditorForGood();
    }
}

// In Remarks, Enter is a line break. The sound path has no box after it, so the focus and the text
// stay as they are.
void tst_recordeditor::enterInRemarksAndSoundIsLeftAlone()
{
    QVERIFY(openForAdd());
    focusOn(remarksBox());
    typeInto(remarksBox(), "ab\nc");
    QCOMPARE(remarksBox()->toPlainText(), "ab\nc");
    QCOMPARE(focused(), remarksBox());

    focusOn(box("Text10"));
    QTest::keyClicks(box("Text10"), "x.wav");
    QTest::keyClick(box("Text10"), Qt::Key_Return);
    QCOMPARE(focused(), box("Text10"));
    QCOMPARE(box("Text10")->text(), "x.wav");
}

void tst_recordeditor::focusSelectsWholeText_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("into");

    QTest::newRow("Tab into Phone") << "Text1" << int(Qt::Key_Tab) << "Text2";
    // Qt reports Shift+Tab as Key_Backtab; the test adds the Shift modifier for that key.
    QTest::newRow("Shift+Tab back into Name") << "Text2" << int(Qt::Key_Backtab) << "Text1";
    QTest::newRow("Enter into Phone") << "Text1" << int(Qt::Key_Return) << "Text2";
    QTest::newRow("Enter into St") << "Text11" << int(Qt::Key_Return) << "Text12";
    QTest::newRow("Enter from the country into Birth place") << "Combo1" << int(Qt::Key_Return) << "Text5";
    QTest::newRow("Enter into Remarks") << "Text7" << int(Qt::Key_Return) << "Text9";
    QTest::newRow("Tab into Remarks") << "Text7" << int(Qt::Key_Tab) << "Text9";
    // The target here is a button, so this row checks only where the focus goes and that no tab
    // character was typed into Remarks.
    QTest::newRow("Tab out of Remarks") << "Text9" << int(Qt::Key_Tab) << "Command5";
    QTest::newRow("Enter into the sound path") << "Text8" << int(Qt::Key_Return) << "Text10";
}

void tst_recordeditor::focusSelectsWholeText()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, into);
    QVERIFY(openForAdd());
    for (const auto &[boxName, field] : boxFields()) {
        // Null for the country box and for Remarks, which are not single-line boxes; the loop
        // passes over them, and Remarks gets its own text below.
        if (auto *line = box(boxName))
            line->setText(QString::fromLatin1(boxName) + " text");
    }
    remarksBox()->setPlainText("line one\nline two");
    QWidget *source = control<QWidget>(qPrintable(from));
    focusOn(source);
    QTest::keyClick(source, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);

    QWidget *target = control<QWidget>(qPrintable(into));
    QCOMPARE(focused(), target);
    if (auto *line = qobject_cast<QLineEdit *>(target)) {
        QCOMPARE(line->selectedText(), line->text());
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) {
        const QTextCursor c = plain->textCursor();
        QCOMPARE(c.selectionStart(), 0);
        // A selection from 0 to the text's length, here 8 + 1 + 8 = 17, covers both lines.
        QCOMPARE(c.selectionEnd(), plain->toPlainText().size());
    }
    if (qobject_cast<QPlainTextEdit *>(source))
        QCOMPARE(remarksBox()->toPlainText(), "line one\nline two"); // Tab was not typed into it
}

// When the focus comes back because the window became active again, the user is in the middle of a
// text. Selecting it all would make the next key wipe it, so the cursor must stay at 3 with
// nothing selected.
void tst_recordeditor::focusBackFromAnotherWindowKeepsTheCursor()
{
    QVERIFY(openForAdd());
    QLineEdit *name = box("Text1");
    name->setText("Annabel");
    name->setCursorPosition(3);
    // Sent by hand, because the focus reason is what sets this case apart from Tab, Enter or a
    // click.
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(name, &back);
    QVERIFY(!name->hasSelectedText());
    QCOMPARE(name->cursorPosition(), 3);
}

void tst_recordeditor::refusesWhatTheFileCannotHold_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("noticeNames"); // empty: no notice

    // In Windows-1252 this sign is the byte 0xA4, which closes a field in the file; inside a field
    // it would split the text in two.
    const QString fieldEnd = QString::fromUtf8("¤");
    QTest::newRow("field end in Name") << "Text1" << "a" + fieldEnd + "b" << "ab" << "\"" + fieldEnd + "\"";
    QTest::newRow("Cyrillic in Name") << "Text1" << QString::fromUtf8("aфb") << "ab" << QString::fromUtf8("\"ф\"");
    // The emoji takes two 16-bit units but must be refused as one character and named once,
    // together with its code point.
    QTest::newRow("an emoji in Email") << "Text3" << QString::fromUtf8("a😀b") << "ab" << QString::fromUtf8("\"😀\" (U+1F600)");
    QTest::newRow("field end in Remarks") << "Text9" << "x" + fieldEnd + "y" << "xy" << "\"" + fieldEnd + "\"";
    QTest::newRow("Greek in Remarks") << "Text9" << QString::fromUtf8("xΩy") << "xy" << QString::fromUtf8("\"Ω\"");
    QTest::newRow("field end in the country box") << "Combo1" << "Fr" + fieldEnd << "Fr" << "\"" + fieldEnd + "\"";
    QTest::newRow("field end in the picture path") << "Text8" << "p" + fieldEnd << "p" << "\"" + fieldEnd + "\"";
    // The euro sign, the curly quotes and Œ are in Windows-1252 but not in Latin-1, so a check
    // against Latin-1 would wrongly refuse them.
    QTest::newRow("Windows-1252 letters are welcome")
        << "Text4" << QString::fromUtf8("€ Zoë Œuvre “q” ß") << QString::fromUtf8("€ Zoë Œuvre “q” ß") << QString();
}

// Typed characters are judged one at a time: a refused one is dropped, while those before and
// after it stay, as "a¤b" leaves "ab".
void tst_recordeditor::refusesWhatTheFileCannotHold()
{
    QFETCH(QString, boxName);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, noticeNames);
    QVERIFY(openForAdd());
    QWidget *w = control<QWidget>(qPrintable(boxName));
    focusOn(w);
    if (auto *combo = qobject_cast<QComboBox *>(w))
        combo->setEditText(QString());
    typeInto(w, typed);
    QCOMPARE(shown(qPrintable(boxName)), kept);
    if (noticeNames.isEmpty())
        QCOMPARE(lastRefusalNotice(), QString());
    else
        QVERIFY2(lastRefusalNotice().contains(noticeNames), qPrintable(lastRefusalNotice()));
}

// Unlike typing, a paste is taken or refused as a whole: "Ann ¤ Lee" leaves nothing behind, not a
// shortened "Ann  Lee" that the user might overlook.
void tst_recordeditor::refusesAPasteWhole_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("taken");

    QTest::newRow("Name, with a field end") << "Text1" << QString::fromUtf8("Ann ¤ Lee") << false;
    QTest::newRow("Remarks, with Cyrillic") << "Text9" << QString::fromUtf8("line\nстрока") << false;
    QTest::newRow("country, with a field end") << "Combo1" << QString::fromUtf8("Can¤ada") << false;
    QTest::newRow("sound path, with Japanese") << "Text10" << QString::fromUtf8("/s/音.wav") << false;
    QTest::newRow("Name, plain Windows-1252") << "Text1" << QString::fromUtf8("Zoë €") << true;
}

// Each kind of box starts with "x" and the cursor at its end. An accepted paste gives "x" plus the
// pasted text, a refused one just "x", so a box emptied by the refusal would be noticed too.
void tst_recordeditor::refusesAPasteWhole()
{
    QFETCH(QString, boxName);
    QFETCH(QString, pasted);
    QFETCH(bool, taken);
    QVERIFY(openForAdd());
    QWidget *w = control<QWidget>(qPrintable(boxName));
    focusOn(w);
    QGuiApplication::clipboard()->setText(pasted);
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        combo->setEditText("x");
        // Puts the cursor behind the "x" without selecting it, so the paste adds to the text
        // instead of replacing it.
        combo->lineEdit()->end(false);
        combo->lineEdit()->paste();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
        plain->setPlainText("x");
        plain->moveCursor(QTextCursor::End);
        plain->paste();
    } else {
        auto *line = qobject_cast<QLineEdit *>(w);
        line->setText("x");
        line->end(false);
        line->paste();
    }
    QCOMPARE(shown(qPrintable(boxName)), taken ? "x" + pasted : QString("x"));
    // A notice must appear exactly when the paste is refused.
    QCOMPARE(lastRefusalNotice().isEmpty(), taken);
}

QTEST_MAIN(tst_recordeditor)
#include "tst_recordeditor.moc"
