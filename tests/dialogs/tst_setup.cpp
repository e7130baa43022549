// The setup dialog driven offscreen: what it shows, the round trip of every
// field through Done into the settings file and back, the Enter chain,
// "browse", Cancel and a failed write.

#include "core/PasswordDigest.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "dialogs/DialogCommands.h"
#include "dialogs/frmSetup.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowTestSupport.h"
#include "widgets/TextGuard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTest>

using namespace oskelo;
using namespace oskelo::testing;

// Works the setup window with clicks and keys on controls found by object name, then compares the
// boxes, state().Settings in memory and the settings file on disk. ShowSetupDialog returns while
// the window is open, so each test acts on it afterwards. A closed window is deleted only when its
// DeferredDelete event is handled, which is why the tests send those events before they expect it
// gone. init points the program at a settings file in the fixture's folder, and cleanup closes the
// window before the fixture goes.
class tst_setup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void looksAsDesigned();
    void roundTripOfEveryField();
    void storedValuesAreShown_data();
    void storedValuesAreShown();
    void typingLimitsKeepLoadedText();
    void countryList();
    void enterChain();
    void browse();
    void browseRefusesWhatTheFileCannotHold();
    void cancelAndEscWriteNothing();
    void failedWriteIsReported();
    void secondOpeningRaisesTheSameWindow();

private:
    // Ends the whole run when no window is open or no control has this name and type, because the
    // callers use the result at once without a null check.
    template <class T = QWidget>
    T *find(const char *name) const
    {
        QWidget *w = setupDialogWindow();
        T *found = w ? w->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        if (!found)
            qFatal("no control named %s", name);
        return found;
    }
    QLineEdit *box(const char *name) const { return find<QLineEdit>(name); }
    void closeSetup();

    ProgramFixture *fx = nullptr;
};

void tst_setup::init()
{
    fx = new ProgramFixture;
    // The path is set before a window opens, so Done writes into the fixture's folder and not to a
    // real settings file.
    state().SettingsPath = fx->path("oskelo.ini");
    // A copy lets countryList delete codes.txt without touching the program's own.
    // OSKELO_PROGRAM_DIR must name the folder that holds it, or the country list stays empty.
    QFile::copy(QDir(qEnvironmentVariable("OSKELO_PROGRAM_DIR")).filePath("codes.txt"), fx->path("codes.txt"));
}

void tst_setup::closeSetup()
{
    // Does nothing when no window is open, so cleanup can call it after tests that have closed
    // theirs.
    if (QWidget *w = setupDialogWindow())
        w->close();
    // No event loop runs between the steps of a test, so the pending deletion is carried out here
    // by hand. Otherwise setupDialogWindow could still find the old window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_setup::cleanup()
{
    // The window goes first, since it works on the state and the dialogs that the fixture
    // provides.
    closeSetup();
    delete fx;
}

void tst_setup::looksAsDesigned()
{
    ShowSetupDialog();
    QWidget *w = setupDialogWindow();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->objectName(), QStringLiteral("frmSetup"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Setup"));
    QVERIFY(!w->isModal());
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    auto *tabs = find<QTabWidget>("SSTab1");
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Startup Options"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Phone"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Network"));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), box("Text1"));

    // findChildren follows the order of the children, so these lists check the order of the labels
    // as well as their words.
    const auto labels = [tabs](int page) {
        QStringList out;
        for (const QLabel *l : tabs->widget(page)->findChildren<QLabel *>())
            out << l->text();
        return out;
    };
    QCOMPARE(labels(0), (QStringList{"Your name:", "Your email address:", "Password", "Startup file:"}));
    // The blank at the end of "Prefix to dial out " is part of the expected text.
    QCOMPARE(labels(1), (QStringList{"Your phone number", "Prefix to dial out ", "Modem COM", "Country"}));
    QCOMPARE(labels(2), (QStringList{"SMTP Server", "Alternate server", "Return Address"}));
    QCOMPARE(find<QCheckBox>("Check1")->text(), QStringLiteral("Load startup file on start"));
    QCOMPARE(find<QCheckBox>("Check2")->text(), QStringLiteral("Play sounds"));
    QCOMPARE(find<QPushButton>("Command2")->text(), QStringLiteral("browse"));
    QCOMPARE(find<QPushButton>("Command1")->text(), QStringLiteral("Done"));
    QCOMPARE(find<QPushButton>("Command5")->text(), QStringLiteral("Cancel"));
    for (const char *name : {"Command3", "Command4"})
        QVERIFY2(!find<QPushButton>(name)->isEnabled(), name);
    QCOMPARE(find<QPushButton>("Command3")->text(), QStringLiteral("Detect"));
    QCOMPARE(find<QPushButton>("Command4")->text(), QStringLiteral("Check server and send test message"));

    QLineEdit *password = box("Text3");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The mask character comes from the style and not from the line edit, so the style is asked
    // with this box as its widget.
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int('*'));

    auto *ports = find<QComboBox>("Combo1");
    QStringList items;
    for (int i = 0; i < ports->count(); ++i)
        items << ports->itemText(i);
    QCOMPARE(items, (QStringList{"COM 1", "COM 2", "COM 3", "COM 4"}));
    // With no port stored none is chosen, and the index is -1 rather than that of COM 1.
    QCOMPARE(ports->currentIndex(), -1);
    QVERIFY(find<QComboBox>("Combo2")->isEditable());
}

void tst_setup::roundTripOfEveryField()
{
    // An old password is in place, so the test also shows that Done replaces one.
    state().Settings.Password = "old";
    ShowSetupDialog();
    // Replaces the text by key presses, so that the limits and filters on typing apply as they do
    // for a user. selectAll makes the first key overwrite what was loaded.
    const auto type = [this](const char *name, const QString &text) {
        QLineEdit *b = box(name);
        b->selectAll();
        QTest::keyClicks(b, text);
    };
    type("Text1", "Ann Smith");
    type("Text2", "ann@example.org");
    type("Text3", "Open Sesame");
    type("Text4", "/home/ann/book.adr");
    QTest::mouseClick(find<QCheckBox>("Check1"), Qt::LeftButton);
    QTest::mouseClick(find<QCheckBox>("Check2"), Qt::LeftButton);
    find<QTabWidget>("SSTab1")->setCurrentIndex(1);
    type("Text5", "016");
    type("Text6", "555 1234");
    type("Text7", "9");
    // Index 2 is the entry "COM 3" and is stored as "3", one more than the index.
    find<QComboBox>("Combo1")->setCurrentIndex(2);
    auto *country = find<QComboBox>("Combo2");
    country->lineEdit()->selectAll();
    QTest::keyClicks(country->lineEdit(), "Atlantis");
    find<QTabWidget>("SSTab1")->setCurrentIndex(2);
    type("text8", "mail.example.org");
    type("Text9", "backup.example.org");
    type("Text10", "reply@example.org");
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(setupDialogWindow(), nullptr);
    // A save that succeeds says nothing.
    QVERIFY(fx->dialogs.shown().isEmpty());

    const UserSettings &s = state().Settings;
    QCOMPARE(s.Password, QStringLiteral("Open Sesame")); // in memory as typed
    // This list, the keys and the values in memory go in one order and are compared place by
    // place, so a new field must be put at the same place in all three. The "1" after the file
    // name is Check1, the "3" is the port and the last "1" is Check2. The password is left out
    // because the file holds it in another form.
    const QStringList expected{"Ann Smith",         "ann@example.org",  "/home/ann/book.adr", "1", "016",
                               "555 1234",          "9",                "3",                  "mail.example.org",
                               "backup.example.org", "reply@example.org", "Atlantis",          "1"};
    const QStringList keys{"Name",  "Email address", "Startup file", "Load file",        "Areacode",
                           "Phone", "PhonePrefix",   "ComPort",      "SMTP Server",      "Alternate Server",
                           "Return Address",         "Country",      "Sound"};
    const QStringList inMemory{s.Name,      s.EmailAddress, s.StartupFile, s.LoadFile,        s.AreaCode,
                               s.Phone,     s.PhonePrefix,  s.ComPort,     s.SmtpServer,      s.AlternateServer,
                               s.ReturnAddress,             s.Country,     s.Sound};
    QCOMPARE(inMemory, expected);
    QStringList inFile;
    for (const QString &k : keys)
        inFile << ReadIniValue(UserSection, k);
    QCOMPARE(inFile, expected);
    // The file holds a digest that verifies the typed password, never the password.
    QVERIFY(passwordMatches("Open Sesame", ReadIniValue(UserSection, "Password")));
    // The whole file is searched, so the typed password may not turn up under some other key
    // either.
    QVERIFY(!fx->readFile("oskelo.ini").contains("Open Sesame"));

    // The next start reads the file; the next opening shows it all again.
    state().Settings = UserSettings();
    // Settings was emptied just before, so what the boxes show below must have come through the
    // file.
    readUserSettings();
    // The digest cannot be turned back into the password, so the test puts the typed text into
    // memory itself.
    state().Settings.Password = "Open Sesame";
    ShowSetupDialog();
    QCOMPARE(box("Text1")->text(), QStringLiteral("Ann Smith"));
    QCOMPARE(box("Text2")->text(), QStringLiteral("ann@example.org"));
    QCOMPARE(box("Text3")->text(), QStringLiteral("Open Sesame"));
    QCOMPARE(box("Text4")->text(), QStringLiteral("/home/ann/book.adr"));
    QVERIFY(find<QCheckBox>("Check1")->isChecked());
    QVERIFY(find<QCheckBox>("Check2")->isChecked());
    QCOMPARE(box("Text5")->text(), QStringLiteral("016"));
    QCOMPARE(box("Text6")->text(), QStringLiteral("555 1234"));
    QCOMPARE(box("Text7")->text(), QStringLiteral("9"));
    QCOMPARE(find<QComboBox>("Combo1")->currentText(), QStringLiteral("COM 3"));
    QCOMPARE(find<QComboBox>("Combo2")->currentText(), QStringLiteral("Atlantis"));
    QCOMPARE(box("text8")->text(), QStringLiteral("mail.example.org"));
    QCOMPARE(box("Text9")->text(), QStringLiteral("backup.example.org"));
    QCOMPARE(box("Text10")->text(), QStringLiteral("reply@example.org"));
}

void tst_setup::storedValuesAreShown_data()
{
    QTest::addColumn<QString>("loadFile");
    QTest::addColumn<QString>("sound");
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<bool>("check1");
    QTest::addColumn<bool>("check2");
    QTest::addColumn<QString>("port"); // shown entry, empty for none
    // The lines that Done must write, separated by "|".
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("1, 0, 3") << "1" << "0" << "3" << true << false << "COM 3"
                             << QByteArray("Load file=1|ComPort=3|Sound=0");
    // The word True does not count as on: the box stays unchecked and Done writes 0 in its place.
    QTest::newRow("Sound True by hand") << "0" << "True" << "1" << false << false << "COM 1"
                                        << QByteArray("Load file=0|ComPort=1|Sound=0");
    // Port 7 is past the four entries, so none is chosen and Done writes 0. The empty load setting
    // becomes 0 as well.
    QTest::newRow("port 7") << "" << "1" << "7" << false << true << "" << QByteArray("Load file=0|ComPort=0|Sound=1");
    // Both 2 and -1 check their boxes and come back as 1, while a port that is no number ends as
    // 0.
    QTest::newRow("port x") << "2" << "-1" << "x" << true << true << ""
                            << QByteArray("Load file=1|ComPort=0|Sound=1");
}

void tst_setup::storedValuesAreShown()
{
    QFETCH(QString, loadFile);
    QFETCH(QString, sound);
    QFETCH(QString, comPort);
    QFETCH(bool, check1);
    QFETCH(bool, check2);
    QFETCH(QString, port);
    QFETCH(QByteArray, written);
    // The values go in before the window opens, because an open window is not filled again.
    state().Settings.LoadFile = loadFile;
    state().Settings.Sound = sound;
    state().Settings.ComPort = comPort;
    ShowSetupDialog();
    QCOMPARE(find<QCheckBox>("Check1")->isChecked(), check1);
    QCOMPARE(find<QCheckBox>("Check2")->isChecked(), check2);
    auto *ports = find<QComboBox>("Combo1");
    // An index below 0 means that no entry is chosen, which the port column gives as an empty
    // text.
    QCOMPARE(ports->currentIndex() < 0 ? QString() : ports->currentText(), port);
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    const QByteArray file = fx->readFile("oskelo.ini");
    // The line ends on both sides make each match a whole line: without them "ComPort=1" would
    // also be found in "ComPort=10".
    for (const QByteArray &line : written.split('|'))
        QVERIFY2(file.contains("\r\n" + line + "\r\n"), line.constData());
}

void tst_setup::typingLimitsKeepLoadedText()
{
    // Four characters here and two in the prefix are each one more than typing allows, yet the
    // boxes must show them whole.
    state().Settings.AreaCode = "0161";
    state().Settings.PhonePrefix = "90";
    ShowSetupDialog();
    find<QTabWidget>("SSTab1")->setCurrentIndex(1);
    QCOMPARE(box("Text5")->text(), QStringLiteral("0161"));
    QCOMPARE(box("Text7")->text(), QStringLiteral("90"));
    // Typing never goes past 3 and 1 characters.
    QTest::keyClicks(box("Text5"), "2");
    QCOMPARE(box("Text5")->text(), QStringLiteral("0161"));
    box("Text5")->clear();
    // Of five digits the first three are taken and the rest are dropped.
    QTest::keyClicks(box("Text5"), "12345");
    QCOMPARE(box("Text5")->text(), QStringLiteral("123"));
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(ReadIniValue(UserSection, "Areacode"), QStringLiteral("123"));
    // The prefix was never typed in, so its two characters go back to the file uncut.
    QCOMPARE(ReadIniValue(UserSection, "PhonePrefix"), QStringLiteral("90"));

    // A character the settings file cannot hold is refused, in the masked box too.
    ShowSetupDialog();
    // Emptied first, so that a notice found at the end can only come from the keys below.
    clearRefusalNotice();
    for (const char *name : {"Text1", "Text3"}) {
        QLineEdit *b = box(name);
        b->clear();
        QTest::keyClicks(b, "a");
        // keyClicks sends its characters as Latin-1, which has no omega, so this key event is
        // built by hand with the letter as its text.
        QKeyEvent omega(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x03A9)));
        QCoreApplication::sendEvent(b, &omega);
        // The box must go on taking keys after the refusal, hence "ab" and not "a".
        QTest::keyClicks(b, "b");
        QCOMPARE(b->text(), QStringLiteral("ab"));
    }
    QVERIFY(!lastRefusalNotice().isEmpty());
}

void tst_setup::countryList()
{
    // The stored country stays the box's text once the list is filled,
    // whether or not the list has it.
    for (const QString &stored : {QStringLiteral("Germany"), QStringLiteral("Atlantis"), QString()}) {
        state().Settings.Country = stored;
        ShowSetupDialog();
        auto *countries = find<QComboBox>("Combo2");
        // A list this long shows that codes.txt was read, so the text below is checked against a
        // filled list.
        QVERIFY(countries->count() > 100);
        QCOMPARE(countries->currentText(), stored);
        // The window must be gone before the next pass: a second ShowSetupDialog would only raise
        // it, with the former country still in it.
        closeSetup();
    }

    // Without codes.txt the list is empty, nothing is said, and a country
    // can still be typed.
    QFile::remove(fx->path("codes.txt"));
    state().Settings.Country = "Germany";
    ShowSetupDialog();
    auto *countries = find<QComboBox>("Combo2");
    QCOMPARE(countries->count(), 0);
    QCOMPARE(countries->currentText(), QStringLiteral("Germany"));
    QVERIFY(fx->dialogs.shown().isEmpty());
    countries->lineEdit()->selectAll();
    QTest::keyClicks(countries->lineEdit(), "Freedonia");
    // By default an editable QComboBox adds the typed text to its list on Return, so the window
    // has to prevent that.
    QTest::keyClick(countries->lineEdit(), Qt::Key_Return);
    QCOMPARE(countries->count(), 0); // Enter adds nothing to the list
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    // The typed text is what gets saved, whether the list has such an entry or not.
    QCOMPARE(ReadIniValue(UserSection, "Country"), QStringLiteral("Freedonia"));
}

void tst_setup::enterChain()
{
    ShowSetupDialog();
    auto *tabs = find<QTabWidget>("SSTab1");
    // Moves the focus itself, so each link of the chain is tested without leaning on the one
    // before.
    const auto enterIn = [this](const char *name) {
        QLineEdit *b = box(name);
        b->setFocus();
        const QString before = b->text();
        QTest::keyClick(b, Qt::Key_Return);
        QCOMPARE(b->text(), before); // the keystroke is discarded
    };
    // Text4, Text7 and Text10 are no starting points here, since no box follows them on their own
    // page; they are tested after the loop.
    const QList<QPair<const char *, const char *>> chain{
        {"Text1", "Text2"}, {"Text2", "Text3"}, {"Text3", "Text4"}, {"Text5", "Text6"},
        {"Text6", "Text7"}, {"text8", "Text9"}, {"Text9", "Text10"}};
    for (const auto &[from, to] : chain) {
        // Every box is made straight on its tab's page.
        tabs->setCurrentIndex(tabs->indexOf(box(from)->parentWidget()));
        enterIn(from);
        // The name of the box that Enter was pressed in is the failure message, as the line alone
        // would not tell which pair failed.
        QVERIFY2(QApplication::focusWidget() == box(to), from);
    }
    tabs->setCurrentIndex(0);
    enterIn("Text4");
    // Enter in the last box of the first page turns to the Phone page.
    QCOMPARE(tabs->currentIndex(), 1);
    for (const char *last : {"Text7", "Text10"}) {
        tabs->setCurrentIndex(tabs->indexOf(box(last)->parentWidget()));
        enterIn(last);
        // In the last box of the other two pages Enter leads nowhere and the focus stays.
        QCOMPARE(QApplication::focusWidget(), box(last));
    }
    // Enter in the boxes presses no button and closes nothing.
    QVERIFY(setupDialogWindow());
    // Done would have written this file, so its absence shows that no Enter reached that button.
    QVERIFY(!QFileInfo::exists(fx->path("oskelo.ini")));
    // On a button that has the focus, Enter presses it.
    auto *cancel = find<QPushButton>("Command5");
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(setupDialogWindow(), nullptr);
}

void tst_setup::browse()
{
    ShowSetupDialog();
    // The answer is laid ready before the click, because the file dialog is asked for while the
    // click is being handled.
    fx->dialogs.answerFile(fx->path("book.adr"));
    QTest::mouseClick(find<QPushButton>("Command2"), Qt::LeftButton);
    QCOMPARE(fx->dialogs.shown().size(), 1);
    QCOMPARE(fx->dialogs.shown().constFirst().kind, ScriptedDialogs::Shown::File);
    // Taken into Settings at once.
    QCOMPARE(state().Settings.StartupFile, fx->path("book.adr"));
    QCOMPARE(box("Text4")->text(), fx->path("book.adr"));

    // A cancelled browse changes nothing.
    fx->dialogs.answerFileCancel();
    QTest::mouseClick(find<QPushButton>("Command2"), Qt::LeftButton);
    QCOMPARE(box("Text4")->text(), fx->path("book.adr"));
    // The second dialog was opened on the name chosen before, not on an empty one.
    QCOMPARE(fx->dialogs.shown().constLast().request.fileName, fx->path("book.adr"));

    // Cancel: the file is untouched, the next opening shows the browsed name.
    QTest::mouseClick(find<QPushButton>("Command5"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(setupDialogWindow(), nullptr);
    QVERIFY(!QFileInfo::exists(fx->path("oskelo.ini")));
    // Cancel does not take back a browse: the name had gone into Settings at once, and the new
    // window is filled from there.
    ShowSetupDialog();
    QCOMPARE(box("Text4")->text(), fx->path("book.adr"));
}

void tst_setup::browseRefusesWhatTheFileCannotHold()
{
    state().Settings.StartupFile = "/old.adr";
    ShowSetupDialog();
    // The first path has a Cyrillic letter in it. The second is plain letters but 305 characters
    // long: the slash, 300 times "a" and ".adr".
    for (const QString &path : {QString::fromUtf8("/home/\u0410nna/book.adr"), "/" + QString(300, u'a') + ".adr"}) {
        // Forgets the message of the first pass, so that the count of 1 holds for each path by
        // itself.
        fx->dialogs.clear();
        fx->dialogs.answerFile(path);
        QTest::mouseClick(find<QPushButton>("Command2"), Qt::LeftButton);
        QCOMPARE(fx->dialogs.messages().size(), 1);
        QVERIFY(fx->dialogs.messages().constFirst().startsWith("The file " + path + " cannot be kept"));
        // A refused path must reach neither the box nor the settings, and the second pass relies
        // on the old name still being there.
        QCOMPARE(box("Text4")->text(), QStringLiteral("/old.adr"));
        QCOMPARE(state().Settings.StartupFile, QStringLiteral("/old.adr"));
    }
}

void tst_setup::cancelAndEscWriteNothing()
{
    state().Settings.Name = "Ann";
    fx->writeFile("oskelo.ini", "[User]\r\nName=Ann\r\n");
    // One pass leaves by Cancel and the other by Esc, and both must have the same effect.
    for (bool esc : {false, true}) {
        ShowSetupDialog();
        box("Text1")->selectAll();
        QTest::keyClicks(box("Text1"), "Bob");
        if (esc)
            QTest::keyClick(box("Text1"), Qt::Key_Escape);
        else
            QTest::mouseClick(find<QPushButton>("Command5"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(setupDialogWindow(), nullptr);
        QCOMPARE(state().Settings.Name, QStringLiteral("Ann"));
        // The file is compared byte for byte, so writing it again with added keys would fail too.
        QCOMPARE(fx->readFile("oskelo.ini"), QByteArray("[User]\r\nName=Ann\r\n"));
    }
}

void tst_setup::failedWriteIsReported()
{
    // The fixture can still put a file under this name, but the save that Done makes there fails.
    const QString name = unreplaceableFileName("ini");
    fx->writeFile(name, "[User]\r\nPassword=old\r\n");
    state().SettingsPath = fx->path(name);
    ShowSetupDialog();
    box("Text3")->clear();
    QTest::keyClicks(box("Text3"), "new");
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    // Done has many settings to write, yet the failure must be told once and not for each of them.
    QCOMPARE(fx->dialogs.messages().size(), 1);
    const QString text = fx->dialogs.messages().constFirst();
    QVERIFY2(text.contains("\"Password\""), qPrintable(text));
    // The message names the key that was not saved but must not show the password typed for it.
    QVERIFY(!text.contains("new"));
    // The window stays for another try; the values are in use meanwhile.
    QVERIFY(setupDialogWindow());
    QCOMPARE(state().Settings.Password, QStringLiteral("new"));
    // The failed save leaves the old file whole, with nothing half written.
    QCOMPARE(fx->readFile(name), QByteArray("[User]\r\nPassword=old\r\n"));
}

void tst_setup::secondOpeningRaisesTheSameWindow()
{
    ShowSetupDialog();
    QWidget *first = setupDialogWindow();
    box("Text1")->setText("typed, not saved");
    // If the second opening filled the boxes again, this value would replace the typed text.
    state().Settings.Name = "changed meanwhile";
    ShowSetupDialog();
    QCOMPARE(setupDialogWindow(), first);
    QCOMPARE(box("Text1")->text(), QStringLiteral("typed, not saved"));
    // The same pointer alone would not rule out a second window beside the first, so the shown
    // ones are counted.
    QCOMPARE(shownWindows(u"frmSetup").size(), 1);
}

QTEST_MAIN(tst_setup)
#include "tst_setup.moc"
