// The mail composer, driven offscreen: its controls and menus, how it fills
// and checks its boxes, its commands, and whole sends, both through the real
// mail server (aiosmtpd, writing each message to a maildir) and through
// scripted hostile servers on the same private loopback: servers that hang
// up, fall silent or stop taking the message, and the machine's host name
// as HELO and the Message-ID give it.

#include "tests/comms/MailParser.h"
#include "tests/comms/NetworkTestSupport.h"

#include "comms/CommsCommands.h"
#include "comms/frmFinger.h"
#include "comms/frmMail.h"
#include "core/ProgramState.h"
#include "dialogs/DialogCommands.h"
#include "tests/support/TestSupport.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>

#include <unistd.h>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

const QString MailServer = QStringLiteral("127.0.0.1"); // the real one
const QString Hostile = QStringLiteral("127.0.0.2");    // the scripted ones
const QString Nobody = QStringLiteral("127.0.0.3");     // nothing listens

// The time limits a five hundredth of the real ones: the greeting's 5
// minutes are 600 ms, the QUIT's short wait 10 ms.
std::chrono::milliseconds shortLimit(std::chrono::milliseconds real) { return real / 500; }

// The machine's name for as long as it lives; the test program runs in a
// UTS namespace of its own (NetworkTestSupport.h), so only it sees the name.
class HostName
{
public:
    // Saves the current name first, then sets the new one. When the system refuses the change,
    // set_ stays false and the old name remains, so a test has to check set() before it relies on
    // the name.
    explicit HostName(const QByteArray &name)
    {
        // Zeroed and filled to at most 255 bytes, so the last byte stays zero and the text is
        // terminated even when gethostname() cuts a long name.
        char old[256] = {};
        ::gethostname(old, sizeof old - 1);
        old_ = old;
        set_ = ::sethostname(name.constData(), size_t(name.size())) == 0;
    }
    ~HostName()
    {
        // Puts a name back only if the constructor changed it.
        if (set_)
            ::sethostname(old_.constData(), size_t(old_.size()));
    }
    // A copy would put the old name back at its own end, while the first object still counts on
    // the new one.
    HostName(const HostName &) = delete;
    HostName &operator=(const HostName &) = delete;
    bool set() const { return set_; }

private:
    QByteArray old_;
    bool set_ = false;
};

// The Message-ID of a mail as stored, or empty.
QByteArray messageId(const QByteArray &stored)
{
    // The first match wins; the headers come before the body, so a body line that looks the same
    // is not reached when the header exists.
    for (const QByteArray &line : stored.split('\n')) {
        // "Message-ID: " is 12 characters long, so mid(12) starts at the "<"; trimmed() also drops
        // a "\r" left over from splitting at "\n" alone.
        if (line.startsWith("Message-ID: "))
            return line.mid(12).trimmed();
    }
    return {};
}

// A mail server that answers every command as a lenient one does, except
// where `answer` says otherwise (given the command line, or "<message>" for
// the message text; an empty answer says nothing, "<close>" hangs up).
class FakeSmtp : public ScriptedServer
{
public:
    // Asked anew for every command, so a test can replace it while a connection is open. With no
    // function set, or when it returns "<default>", standard() replies.
    std::function<QByteArray(const QByteArray &)> answer;
    // Empty means the client is let in but hears nothing.
    QByteArray greeting = "220 fake ready\r\n";
    QHostAddress clientAddress; // of the last connection, kept past its end

    FakeSmtp()
    {
        // Starts the reading over, so that one server can take a second send. A test that puts its
        // own function here loses these resets, the greeting and clientAddress, which does no harm
        // as long as it makes a single connection and does not ask for the address.
        onConnect = [this](QTcpSocket *s) {
            clientAddress = s->peerAddress();
            offset_ = 0;
            inData_ = false;
            if (!greeting.isEmpty())
                s->write(greeting);
        };
        // `all` is everything received so far, not just the new bytes; offset_ marks how much of
        // it has been handled. The loop takes every complete command there is and returns at an
        // incomplete one, to go on from the same place when more arrives.
        onData = [this](QTcpSocket *s, const QByteArray &all) {
            // Ends the loop after a reply that hung up, so commands the client sent ahead are not
            // answered on a closing connection.
            while (s->state() == QAbstractSocket::ConnectedState) {
                QByteArray command;
                if (inData_) {
                    // The search starts two bytes early so that the line end of DATA counts as the
                    // one before the dot. After "DATA\r\n" offset_ is 6 and the search starts at
                    // 4: an empty message, just ".\r\n", is found at 4, and offset_ moves on to 9.
                    const qsizetype end = all.indexOf("\r\n.\r\n", offset_ - 2);
                    if (end < 0)
                        return;
                    offset_ = end + 5;
                    inData_ = false;
                    command = "<message>";
                } else {
                    // A command counts only once its line end is here; half a line waits for the
                    // next call.
                    const qsizetype end = all.indexOf("\r\n", offset_);
                    if (end < 0)
                        return;
                    command = all.mid(offset_, end - offset_);
                    offset_ = end + 2;
                }
                // "<default>" is a marker and does not go out itself; it lets a test change the
                // reply to one command and leave the others to standard().
                QByteArray reply = answer ? answer(command) : QByteArray("<default>");
                if (reply == "<default>")
                    reply = standard(command);
                // Only a 354 turns what follows into message text. After any other reply to DATA
                // the next line is read as a command again.
                if (command == "DATA" && reply.startsWith("354"))
                    inData_ = true;
                // Hangs up without a word, and before the write below, so that the marker does not
                // reach the client.
                if (reply == "<close>") {
                    s->disconnectFromHost();
                    return;
                }
                // An empty reply writes nothing, yet the command counts as handled: the server
                // stays silent but goes on reading, so a later QUIT is still answered.
                s->write(reply);
                // disconnectFromHost() first sends what is still waiting, so the client gets the
                // 221 before the connection ends.
                if (reply.startsWith("221"))
                    s->disconnectFromHost();
            }
        };
    }

    static QByteArray standard(const QByteArray &command)
    {
        // The 354 is needed for the message to follow, and the 221 makes the caller hang up. The
        // end of the message text, "<message>", gets the same 250 as HELO, MAIL and RCPT.
        if (command == "DATA")
            return "354 go ahead\r\n";
        if (command == "QUIT")
            return "221 bye\r\n";
        return "250 OK\r\n";
    }

private:
    // Index of the first received byte not handled yet, counted from the start of the connection.
    qsizetype offset_ = 0;
    // True between the 354 and the lone dot, when input is message text and must not be split into
    // commands.
    bool inData_ = false;
};

} // namespace

// Qt Test runs the private slots in this order, with init() before and cleanup() after each one
// and once per row of a _data slot. The program state is new for each run; the real server and its
// maildir are shared by all, so a test that stores mail must also take it out again.
class tst_mailwindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void controlsAndMenus();
    void fillOnOpening();
    void noContactLeavesTheBoxesEmpty();
    void openAgainOnlyBringsToFront();
    void fillCheck_data();
    void fillCheck();
    void refusesTextThatWritesCommands();
    void selectServer();
    void prankAndSetup();
    void enterChain();
    void abortWithoutConnection();
    void closingShowsTheMainWindow();
    void fingerUsesTheContact();
    void resizeRules();

    void sendThroughTheRealServer();
    void dialogueAsTheServerSeesIt();
    void greetingInTwoPieces();
    void dataAnsweredWith250WaitsForAbort();
    void faultEndsTheSendAndLeavesTheComposerUsable_data();
    void faultEndsTheSendAndLeavesTheComposerUsable();
    void silentServerAbortAndExit();
    void floodingServer();
    void secondSendWhileRunningIsRefused();
    void refusedConnection();
    void messageIdsDifferWithinOneSecond();
    void takenMessageIsSent_data();
    void takenMessageIsSent();
    void silentServerTimesOut_data();
    void silentServerTimesOut();
    void heloNamesTheMachine_data();
    void heloNamesTheMachine();

private:
    // Shows the composer, or brings the open one to the front, and returns it; find() and send()
    // need it to be open.
    frmMail *open(ComposerFocus focus = ComposerFocus::AsItIs);
    template <class T = QWidget>
    T *find(const char *name) const
    {
        return controlIn<T>(frmMail::openWindow(), name);
    }
    // Sets only the server, the subject and the body. The recipient and the sender are already in
    // their boxes from the opening, so after this every box has text.
    void fillAll(const QString &server);
    // Presses the button instead of calling the composer, so the checks behind the button run as
    // they do for a user. What the click does at once, such as a refusal, can be checked on the
    // next line; what needs the network has to be waited for.
    void send() { QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton); }

    std::unique_ptr<ProgramFixture> fixture;
    // The lengths of the pauses the composer asked for in this test. The hook set in init() notes
    // them and returns at once, so no test waits them out.
    QList<std::chrono::milliseconds> pauses;
    // Declared before smtpServer and therefore destroyed after it: the directory the server writes
    // to outlives the server object.
    QTemporaryDir maildir;
    // Stays null when there is no private network.
    std::unique_ptr<ServerProcess> smtpServer;
    // The mails the real server stored, read and removed.
    QList<QByteArray> takeStoredMails();
};

void tst_mailwindow::initTestCase()
{
    // Returning without a failure lets the tests that need no network run; a failed check in
    // initTestCase() would keep Qt Test from running any of them.
    if (!privateNetworkMissing().isEmpty()) {
        qInfo("The tests that send mail will skip: %s", qPrintable(privateNetworkMissing()));
        return;
    }
    smtpServer = std::make_unique<ServerProcess>(
        QStringLiteral("/usr/bin/python3"),
        QStringList{"-m", "aiosmtpd", "-n", "-l", MailServer + ":25", "-c", "aiosmtpd.handlers.Mailbox",
                    maildir.filePath(QStringLiteral("box"))});
    QVERIFY2(smtpServer->started(), "cannot start aiosmtpd");
    // A started process is not yet a listening one; without this wait the first send could be
    // refused.
    QVERIFY2(waitForListener(MailServer, 25), "aiosmtpd does not listen on port 25");
}

// With no server started the pointer is null and reset() does nothing.
void tst_mailwindow::cleanupTestCase() { smtpServer.reset(); }

// Every test starts from the same two contacts and the same account, which is where the addresses
// and the name expected throughout the tests come from.
void tst_mailwindow::init()
{
    fixture = std::make_unique<ProgramFixture>();
    pauses.clear();
    // The hook writes into this object, so cleanup() takes it out again after each test.
    oskelo::testing::setSmtpPause([this](std::chrono::milliseconds ms) { pauses << ms; });
    setTable({makeRecord({"Bob", "555-1234", "bob@example.org"}), makeRecord({"Cy", "555-2345", "cy@example.org"})});
    // Records count from 1: this one is Bob, and 0 means that no contact is selected.
    state().CurrentRecord = 1;
    state().Settings.Name = QStringLiteral("Ann Smith");
    state().Settings.EmailAddress = QStringLiteral("ann@example.org");
    state().Settings.SmtpServer = QStringLiteral("smtp.example.org");
}

// Qt Test calls this after a failed or skipped test too, which is why the hooks are undone here
// and not at the end of the tests that set them. The windows go first, while the program state
// they were opened on still exists.
void tst_mailwindow::cleanup()
{
    deleteAllWindows();
    oskelo::testing::setSmtpPause({});
    // An empty function brings back the real time limits; otherwise the shortened ones would leak
    // into the next test.
    oskelo::testing::setSmtpTimerLengths({});
    fixture.reset();
}

// Empties the box as it reads. The tests wait for an exact number of files, 1 or 2, and a mail
// left behind by an earlier test would spoil that count.
QList<QByteArray> tst_mailwindow::takeStoredMails()
{
    QList<QByteArray> mails;
    // In a maildir, finished messages stand in "new", one file each.
    const QDir box(maildir.filePath(QStringLiteral("box/new")));
    for (const QString &name : box.entryList(QDir::Files, QDir::Name)) {
        QFile f(box.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            mails << f.readAll();
        f.close();
        f.remove();
    }
    return mails;
}

// Goes through the same function for the first opening and for a repeated one, so the pointer
// returned shows whether the window was reused.
frmMail *tst_mailwindow::open(ComposerFocus focus)
{
    ShowMailComposer(focus);
    return onScreen(frmMail::openWindow());
}

void tst_mailwindow::fillAll(const QString &server)
{
    state().Settings.SmtpServer = server;
    find<QLineEdit>("Text4")->setText(QStringLiteral("Plans"));
    find<QPlainTextEdit>("Text5")->setPlainText(QStringLiteral("See you at noon."));
}

void tst_mailwindow::controlsAndMenus()
{
    frmMail *w = open();
    QCOMPARE(w->objectName(), QStringLiteral("frmMail"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Email"));

    // The button row, left to right.
    QStringList captions;
    // The captions are compared in the order of the names; the positions then show that this is
    // also their order on the screen.
    QList<int> lefts;
    for (const char *name : {"Command1", "Command5", "Command2", "Command3", "Command4"}) {
        captions << find<QPushButton>(name)->text();
        lefts << find<QPushButton>(name)->x();
    }
    QCOMPARE(captions, (QStringList{"Send", "Finger", "Prank", "Exit", "Abort"}));
    QVERIFY(std::is_sorted(lefts.begin(), lefts.end()));
    QCOMPARE(find("Line1")->height(), 2);

    QStringList labels;
    // Only the central widget is searched, so labels in the status bar do not count. The children
    // come in the order they were created, and the expected list depends on that.
    for (QLabel *l : w->centralWidget()->findChildren<QLabel *>())
        labels << l->text();
    QCOMPARE(labels, (QStringList{"To:", "From:  Name", "Email:", "Subject:"}));
    QVERIFY(find<QLineEdit>("Text1")->y() < find<QLineEdit>("Text2")->y());
    QCOMPARE(find<QLineEdit>("Text2")->y(), find<QLineEdit>("Text3")->y());
    QVERIFY(find<QLineEdit>("Text3")->y() < find<QLineEdit>("Text4")->y());
    QVERIFY(find<QLineEdit>("Text4")->y() < find<QPlainTextEdit>("Text5")->y());
    QCOMPARE(find<QPlainTextEdit>("Text5")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(find<QProgressBar>("ProgressBar1")->minimum(), 0);
    // The sends further down see the bar at 1 while waiting for the greeting and at 6 during the
    // message text.
    QCOMPARE(find<QProgressBar>("ProgressBar1")->maximum(), 8);
    QVERIFY(find("StatusBar1"));
    // The socket is a named child object of the window, so it is found by name like a control.
    QVERIFY(find<QTcpSocket>("socket"));

    QStringList menus;
    QStringList entries;
    for (QAction *m : w->menuBar()->actions()) {
        menus << m->text();
        // Flattens the menus into one list: "-" is a separator and "|" the end of a menu. The two
        // "|" at the end of the expected list mean that About has no entries.
        for (QAction *a : m->menu()->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text() + u'=' + a->objectName());
        entries << QStringLiteral("|");
    }
    QCOMPARE(menus, (QStringList{"File", "Options", "About"}));
    QCOMPARE(entries, (QStringList{"Send now...=mnuSendNow", "-", "Close=mnuClose", "|",
                                   "Select SMTP server=mnuSelectServer", "Send anonymously=mnuSendAnonymously", "-",
                                   "Setup=mnuSetup", "Mail account...=mnuMailAccount", "|", "|"}));
    QCOMPARE(w->width(), twipsToPixels(frmMail::DesignClientWidth));
}

// Opening takes the recipient from the current contact and the sender and the server from the
// settings; the subject is left to the user.
void tst_mailwindow::fillOnOpening()
{
    frmMail *w = open(ComposerFocus::Subject);
    QCOMPARE(find<QLineEdit>("Text1")->text(), QStringLiteral("bob@example.org"));
    QCOMPARE(find<QLineEdit>("Text2")->text(), QStringLiteral("Ann Smith"));
    QCOMPARE(find<QLineEdit>("Text3")->text(), QStringLiteral("ann@example.org"));
    QCOMPARE(find<QLineEdit>("Text4")->text(), QString());
    QCOMPARE(w->statusText(), QStringLiteral("Server: smtp.example.org"));
    QCOMPARE(w->progress(), 0);
    QCOMPARE(int(w->dialogue().SmtpStep()), 0);
    // The window's own focusWidget() is asked, which names the box chosen inside this window
    // whether or not the window is the active one.
    QCOMPARE(w->focusWidget(), find("Text4"));
    QVERIFY(fixture->dialogs.shown().isEmpty());
}

void tst_mailwindow::noContactLeavesTheBoxesEmpty()
{
    // The name and address in the settings are still there, yet the sender's boxes must stay empty
    // too: without a contact the filling stops before it puts in anything, and the status shows no
    // server either.
    state().CurrentRecord = 0;
    frmMail *w = open();
    QVERIFY(w && w->isVisible());
    QCOMPARE(fixture->dialogs.messages(), QStringList{"No contact is selected."});
    for (const char *name : {"Text1", "Text2", "Text3"})
        QCOMPARE(find<QLineEdit>(name)->text(), QString());
    QCOMPARE(w->statusText(), QString());
}

void tst_mailwindow::openAgainOnlyBringsToFront()
{
    frmMail *w = open();
    find<QLineEdit>("Text1")->setText(QStringLiteral("typed@example.org"));
    // Another contact is now current. If the second opening filled the boxes again, it would
    // overwrite the address typed above. The focus asked for is still obeyed.
    state().CurrentRecord = 2;
    QCOMPARE(open(ComposerFocus::Subject), w);
    QCOMPARE(find<QLineEdit>("Text1")->text(), QStringLiteral("typed@example.org"));
    QCOMPARE(w->focusWidget(), find("Text4"));
}

void tst_mailwindow::fillCheck_data()
{
    QTest::addColumn<QString>("emptyBox");
    QTest::addColumn<QString>("message");
    // The same text for all five boxes: the message does not say which one is empty.
    const QString fill = QStringLiteral("Please fill out all fields before sending message!");
    QTest::newRow("To") << "Text1" << fill;
    QTest::newRow("Name") << "Text2" << fill;
    QTest::newRow("Email") << "Text3" << fill;
    QTest::newRow("Subject") << "Text4" << fill;
    QTest::newRow("body") << "Text5" << fill;
    // Blanks fill a box; the check that follows is the server's.
    QTest::newRow("blanks only") << "" << "Please enter mail server from the options menu!";
}

void tst_mailwindow::fillCheck()
{
    QFETCH(QString, emptyBox);
    QFETCH(QString, message);
    frmMail *w = open();
    fillAll(QString());
    // The row without a box name fills the subject and the body with blanks and leaves the server
    // empty, so the message shows which check comes second.
    if (emptyBox.isEmpty()) {
        find<QLineEdit>("Text4")->setText(QStringLiteral("  "));
        find<QPlainTextEdit>("Text5")->setPlainText(QStringLiteral(" "));
    } else if (emptyBox == u"Text5") {
        find<QPlainTextEdit>("Text5")->clear();
    } else {
        // The temporary byte array lives until the end of the whole statement, so the pointer into
        // it is valid during the call.
        find<QLineEdit>(emptyBox.toLatin1().constData())->clear();
    }
    // Set directly and not through the menu, so the status line keeps the server it showed at
    // opening; the last check holds for the row with an empty server as well.
    state().Settings.SmtpServer = emptyBox.isEmpty() ? QString() : QStringLiteral("smtp.example.org");
    send();
    QCOMPARE(fixture->dialogs.messages(), QStringList{message});
    // The click has returned and no event loop has run since, so a connection attempt would show
    // here as a state other than unconnected.
    QCOMPARE(w->socket()->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(w->statusText(), QStringLiteral("Server: smtp.example.org"));
}

void tst_mailwindow::refusesTextThatWritesCommands()
{
    frmMail *w = open();
    fillAll(QStringLiteral("smtp.example.org"));
    // Sent as it is, the line break would end the Subject header and the rest would stand as a Bcc
    // header of its own.
    find<QLineEdit>("Text4")->setText(QStringLiteral("Hi\r\nBcc: everyone@example.org"));
    send();
    QCOMPARE(fixture->dialogs.messages().size(), 1);
    QVERIFY(fixture->dialogs.messages().constFirst().startsWith(u"The subject holds a line break"));
    QCOMPARE(w->socket()->state(), QAbstractSocket::UnconnectedState);
}

void tst_mailwindow::selectServer()
{
    frmMail *w = open();
    // One answer is given for one question. The second time the menu entry is used no answer is
    // waiting, and the question counts as cancelled.
    fixture->dialogs.answerInput(QStringLiteral("mail.example.net"));
    find<QAction>("mnuSelectServer")->trigger();
    QCOMPARE(fixture->dialogs.shown().constFirst().text, QStringLiteral("Enter new server address"));
    QCOMPARE(fixture->dialogs.shown().constFirst().title, QStringLiteral("SMTP Server"));
    QCOMPARE(state().Settings.SmtpServer, QStringLiteral("mail.example.net"));
    QCOMPARE(w->statusText(), QStringLiteral("Server: mail.example.net"));

    // Cancelling empties the server, and Send then asks for one.
    find<QAction>("mnuSelectServer")->trigger();
    QCOMPARE(state().Settings.SmtpServer, QString());
    QCOMPARE(w->statusText(), QStringLiteral("Server: "));
    // The boxes must be full, or the check for empty ones would speak first and the missing server
    // would not be reached.
    fillAll(QString());
    // Drops the two server questions, so that only the message of this send is compared.
    fixture->dialogs.clear();
    find<QAction>("mnuSendNow")->trigger();
    QCOMPARE(fixture->dialogs.messages(), QStringList{"Please enter mail server from the options menu!"});
}

void tst_mailwindow::prankAndSetup()
{
    open();
    QTest::mouseClick(find<QPushButton>("Command2"), Qt::LeftButton);
    QCOMPARE(find<QLineEdit>("Text2")->text(), QStringLiteral("***************"));
    QCOMPARE(find<QLineEdit>("Text3")->text(), QStringLiteral("no-reply@example.invalid"));
    // Changed in between, so that the next check proves the menu entry did the work and not the
    // button before it.
    find<QLineEdit>("Text2")->setText(QStringLiteral("x"));
    find<QAction>("mnuSendAnonymously")->trigger();
    QCOMPARE(find<QLineEdit>("Text2")->text(), QStringLiteral("***************"));

    find<QAction>("mnuSetup")->trigger();
    QVERIFY(fixture->dialogs.messages().isEmpty());
    QWidget *setup = setupDialogWindow();
    QVERIFY(setup);
    QVERIFY(setup->isVisible());
    setup->close();
}

void tst_mailwindow::enterChain()
{
    frmMail *w = open();
    // QApplication::focusWidget() is null while no window of the program is active, and every step
    // below reads it.
    QApplication::setActiveWindow(w);
    // Puts the focus in the named box, presses Enter and returns the name of the box that has the
    // focus afterwards, or an empty string if none has.
    const auto enterIn = [this](const char *name) {
        QWidget *box = find(name);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    QCOMPARE(enterIn("Text2"), QStringLiteral("Text3"));
    QCOMPARE(enterIn("Text3"), QStringLiteral("Text4"));
    QCOMPARE(enterIn("Text4"), QStringLiteral("Text5"));
    // The key press must only move the focus. One that also reached the next box would leave a
    // line break in the body.
    QCOMPARE(find<QLineEdit>("Text4")->text(), QString());
    QCOMPARE(find<QPlainTextEdit>("Text5")->toPlainText(), QString());
    // In the To box and the body Enter acts as it always does.
    QCOMPARE(enterIn("Text1"), QStringLiteral("Text1"));
    QCOMPARE(enterIn("Text5"), QStringLiteral("Text5"));
    // Exactly one line break, the one just typed; none of the steps before may have added another.
    QCOMPARE(find<QPlainTextEdit>("Text5")->toPlainText(), QStringLiteral("\n"));
}

void tst_mailwindow::abortWithoutConnection()
{
    frmMail *w = open();
    QTest::mouseClick(find<QPushButton>("Command4"), Qt::LeftButton);
    QCOMPARE(w->statusText(), QStringLiteral("Not connected!"));
    QCOMPARE(w->progress(), 0);
}

void tst_mailwindow::closingShowsTheMainWindow()
{
    auto *main = new QWidget;
    // Nothing but this object name tells the composer that the plain widget is its main window.
    main->setObjectName(QStringLiteral("frmMain"));
    frmMail *w = open();
    QVERIFY(!main->isVisible());
    QTest::mouseClick(find<QPushButton>("Command3"), Qt::LeftButton);
    QVERIFY(fixture->dialogs.shown().isEmpty()); // no connection, no question
    // The window may go away only after the click has returned, so this waits, and it asks
    // openWindow() because `w` may no longer point to a living window.
    QTRY_VERIFY(!frmMail::openWindow());
    QVERIFY(main->isVisible());
    Q_UNUSED(w);
}

void tst_mailwindow::fingerUsesTheContact()
{
    open();
    // The address in the To box now differs from the contact's, so the result shows which of the
    // two is passed on.
    find<QLineEdit>("Text1")->setText(QStringLiteral("someone@else.example"));
    QTest::mouseClick(find<QPushButton>("Command5"), Qt::LeftButton);
    QVERIFY(frmFinger::openWindow());
    QCOMPARE(frmFinger::openWindow()->findChild<QLineEdit *>(QStringLiteral("tFinger"))->text(),
             QStringLiteral("bob@example.org"));
}

void tst_mailwindow::resizeRules()
{
    frmMail *w = open();
    w->resize(900, 600);
    QTRY_COMPARE(w->size(), QSize(900, 600));
    // The rules count from the outer frame in twips, not from the client area, so the frame is
    // read only after the new size has arrived.
    const QRect frame = w->frameGeometry();
    const double W = pixelsToTwips(frame.width());
    const double H = pixelsToTwips(frame.height());
    QCOMPARE(find("Text5")->size(), QSize(twipsToPixels(W - 400), twipsToPixels(H - 2700)));
    QCOMPARE(find("ProgressBar1")->x(), twipsToPixels(W - 2870));
    // The rule counts from below the menu bar, while y() counts from the top of the window, so the
    // height of the bar is added.
    QCOMPARE(find("ProgressBar1")->y(), w->menuBar()->height() + twipsToPixels(H - 965));
    // QRect::right() is the last column inside the rectangle, one less than the edge: a line at x
    // 0 with a width of 900 has a right() of 899.
    QCOMPARE(find("Line1")->geometry().right() + 1, twipsToPixels(W));

    // Too low for the body's height rule: that one is skipped, the others apply.
    const QSize body = find("Text5")->size();
    w->resize(200, 150);
    QTRY_COMPARE(w->size(), QSize(200, 150));
    QCOMPARE(find("Text5")->height(), body.height());
    QCOMPARE(find("Text5")->width(), twipsToPixels(pixelsToTwips(w->frameGeometry().width()) - 400));
    QCOMPARE(find("Line1")->geometry().right() + 1, twipsToPixels(pixelsToTwips(w->frameGeometry().width())));
}

// ---- with servers

void tst_mailwindow::sendThroughTheRealServer()
{
    REQUIRE_PRIVATE_NETWORK();
    frmMail *w = open();
    fillAll(MailServer);
    find<QLineEdit>("Text4")->setText(QStringLiteral("Plans for Friday"));
    // Each line tries the dot rule of SMTP. A lone "." would end the message early, so the sender
    // doubles a leading dot and the server takes one away; "..two dots" must arrive with two dots,
    // neither one nor three.
    const QString body = QStringLiteral(".hidden start\n..two dots\n.\nlast line\n");
    find<QPlainTextEdit>("Text5")->setPlainText(body);
    send();
    QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), QStringLiteral("Message sent!"), 10000);
    // Exactly one pause, of two seconds, belongs to a successful send.
    QCOMPARE(pauses, (QList<std::chrono::milliseconds>{std::chrono::milliseconds(2000)}));
    QCOMPARE(w->progress(), 0);
    QCOMPARE(int(w->dialogue().SmtpStep()), 7);
    QVERIFY(fixture->dialogs.shown().isEmpty());

    // The server stores the mail in its own process, so the file is waited for and not expected at
    // once.
    QTRY_COMPARE(QDir(maildir.filePath(QStringLiteral("box/new"))).entryList(QDir::Files).size(), 1);
    // value(0) gives an empty array when nothing could be read, and the checks below then fail
    // instead of reading past the end of the list.
    const QByteArray stored = takeStoredMails().value(0);

    // The envelope, as the server recorded it.
    QVERIFY2(stored.contains("\nX-MailFrom: ann@example.org\n"), stored.constData());
    QVERIFY(stored.contains("\nX-RcptTo: bob@example.org\n"));
    // Headers and body byte for byte (the maildir keeps LF line ends and
    // adds the envelope headers after ours).
    MailMessage m;
    m.FromName = QStringLiteral("Ann Smith");
    m.ToAddress = QStringLiteral("bob@example.org");
    m.FromAddress = QStringLiteral("ann@example.org");
    m.Subject = QStringLiteral("Plans for Friday");
    m.Body = body;
    // The Message-ID's random part is the one thing not known beforehand.
    const QByteArray id = messageId(stored);
    // The random part is the 16 hexadecimal digits right before the "@". An id with
    // "0123456789abcdef@" in it gives the number 0x0123456789abcdef, and composing the same mail
    // with that number must give the same bytes.
    const quint64 unique = id.mid(id.indexOf('@') - 16, 16).toULongLong(nullptr, 16);
    QByteArray expected = asReceived(composeMessageText(m, currentDateTime(), smtpLocalHostName(), unique));
    expected.replace("\r\n", "\n");
    QByteArray withoutEnvelope;
    // Leaves out the three headers the server added. Splitting at "\n" yields an empty piece after
    // the last line end, so the loop adds one line end too many: "a\nb\n" becomes "a\nb\n\n", and
    // chop(1) takes it off again.
    for (const QByteArray &line : stored.split('\n')) {
        if (!line.startsWith("X-Peer: ") && !line.startsWith("X-MailFrom: ") && !line.startsWith("X-RcptTo: "))
            withoutEnvelope += line + '\n';
    }
    withoutEnvelope.chop(1);
    QCOMPARE(withoutEnvelope, expected);
    // The blank line before ".hidden start" ends the headers. The body's own last line end is kept
    // and the message text adds one more, hence two at the end.
    QVERIFY(stored.endsWith("\n\n.hidden start\n..two dots\n.\nlast line\n\n"));

    const QJsonObject parsed = parseMail(stored);
    QCOMPARE(parsed[u"Subject"].toString(), QStringLiteral("Plans for Friday"));
    QCOMPARE(parsed[u"From.address"].toString(), QStringLiteral("ann@example.org"));
    QCOMPARE(parsed[u"body"].toString(), body + u'\n');
    QCOMPARE(parsed[u"defects"].toArray().size(), 0);
}

void tst_mailwindow::dialogueAsTheServerSeesIt()
{
    REQUIRE_PRIVATE_NETWORK();
    FakeSmtp server;
    QVERIFY(server.listen(Hostile, 25));
    frmMail *w = open();
    fillAll(Hostile);
    send();
    // Set during the click itself, before any network event has been handled.
    QCOMPARE(w->statusText(), QStringLiteral("Connecting to 127.0.0.2"));
    QTRY_COMPARE(w->statusText(), QStringLiteral("Message sent!"));
    const QByteArray got = server.received();
    // Worked out from the address the server saw, because a host name without a dot is replaced by
    // that address in HELO.
    const QByteArray host = smtpHeloName(smtpLocalHostName(), server.clientAddress).toLatin1();
    QVERIFY2(got.startsWith("HELO " + host + "\r\nMAIL FROM:<ann@example.org>\r\nRCPT TO:<bob@example.org>\r\n"
                                                "DATA\r\nTo: bob@example.org\r\n"),
             got.constData());
    // The blank line ends the headers, and the lone dot ends the text before QUIT follows.
    QVERIFY(got.endsWith("\r\n\r\nSee you at noon.\r\n.\r\nQUIT\r\n"));
    QCOMPARE(got.count("HELO"), 1);
}

void tst_mailwindow::greetingInTwoPieces()
{
    REQUIRE_PRIVATE_NETWORK();
    FakeSmtp server;
    server.greeting.clear();
    // flush() sends "22" off on its own, and the rest follows 50 ms later. A client that took each
    // piece it reads for a whole reply would fail on "22". The timer belongs to the socket and
    // dies with it.
    server.onConnect = [](QTcpSocket *s) {
        s->write("22");
        s->flush();
        QTimer::singleShot(50, s, [s] { s->write("0 split greeting\r\n"); });
    };
    QVERIFY(server.listen(Hostile, 25));
    frmMail *w = open();
    fillAll(Hostile);
    send();
    QTRY_COMPARE(w->statusText(), QStringLiteral("Message sent!"));
    // The two pieces are one greeting and must start the dialogue once.
    QCOMPARE(server.received().count("HELO"), 1);
}

void tst_mailwindow::dataAnsweredWith250WaitsForAbort()
{
    REQUIRE_PRIVATE_NETWORK();
    FakeSmtp server;
    // 250 means success elsewhere, but only 354 invites the message text, so the composer must not
    // start sending it here.
    server.answer = [](const QByteArray &c) { return c == "DATA" ? QByteArray("250 sure\r\n") : "<default>"; };
    QVERIFY(server.listen(Hostile, 25));
    frmMail *w = open();
    fillAll(Hostile);
    send();
    QTRY_COMPARE(int(w->dialogue().SmtpStep()), 5);
    // Time for a wrong next step to happen: the server must still have DATA as the last thing it
    // received.
    QTest::qWait(100);
    QCOMPARE(w->progress(), 6);
    QCOMPARE(w->statusText(), QStringLiteral("Sending Message..."));
    QVERIFY(server.received().endsWith("DATA\r\n"));
    QTest::mouseClick(find<QPushButton>("Command4"), Qt::LeftButton);
    QCOMPARE(w->statusText(), QStringLiteral("Send aborted"));
    QCOMPARE(w->progress(), 0);
    QCOMPARE(w->socket()->state(), QAbstractSocket::UnconnectedState);
    // The closing of the aborted connection must not replace the message with one about a dropped
    // connection.
    QTest::qWait(50);
    QCOMPARE(w->statusText(), QStringLiteral("Send aborted"));
}

void tst_mailwindow::faultEndsTheSendAndLeavesTheComposerUsable_data()
{
    QTest::addColumn<QByteArray>("command"); // the first command the server answers its own way
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("lastReceived");

    // A reply that is no reply: shown as text, never as rich text, and the
    // dialogue is ended politely.
    QTest::newRow("garbage reply to MAIL") << QByteArray("MAIL") << QByteArray("what is <b>this</b>?\r\n")
                                           << "Error while sending message!" << 3
                                           << QStringList{"what is <b>this</b>?"} << QByteArray("QUIT\r\n");
    // No QUIT here, as there is no one left to hear it, and no message box: the status line alone
    // tells the user.
    QTest::newRow("server hangs up at RCPT") << QByteArray("RCPT") << QByteArray("<close>")
                                             << "Connection dropped by server!" << 4 << QStringList()
                                             << QByteArray("RCPT TO:<bob@example.org>\r\n");
}

void tst_mailwindow::faultEndsTheSendAndLeavesTheComposerUsable()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    QFETCH(QString, status);
    QFETCH(int, progress);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, lastReceived);
    FakeSmtp server;
    server.answer = [command, answer](const QByteArray &c) {
        return c.startsWith(command) ? answer : QByteArray("<default>");
    };
    QVERIFY(server.listen(Hostile, 25));
    frmMail *w = open();
    fillAll(Hostile);
    send();
    QTRY_COMPARE(w->statusText(), status);
    QCOMPARE(w->progress(), progress);
    QCOMPARE(fixture->dialogs.messages(), messages);
    QTRY_VERIFY(server.received().endsWith(lastReceived));
    // The second send below needs this: while the old connection is still open, Send refuses to
    // start.
    QTRY_COMPARE(w->socket()->state(), QAbstractSocket::UnconnectedState);
    // Nothing that arrives late overwrites the outcome.
    QTest::qWait(50);
    QCOMPARE(w->statusText(), status);

    // The next Send runs a whole new dialogue.
    server.answer = {};
    fixture->dialogs.clear();
    send();
    QTRY_COMPARE(w->statusText(), QStringLiteral("Message sent!"));
    QVERIFY(fixture->dialogs.shown().isEmpty());
}

void tst_mailwindow::silentServerAbortAndExit()
{
    REQUIRE_PRIVATE_NETWORK();
    FakeSmtp server;
    server.greeting.clear();
    QVERIFY(server.listen(Hostile, 25));
    frmMail *w = open();
    fillAll(Hostile);
    send();
    QTRY_COMPARE(w->statusText(), QStringLiteral("Connect: 127.0.0.2"));
    // The connection stands, but the dialogue has not begun: the greeting is still missing.
    QCOMPARE(w->progress(), 1);

    // Exit asks; Cancel keeps the window and the connection.
    QTest::mouseClick(find<QPushButton>("Command3"), Qt::LeftButton);
    // No answer was prepared, so the question counts as cancelled.
    QCOMPARE(fixture->dialogs.questions(), QStringList{"Connection still open. Abort?"});
    QVERIFY(frmMail::openWindow());
    QCOMPARE(w->socket()->state(), QAbstractSocket::ConnectedState);

    // A late greeting still drives the dialogue that was kept.
    server.answer = [](const QByteArray &) { return QByteArray(); };
    server.client()->write("220 sorry for the wait\r\n");
    QTRY_VERIFY(server.received().startsWith("HELO "));
    QCOMPARE(int(w->dialogue().SmtpStep()), 1);

    // OK closes both.
    fixture->dialogs.answerYes();
    find<QAction>("mnuClose")->trigger();
    QTRY_VERIFY(!frmMail::openWindow());
    // Seen from the server's side: its socket has either gone or is no longer connected, so the
    // composer did close the connection and not only the window.
    QTRY_VERIFY(!server.client() || server.client()->state() != QAbstractSocket::ConnectedState);
}

void tst_mailwindow::floodingServer()
{
    REQUIRE_PRIVATE_NETWORK();
    FakeSmtp server;
    server.greeting.clear();
    QTimer flood;
    server.onConnect = [&flood, &server](QTcpSocket *) {
        // Sends 64 KiB about every millisecond and not one line end, so no reply is ever complete.
        // It adds nothing while 1 MiB or more is waiting, which keeps the test's own memory small
        // once the client reads more slowly.
        QObject::connect(&flood, &QTimer::timeout, &server, [&server] {
            if (server.client() && server.client()->state() == QAbstractSocket::ConnectedState
                && server.client()->bytesToWrite() < 1024 * 1024)
                server.client()->write(QByteArray(64 * 1024, 'x'));
        });
        flood.start(1);
    };
    QVERIFY(server.listen(Hostile, 25));
    frmMail *w = open();
    fillAll(Hostile);
    send();
    // The composer must give up by itself, although no reply ends and data keeps coming.
    QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), QStringLiteral("Error while sending message!"), 10000);
    flood.stop();
    QCOMPARE(fixture->dialogs.messages().size(), 1);
    QVERIFY(fixture->dialogs.messages().constFirst().startsWith(u"xxxx"));
    // The user sees the beginning of the flood, cut to the limit.
    QCOMPARE(fixture->dialogs.messages().constFirst().size(), SmtpDialogue::LongestShownReply);
    QCOMPARE(w->socket()->state(), QAbstractSocket::UnconnectedState);
}

void tst_mailwindow::secondSendWhileRunningIsRefused()
{
    REQUIRE_PRIVATE_NETWORK();
    FakeSmtp server;
    server.greeting.clear();
    QVERIFY(server.listen(Hostile, 25));
    frmMail *w = open();
    fillAll(Hostile);
    send();
    // Still connecting counts as a connection that is open.
    send();
    // The first send goes on undisturbed; the click is answered with a message and not queued.
    QCOMPARE(fixture->dialogs.messages(), QStringList{"A message is being sent. Wait for it, or press Abort first."});
    QTRY_COMPARE(w->statusText(), QStringLiteral("Connect: 127.0.0.2"));
    // Changed while the first send waits for the greeting, to show below which text goes out.
    find<QLineEdit>("Text4")->setText(QStringLiteral("Changed"));
    send();
    QCOMPARE(fixture->dialogs.messages().size(), 2);
    server.client()->write("220 now\r\n");
    QTRY_COMPARE(w->statusText(), QStringLiteral("Message sent!"));
    // The message copied at the first Send went out, not the boxes' new text.
    QVERIFY(server.received().contains("Subject: Plans\r\n"));
    QCOMPARE(server.received().count("HELO"), 1);
}

void tst_mailwindow::refusedConnection()
{
    REQUIRE_PRIVATE_NETWORK();
    frmMail *w = open();
    fillAll(Nobody);
    send();
    // With nothing listening, the system refuses the connection at once. The user reads it in the
    // status line, and no message box opens.
    QTRY_COMPARE(w->statusText(), QStringLiteral("Connection refused"));
    QCOMPARE(w->progress(), 0);
    QVERIFY(fixture->dialogs.shown().isEmpty());
}

// Two mails from one machine in the same second (the fixture's clock stands
// still) reach the receiver as two, not as one message sent twice.
void tst_mailwindow::messageIdsDifferWithinOneSecond()
{
    REQUIRE_PRIVATE_NETWORK();
    frmMail *w = open();
    fillAll(MailServer);
    for (int i = 0; i < 2; ++i) {
        // Each click replaces the status with "Connecting to ..." before it returns, so the wait
        // below cannot be satisfied by the first mail's "Message sent!".
        send();
        QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), QStringLiteral("Message sent!"), 10000);
    }
    QTRY_COMPARE(QDir(maildir.filePath(QStringLiteral("box/new"))).entryList(QDir::Files).size(), 2);
    const QList<QByteArray> mails = takeStoredMails();
    const QByteArray first = messageId(mails.value(0));
    const QByteArray second = messageId(mails.value(1));
    // Two mails without an id would give two empty arrays, which are equal and so fail here too.
    QVERIFY2(first != second, first.constData());
    // The form stays: the local time, then the random part, "@", the host.
    const QRegularExpression form(QStringLiteral("^<\\d+/\\d+/\\d{4}\\.\\d+\\.\\d\\d\\.\\d\\d\\.[AP]M\\.[0-9a-f]{16}@")
                                  + QRegularExpression::escape(smtpLocalHostName()) + QStringLiteral(">$"));
    for (const QByteArray &mail : mails) {
        QVERIFY2(form.match(QString::fromLatin1(messageId(mail))).hasMatch(), messageId(mail).constData());
        const QJsonObject parsed = parseMail(mail);
        // The mail parser must read the id as it was written, without finding anything wrong with
        // it.
        QCOMPARE(parsed[u"Message-ID"].toString(), QString::fromLatin1(messageId(mail)));
        QVERIFY(parsed[u"Message-ID.defects"].toArray().isEmpty());
    }
}

void tst_mailwindow::takenMessageIsSent_data()
{
    QTest::addColumn<QByteArray>("quitAnswer"); // as FakeSmtp's `answer` gives it
    QTest::addColumn<bool>("shortLimits");
    // The empty answer leaves the composer waiting, so only that row needs the short limits; the
    // other two get a reaction at once.
    QTest::newRow("server hangs up instead of answering QUIT") << QByteArray("<close>") << false;
    QTest::newRow("QUIT never answered") << QByteArray() << true;
    QTest::newRow("QUIT refused") << QByteArray("500 no such command\r\n") << false;
}

// The server took the message; whatever it does with QUIT, the user is told
// the mail is sent, and the composer lets the connection go.
void tst_mailwindow::takenMessageIsSent()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(QByteArray, quitAnswer);
    QFETCH(bool, shortLimits);
    // Must be set before the send that uses them; cleanup() undoes it.
    if (shortLimits)
        oskelo::testing::setSmtpTimerLengths(shortLimit);
    FakeSmtp server;
    server.answer = [quitAnswer](const QByteArray &c) { return c == "QUIT" ? quitAnswer : "<default>"; };
    QVERIFY(server.listen(Hostile, 25));
    frmMail *w = open();
    fillAll(Hostile);
    send();
    QTRY_COMPARE(w->statusText(), QStringLiteral("Message sent!"));
    QVERIFY(server.received().endsWith("\r\n.\r\nQUIT\r\n"));
    // One pause for every way QUIT can go wrong, the same as after a QUIT that was answered.
    QCOMPARE(pauses, (QList<std::chrono::milliseconds>{std::chrono::milliseconds(2000)}));
    QCOMPARE(w->progress(), 0);
    QVERIFY(fixture->dialogs.shown().isEmpty());
    QCOMPARE(w->socket()->state(), QAbstractSocket::UnconnectedState);
    // A late hang-up or timeout must not turn the sent mail into an error.
    QTest::qWait(50);
    QCOMPARE(w->statusText(), QStringLiteral("Message sent!"));
}

void tst_mailwindow::silentServerTimesOut_data()
{
    QTest::addColumn<QByteArray>("silentAt"); // the command left unanswered, or "greeting"
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("progress");

    // The messages name the real limits although the test runs the short ones: 5 minutes shrink to
    // 600 ms, 2 minutes to 240 ms, 3 minutes to 360 ms. The longest, 10 minutes, takes 1.2 seconds
    // and fits well into the 10 seconds the test waits.
    QTest::newRow("greeting") << QByteArray("greeting") << "The server sent no greeting within 5 minutes." << 1;
    QTest::newRow("HELO") << QByteArray("HELO") << "The server did not answer HELO within 5 minutes." << 2;
    QTest::newRow("MAIL FROM") << QByteArray("MAIL") << "The server did not answer MAIL FROM within 5 minutes." << 3;
    QTest::newRow("RCPT TO") << QByteArray("RCPT") << "The server did not answer RCPT TO within 5 minutes." << 4;
    QTest::newRow("DATA") << QByteArray("DATA") << "The server did not answer DATA within 2 minutes." << 5;
    QTest::newRow("message") << QByteArray("<message>") << "The server did not answer the message text within 10 minutes."
                             << 6;
    QTest::newRow("server stops reading the message")
        << QByteArray("reading") << "The server took none of the message text for 3 minutes." << 6;
}

// A server that stops answering ends the send on the error path, with the
// step and the wait named, instead of leaving the status as it is for ever.
void tst_mailwindow::silentServerTimesOut()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(QByteArray, silentAt);
    QFETCH(QString, shown);
    QFETCH(int, progress);
    oskelo::testing::setSmtpTimerLengths(shortLimit);
    FakeSmtp server;
    if (silentAt == "greeting")
        server.greeting.clear();
    const bool stopsReading = silentAt == "reading";
    // The return type is spelled out because the two returns differ, a string literal and a byte
    // array.
    server.answer = [&server, silentAt, stopsReading](const QByteArray &c) -> QByteArray {
        if (stopsReading && c == "DATA") {
            // Takes no more of what the client sends: the kernel's buffers
            // fill, and the rest of the message cannot go out.
            QTcpSocket *s = server.client();
            // Without readyRead the server handles no more input, and with a read buffer of one
            // byte Qt stops fetching data from the system. The 354 returned here still goes out,
            // as the call that handles DATA is still running.
            QObject::disconnect(s, &QTcpSocket::readyRead, nullptr, nullptr);
            s->setReadBufferSize(1);
            return "354 go ahead\r\n";
        }
        // "greeting" and "reading" match no command, so those rows get the normal replies here;
        // their silence is made elsewhere.
        return c.startsWith(silentAt) ? QByteArray() : QByteArray("<default>");
    };
    QVERIFY(server.listen(Hostile, 25));
    frmMail *w = open();
    fillAll(Hostile);
    // 99 letters and a line end, 100,000 times: ten million characters.
    if (stopsReading) // more than the kernel holds on the way
        find<QPlainTextEdit>("Text5")->setPlainText(QString(99, u'x').append(u'\n').repeated(100000));
    send();
    QTRY_COMPARE_WITH_TIMEOUT(w->statusText(), QStringLiteral("Error while sending message!"), 10000);
    QCOMPARE(fixture->dialogs.messages(), QStringList{shown});
    QCOMPARE(w->progress(), progress);
    QCOMPARE(w->socket()->state(), QAbstractSocket::UnconnectedState);
    // After a silent step the composer still says QUIT. When the server has stopped reading, QUIT
    // could not get through behind the unsent text, so that row is left out.
    if (!stopsReading)
        QTRY_VERIFY(server.received().endsWith("QUIT\r\n"));
    // The pause belongs to a sent message, and none was sent.
    QVERIFY(pauses.isEmpty());
}

void tst_mailwindow::heloNamesTheMachine_data()
{
    QTest::addColumn<QByteArray>("hostName");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("literal"); // HELO names the address, not the host
    QTest::newRow("bare host name") << QByteArray("vm") << Hostile << true;
    QTest::newRow("bare host name over IPv6") << QByteArray("vm") << QStringLiteral("::1") << true;
    // A name without a dot like "vm", and so treated the same way.
    QTest::newRow("localhost") << QByteArray("localhost") << Hostile << true;
    QTest::newRow("domain name") << QByteArray("desk.example.org") << Hostile << false;
}

// A strict server refuses "HELO vm": a name without a dot is sent as the
// address the server sees the client at.
void tst_mailwindow::heloNamesTheMachine()
{
    REQUIRE_PRIVATE_NETWORK();
    QFETCH(QByteArray, hostName);
    QFETCH(QString, server);
    QFETCH(bool, literal);
    // Lives until the test returns, also by a failed check or a skip, and then puts the old name
    // back.
    HostName name(hostName);
    QVERIFY2(name.set(), "cannot name the machine in the test's own namespace");
    FakeSmtp smtp;
    // A machine without IPv6 on its loopback cannot listen on ::1; the row is skipped there, not
    // failed.
    if (!smtp.listen(server, 25))
        QSKIP("this loopback has no such address");
    frmMail *w = open();
    fillAll(server);
    send();
    QTRY_COMPARE(w->statusText(), QStringLiteral("Message sent!"));
    const QHostAddress client = smtp.clientAddress;
    // An address stands in square brackets in HELO, and an IPv6 one carries a tag as well: a
    // client at ::1 gives "[IPv6:::1]".
    const QByteArray helo = !literal ? hostName
                            : client.protocol() == QAbstractSocket::IPv6Protocol
                                ? "[IPv6:" + client.toString().toLatin1() + "]"
                                : "[" + client.toString().toLatin1() + "]";
    // Only the first line is compared, up to its line end, so the whole of HELO must match and not
    // just its beginning.
    QCOMPARE(smtp.received().left(smtp.received().indexOf("\r\n")), "HELO " + helo);
    // The Message-ID keeps the host name, which is a valid right-hand side.
    QVERIFY(smtp.received().contains("@" + hostName + ">\r\n"));
}

// The macro supplies main(). The include after it has to stay, because the Q_OBJECT class is
// declared in this .cpp file and its generated code needs to see the class.
OSKELO_NETWORK_TEST_MAIN(tst_mailwindow)
#include "tst_mailwindow.moc"
