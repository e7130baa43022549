// The phone dialer's window, driven offscreen against a scripted modem on a
// pseudo-terminal: the bytes it writes, the wait for "OK", Cancel, the
// port-not-available message, the refused numbers, closing during a dial,
// and the two commands that open it.

#include "comms/CommsCommands.h"
#include "comms/DIALER.h"
#include "core/ProgramState.h"
#include "tests/comms/DialerModem.h"
#include "tests/support/TestSupport.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSerialPort>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

const QString Caption = QStringLiteral("Phone Dialer");
const QString PickUp = QStringLiteral("Please pick up the phone and either press Enter or click OK");

// The window's state as a person sees it: caption, the three buttons
// (D, C, Q for enabled, - for disabled) and whether a dial is under way.
QString looks(DIALER *w)
{
    // Each button gives its letter when enabled and a dash when not, in the order Dial, Cancel,
    // Close. "Phone Dialer D-Q idle" thus means that Dial and Close can be pressed, Cancel cannot,
    // and no dial is under way.
    const auto on = [w](const char *name, char letter) {
        return w->findChild<QPushButton *>(QString::fromLatin1(name))->isEnabled() ? QChar(letter) : QChar(u'-');
    };
    return w->windowTitle() + u' ' + on("DialButton", 'D') + on("CancelButton", 'C') + on("QuitButton", 'Q') +
           (w->isDialing() ? QStringLiteral(" dialing") : QStringLiteral(" idle"));
}

// The look a window must have before a dial and return to after it, however the dial ended.
// Comparing the whole text checks caption, buttons and dialing state at once.
const QString IdleLooks = Caption + QStringLiteral(" D-Q idle");

} // namespace

// Each test runs with a fresh program fixture, and those that need a modem start a scripted one
// whose near end the settings file names as COM1. Pressing Dial runs the whole dial inside the
// click, which returns only when the dial is over. Whatever a test wants to see or do in the
// middle must therefore be arranged before the click, through the fixture's message hook or
// through repeatWhileDialing(). What reached the modem is then compared byte for byte, and
// cleanup() takes down window, modem and fixture in that order.
class tst_dialer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void theWindowsFace();
    void dialsAndHangsUpOnOk_data();
    void dialsAndHangsUpOnOk();
    void waitsUntilCancel_data();
    void waitsUntilCancel();
    void unpluggedModemLeavesTheWaitToCancel();
    void portNotAvailable_data();
    void portNotAvailable();
    void refusesNumbersThatWouldEndTheCommand_data();
    void refusesNumbersThatWouldEndTheCommand();
    void closingDuringADialHangsUp_data();
    void closingDuringADialHangsUp();
    void showDialerKeepsTheNumberAndComesForward();
    void callCurrentContactFillsTheBoxWithoutDialling();
    void enterDialsAndEscCloses();
    // Last: it ends the application's event loops for good.
    void programEndingHangsUp();

private:
    // Starts a scripted modem answering `answer`, with COM1 mapped to it.
    void startModem(const QString &answer);
    // Asked afresh at each use, as tests close and reopen the window. It gives null when none is
    // open, which cleanup() and the timer's timeout branch test for.
    DIALER *dialer() const { return DIALER::openWindow(); }
    // Looks in the window open at this moment, so one must be open. A missing control ends the
    // program, so callers use the result without a check. The type defaults to a push button; the
    // number box needs control<QLineEdit>("Text1").
    template <class T = QPushButton>
    T *control(const char *name) const
    {
        T *found = dialer()->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control named %s", name);
        return found;
    }
    // Calls `step` every few milliseconds, also inside a dial's wait, until
    // it returns true. A dial still waiting after ten seconds is cancelled.
    void repeatWhileDialing(std::function<bool()> step);
    void writeSettings(const QByteArray &ports);

    // Made anew in init() and released last in cleanup(), so the settings file's folder and the
    // recorded messages and sounds last as long as the window and the modem do.
    std::unique_ptr<ProgramFixture> fx;
    // Null in tests that never call startModem(), and after a test has unplugged it on purpose.
    std::unique_ptr<DialerModem> modem;
    // Has no parent, so it is deleted by hand: in cleanup(), or when the next repeatWhileDialing()
    // replaces it.
    QTimer *repeat_ = nullptr;
    // Set in the timer's handler and turned into a failure by cleanup(). The forced Cancel lets
    // the test body run on to its end, so the flag keeps the timeout from passing unnoticed.
    bool dialTimedOut_ = false;
};

// Tests close the only window again and again. With Qt's default, closing the last one asks the
// application to quit, which would end the event loops that later waits run on.
void tst_dialer::initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

// Points the program at a settings file in the fixture's own folder, so the port lookup reads what
// writeSettings() puts there and not a real user's file. Port 1 is chosen because startModem()
// maps COM1.
void tst_dialer::init()
{
    fx = std::make_unique<ProgramFixture>();
    state().SettingsPath = fx->path(QStringLiteral("oskelo.ini"));
    state().Settings.ComPort = QStringLiteral("1");
}

void tst_dialer::cleanup()
{
    QVERIFY2(!dialTimedOut_, "a dial went on waiting until the test cancelled it");
    dialTimedOut_ = false;
    delete repeat_;
    repeat_ = nullptr;
    // The window goes before the modem and the fixture, since it may still hold the serial port
    // whose far end the modem is.
    if (DIALER *w = dialer())
        delete w;
    // Carries out deletions still queued by windows that closed themselves, while the modem and
    // the fixture exist. Otherwise such a window could go only in the next test, with other state
    // around it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    modem.reset();
    fx.reset();
}

// Supplies the section heading, so callers pass only the lines below it, each as "COMn=device"
// with its CR LF.
void tst_dialer::writeSettings(const QByteArray &ports)
{
    fx->writeFile(QStringLiteral("oskelo.ini"), "[Ports]\r\n" + ports);
}

void tst_dialer::startModem(const QString &answer)
{
    modem = std::make_unique<DialerModem>(answer);
    QString why;
    if (!modem->start(&why))
        QFAIL(qPrintable(why));
    // The near end's name is asked for after the modem has started, and the mapping must be in the
    // file before a test presses Dial.
    writeSettings("COM1=" + modem->nearEnd().toUtf8() + "\r\n");
}

// Must be called before the click on Dial, because the click does not return while the dial waits.
// The timer is served by whichever event loop is running, the dial's own included, so `step` runs
// in the middle of the wait. A second call replaces the first timer.
void tst_dialer::repeatWhileDialing(std::function<bool()> step)
{
    delete repeat_;
    repeat_ = new QTimer;
    repeat_->setInterval(5);
    // Shared, as the handler holds it after this function has returned. The ten seconds count from
    // this call, not from the moment Dial is pressed.
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    // The timer is also the connection's context, so deleting it ends the connection and `step`
    // cannot run on a finished test's variables.
    connect(repeat_, &QTimer::timeout, repeat_, [this, step, deadline] {
        if (deadline->hasExpired()) {
            repeat_->stop();
            dialTimedOut_ = true;
            // A step may have destroyed the window already, and control() needs one.
            if (dialer())
                control("CancelButton")->click();
            return;
        }
        // Stopping after the first true keeps a step that clicks Cancel or closes the window from
        // doing so twice.
        if (step())
            repeat_->stop();
    });
    repeat_->start();
}

void tst_dialer::theWindowsFace()
{
    ShowDialer();
    DIALER *w = dialer();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->objectName(), QStringLiteral("DIALER"));
    QCOMPARE(looks(w), IdleLooks);
    QVERIFY(!w->isModal());
    QCOMPARE(w->size(), QSize(twipsToPixels(3330), twipsToPixels(1245)));
    // Being a child of the window, the port is destroyed with it, so nothing else has to release
    // it.
    QCOMPARE(w->findChild<QSerialPort *>(QStringLiteral("Comm1"))->parent(), w);
    QCOMPARE(w->commPort(), std::optional<int>(1));

    auto *box = control<QLineEdit>("Text1");
    QStringList captions;
    // Starts at -1 so the first button may sit at x = 0. QRect's right() is the last column
    // inside, so buttons may touch but not overlap: one from 0 with width 60 gives 59, and the
    // next may begin at 60.
    int left = -1;
    for (const char *name : {"DialButton", "CancelButton", "QuitButton"}) {
        QPushButton *b = control(name);
        captions << b->text();
        QVERIFY2(b->font().bold(), name);
        QVERIFY2(b->geometry().left() > left, name);
        QVERIFY2(b->geometry().top() >= box->geometry().bottom(), name);
        left = b->geometry().right();
    }
    QCOMPARE(captions, (QStringList{"Dial", "Cancel", "Close"}));
    QVERIFY(control("DialButton")->isDefault());

    const QRect screen = w->screen()->geometry();
    const QRect frame = w->frameGeometry();
    // Centred by the frame, title bar and borders included, on the whole screen and not just the
    // area free of panels. On a screen 800 wide, a frame of 222 starts at (800 - 222) / 2 = 289.
    QCOMPARE(frame.topLeft(), QPoint(screen.x() + (screen.width() - frame.width()) / 2,
                                     screen.y() + (screen.height() - frame.height()) / 2));

    // The whole number is selected whenever the box gets the focus.
    QVERIFY(QTest::qWaitForWindowActive(w));
    box->setText(QStringLiteral("555-1234"));
    // The focus is moved away first so that the box really receives it anew. Tab from Close, the
    // last button, wraps round to the box.
    control("QuitButton")->setFocus();
    QTest::keyClick(control("QuitButton"), Qt::Key_Tab);
    QVERIFY(box->hasFocus());
    QCOMPARE(box->selectedText(), QStringLiteral("555-1234"));
}

void tst_dialer::dialsAndHangsUpOnOk_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("OK") << "ok";
    QTest::newRow("OK in two pieces") << "ok-split";
}

// Follows a successful dial from the click to the hang-up. Both rows expect the same bytes, so a
// reply that comes in pieces must work like one that comes whole.
void tst_dialer::dialsAndHangsUpOnOk()
{
    QFETCH(QString, answer);
    startModem(answer);
    ShowDialer();
    DIALER *w = dialer();
    control<QLineEdit>("Text1")->setText(QStringLiteral("9,555-1234"));

    QString whileAsked;
    QByteArray receivedWhileAsked;
    // Runs while the message is up, the only moment at which the state between "OK" and the
    // hang-up can be seen. After the click the window is idle again.
    fx->dialogs.onNextMessage([&] {
        whileAsked = looks(w);
        receivedWhileAsked = modem->received();
    });
    QTest::mouseClick(control("DialButton"), Qt::LeftButton);

    QCOMPARE(fx->dialogs.messages(), QStringList{PickUp});
    QCOMPARE(fx->sounds.files(), QStringList{QString()}); // the beep comes first
    // The modem stays off-hook until the message is closed.
    QCOMPARE(whileAsked, QStringLiteral("Dialing - 9,555-1234 -C- dialing"));
    // The dial command alone: an ATH here would mean the line was dropped before the person had
    // picked up the phone.
    QCOMPARE(receivedWhileAsked, QByteArray("ATDT9,555-1234;\r"));
    QCOMPARE(looks(w), IdleLooks);
    // The hang-up reaches the modem even though the port closed right after.
    QVERIFY2(modem->waitForReceived("ATDT9,555-1234;\rATH\r"), modem->received().constData());
    // The modem echoes the dial command, CR included, and then sends its reply on a line of its
    // own. This is why the text has two CRs in a row.
    QCOMPARE(modem->sent(), QByteArray("ATDT9,555-1234;\r\r\nOK\r\n"));
}

// The second column is all the modem sends in that row: the echo of the command and, for two of
// them, a result word. Neither word may end the wait, as only "OK" does.
void tst_dialer::waitsUntilCancel_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("modemSays");
    QTest::newRow("no answer") << "never" << QByteArray("ATDT555-1234;\r");
    QTest::newRow("NO CARRIER") << "no-carrier" << QByteArray("ATDT555-1234;\r\r\nNO CARRIER\r\n");
    QTest::newRow("BUSY") << "busy" << QByteArray("ATDT555-1234;\r\r\nBUSY\r\n");
}

void tst_dialer::waitsUntilCancel()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, modemSays);
    startModem(answer);
    ShowDialer();
    DIALER *w = dialer();
    control<QLineEdit>("Text1")->setText(QStringLiteral("555-1234"));

    // Once the modem has said all it will, give its words time to arrive,
    // then look and press Cancel.
    QString beforeCancel, afterCancel;
    QDeadlineTimer settled;
    repeatWhileDialing([&] {
        if (modem->sent() != modemSays)
            return false;
        if (settled.isForever())
            settled.setRemainingTime(200);
        if (!settled.hasExpired())
            return false;
        beforeCancel = looks(w);
        QTest::mouseClick(control("CancelButton"), Qt::LeftButton);
        // Looked at straight after the click, still inside the timer's handler. Cancel only asks
        // the wait to end; the dial itself finishes once control is back in it. So the window
        // still says "dialing", with all three buttons disabled so that nothing can be pressed
        // twice.
        afterCancel = looks(w);
        return true;
    });
    QTest::mouseClick(control("DialButton"), Qt::LeftButton);

    QCOMPARE(beforeCancel, QStringLiteral("Dialing - 555-1234 -C- dialing"));
    QCOMPARE(afterCancel, QStringLiteral("Dialing - 555-1234 --- dialing"));
    // The message and the beep belong to "OK", so a cancelled dial shows neither, though it hangs
    // up just the same.
    QCOMPARE(fx->dialogs.shown().size(), 0);
    QCOMPARE(fx->sounds.files(), QStringList());
    QCOMPARE(looks(w), IdleLooks);
    QVERIFY2(modem->waitForReceived("ATDT555-1234;\rATH\r"), modem->received().constData());
}

void tst_dialer::unpluggedModemLeavesTheWaitToCancel()
{
    startModem(QStringLiteral("never"));
    ShowDialer();
    DIALER *w = dialer();
    auto *port = w->findChild<QSerialPort *>(QStringLiteral("Comm1"));
    control<QLineEdit>("Text1")->setText(QStringLiteral("555-1234"));

    // Every read fails once the far end has gone; the dialer stops reading
    // (instead of failing again at once, round after round) and waits on.
    QString beforeCancel;
    repeatWhileDialing([&] {
        // Works over several rounds: once the whole command has arrived, the far end is destroyed.
        // Later rounds then wait until the dialer has closed its port, and only after that is
        // Cancel pressed. No hang-up is checked, as no modem is left to receive it.
        if (modem && modem->received() == "ATDT555-1234;\r")
            modem.reset();
        if (modem || port->isOpen())
            return false;
        beforeCancel = looks(w);
        QTest::mouseClick(control("CancelButton"), Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(control("DialButton"), Qt::LeftButton);

    QCOMPARE(beforeCancel, QStringLiteral("Dialing - 555-1234 -C- dialing"));
    QCOMPARE(fx->dialogs.shown().size(), 0);
    QCOMPARE(looks(w), IdleLooks);
}

// In `ports`, "@" stands for the fixture's folder, filled in by the test. An empty value keeps the
// mapping of COM1 to the modem. "COM3=@" names the folder itself, something that exists but is no
// serial device. The message repeats the setting as typed, so "abc" gives "COMabc".
void tst_dialer::portNotAvailable_data()
{
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<QByteArray>("ports");
    QTest::addColumn<QString>("message");
    const QString tail = QStringLiteral(": not available. Change the CommPort property to another port.");
    QTest::newRow("COM2, no device") << "2" << QByteArray("COM2=@/no-such-device\r\n") << "COM2" + tail;
    QTest::newRow("0: none chosen") << "0" << QByteArray() << "COM0" + tail;
    QTest::newRow("empty") << "" << QByteArray() << "COM" + tail;
    QTest::newRow("not a number") << "abc" << QByteArray() << "COMabc" + tail;
    QTest::newRow("not a serial device") << "3" << QByteArray("COM3=@\r\n") << "COM3" + tail;
    QTest::newRow("in use") << "1" << QByteArray() << "COM1" + tail;
}

void tst_dialer::portNotAvailable()
{
    QFETCH(QString, comPort);
    QFETCH(QByteArray, ports);
    QFETCH(QString, message);
    startModem(QStringLiteral("ok"));
    QSerialPort other;
    if (ports.isEmpty()) {
        // COM1 is the modem; "in use" has another program holding it.
        other.setPortName(modem->nearEnd());
        if (QByteArray(QTest::currentDataTag()) == "in use")
            QVERIFY(other.open(QIODevice::ReadWrite));
    } else {
        writeSettings(ports.replace('@', fx->dir().toUtf8()));
    }
    state().Settings.ComPort = comPort;
    ShowDialer();
    DIALER *w = dialer();
    control<QLineEdit>("Text1")->setText(QStringLiteral("555-1234"));

    QString whileShown;
    fx->dialogs.onNextMessage([&] { whileShown = looks(w); });
    QTest::mouseClick(control("DialButton"), Qt::LeftButton);

    QCOMPARE(fx->dialogs.messages(), QStringList{message});
    // The message comes while the window already has its dialing caption and an enabled Cancel,
    // yet isDialing() is false, as no port was opened and no wait began.
    QCOMPARE(whileShown, QStringLiteral("Dialing - 555-1234 -C- idle"));
    QCOMPARE(looks(w), IdleLooks);
    // Bytes need a moment to cross the pseudo-terminal. Without the pause, the check for an empty
    // record could pass before a wrongly sent command arrived.
    QTest::qWait(50);
    QCOMPARE(modem->received(), QByteArray());
}

void tst_dialer::refusesNumbersThatWouldEndTheCommand_data()
{
    QTest::addColumn<QString>("phone");
    QTest::newRow("CR and a second command") << "555-1234\r+++ATH0";
    QTest::newRow("LF") << "555\n1234";
    QTest::newRow("semicolon") << "555-1234;ATZ";
    QTest::newRow("quotation mark") << "555\"1234";
}

void tst_dialer::refusesNumbersThatWouldEndTheCommand()
{
    QFETCH(QString, phone);
    startModem(QStringLiteral("ok"));
    // The number comes from a contact, as it would from someone else's file.
    setTable({makeRecord({"Ann", phone})});
    // Records count from 1, so this is Ann; 0 means that no contact is chosen.
    state().CurrentRecord = 1;
    CallCurrentContact();
    DIALER *w = dialer();
    // The number must reach the box unchanged, line breaks included. Otherwise the refusal below
    // would be tested on some other text.
    QCOMPARE(control<QLineEdit>("Text1")->text(), phone);

    QTest::mouseClick(control("DialButton"), Qt::LeftButton);

    QCOMPARE(fx->dialogs.messages().size(), 1);
    QVERIFY2(fx->dialogs.messages().constFirst().startsWith(u"This number cannot be dialled"),
             qPrintable(fx->dialogs.messages().constFirst()));
    QCOMPARE(looks(w), IdleLooks);
    QTest::qWait(50);
    QCOMPARE(modem->received(), QByteArray());
}

void tst_dialer::closingDuringADialHangsUp_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("frame") << "frame";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("window destroyed") << "destroyed";
}

// Closes the window from inside its own dial in three ways. By frame or Esc the window must
// outlive the request until the dial has hung up. Destroyed outright, it is gone at once, and the
// dial code must cope with that and still send ATH.
void tst_dialer::closingDuringADialHangsUp()
{
    QFETCH(QString, how);
    startModem(QStringLiteral("never"));
    ShowDialer();
    // A guarded pointer, since the window is deleted during the test and the checks below ask
    // whether it is gone.
    QPointer<DIALER> w = dialer();
    control<QLineEdit>("Text1")->setText(QStringLiteral("555-1234"));

    bool stillOpenAfterRequest = false;
    repeatWhileDialing([&] {
        if (modem->received() != "ATDT555-1234;\r")
            return false;
        if (how == u"frame")
            w->close();
        else if (how == u"Esc")
            QTest::keyClick(w, Qt::Key_Escape);
        else
            delete w.data();
        stillOpenAfterRequest = w && w->isVisible();
        return true;
    });
    QTest::mouseClick(control("DialButton"), Qt::LeftButton);

    if (how != u"destroyed")
        QVERIFY(stillOpenAfterRequest); // it goes only after the hang-up
    QTRY_VERIFY(!w);
    QCOMPARE(fx->dialogs.shown().size(), 0);
    QVERIFY2(modem->waitForReceived("ATDT555-1234;\rATH\r"), modem->received().constData());
}

void tst_dialer::showDialerKeepsTheNumberAndComesForward()
{
    ShowDialer();
    QPointer<DIALER> first = dialer();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QCOMPARE(control<QLineEdit>("Text1")->text(), QString());
    QTest::keyClicks(control<QLineEdit>("Text1"), "555-1234");

    // Another window in front, then the command again.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    ShowDialer();
    // The second command must bring back the same window, not open another, or the typed number
    // would be lost.
    QCOMPARE(dialer(), first.data());
    QVERIFY(QTest::qWaitForWindowActive(first));
    QCOMPARE(control<QLineEdit>("Text1")->text(), QStringLiteral("555-1234"));

    // Closed, it is discarded; the next one starts empty.
    QTest::mouseClick(control("QuitButton"), Qt::LeftButton);
    QTRY_VERIFY(!first);
    ShowDialer();
    QVERIFY(dialer());
    QCOMPARE(control<QLineEdit>("Text1")->text(), QString());
}

void tst_dialer::callCurrentContactFillsTheBoxWithoutDialling()
{
    startModem(QStringLiteral("ok"));
    state().Settings.PhonePrefix = QStringLiteral("9");
    state().Settings.Country = QStringLiteral("United States");
    state().Settings.AreaCode = QStringLiteral("813");
    // The phone is the second field and the country the eighth. Ann shares the user's country and
    // area code, so only the local part follows "9,". Bob's area is 212, not 813, so "1 " and his
    // whole number follow.
    setTable({makeRecord({"Ann", " (813) 555-1234 ", "", "", "", "", "", "United States"}),
              makeRecord({"Bob", "(212) 555-9876", "", "", "", "", "", "United States"})});

    ShowDialer();
    control<QLineEdit>("Text1")->setText(QStringLiteral("old"));
    state().CurrentRecord = 1;
    CallCurrentContact();
    auto *box = control<QLineEdit>("Text1");
    QCOMPARE(box->text(), QStringLiteral("9,555-1234"));
    QVERIFY(QTest::qWaitForWindowActive(dialer()));
    QVERIFY(box->hasFocus());
    QCOMPARE(box->selectedText(), box->text());

    state().CurrentRecord = 2;
    CallCurrentContact();
    QCOMPARE(box->text(), QStringLiteral("9,1 (212) 555-9876"));
    QCOMPARE(box->selectedText(), box->text());

    // No contact: what the settings alone give.
    state().CurrentRecord = 0;
    CallCurrentContact();
    // With no contact, the phone and the country are empty. An empty country differs from the
    // user's, so the prefix for abroad is added, with nothing after it.
    QCOMPARE(box->text(), QStringLiteral("9,011 "));

    QCOMPARE(looks(dialer()), IdleLooks);
    QCOMPARE(fx->dialogs.shown().size(), 0);
    QTest::qWait(50);
    QCOMPARE(modem->received(), QByteArray());
}

void tst_dialer::enterDialsAndEscCloses()
{
    // With no port set, the dial ends at once in a message. That shows that Enter reached the Dial
    // button without needing a modem.
    state().Settings.ComPort = QString();
    ShowDialer();
    QPointer<DIALER> w = dialer();
    auto *box = control<QLineEdit>("Text1");
    box->setFocus();
    QTest::keyClicks(box, "555");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(fx->dialogs.messages(),
             QStringList{"COM: not available. Change the CommPort property to another port."});
    QCOMPARE(looks(w), IdleLooks);

    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(!w);
}

void tst_dialer::programEndingHangsUp()
{
    startModem(QStringLiteral("never"));
    ShowDialer();
    QPointer<DIALER> w = dialer();
    control<QLineEdit>("Text1")->setText(QStringLiteral("555-1234"));

    // Exit, the toolbar's Exit and Esc of the main window end the event loops
    // at once, this wait's among them.
    repeatWhileDialing([&] {
        if (modem->received() != "ATDT555-1234;\r")
            return false;
        QCoreApplication::exit(0);
        return true;
    });
    QTest::mouseClick(control("DialButton"), Qt::LeftButton);

    // Unlike closing, ending the program leaves the window in place. The dial must still return to
    // idle and hang up, though no one pressed Cancel.
    QVERIFY(w);
    QCOMPARE(looks(w), IdleLooks);
    QCOMPARE(fx->dialogs.shown().size(), 0);
    QVERIFY2(modem->waitForReceived("ATDT555-1234;\rATH\r"), modem->received().constData());
}

QTEST_MAIN(tst_dialer)
#include "tst_dialer.moc"
