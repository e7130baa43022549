// The SMTP reply handler on its own: fed replies as a server sends them, it
// is read for what it would send, the step it counts and the progress bar
// it asks for. The hostile servers' replies are fed the same way, and so
// are the ends a server gives a dialogue by hanging up or falling silent.

#include "comms/SmtpDialogue.h"

#include <QTest>

using namespace oskelo;

// Qt Test cases drive SmtpDialogue without a socket: server replies go in through feed(), and the
// list of SmtpAction values it returns is compared with the expected one. Each slot ending in
// _data fills a table, and the slot of the same name runs once per row. started() supplies a
// dialogue without an account and runAccount() plays a whole event list through one with an
// account, both with a fixed clock and a fixed number so that the message bytes compare exactly. A
// dialogue must be started before it is fed, and since it keeps its step and unfinished input
// between calls, each case builds its own and feeds the earlier replies first.
Q_DECLARE_METATYPE(QList<SmtpAction>)
Q_DECLARE_METATYPE(SmtpWait)

namespace {

// The fixed time shows up twice in the expected message: as "Fri, 04 Jul 1997 14:05:09" in the
// Date line and as "7/4/1997.2.05.09.PM" in the Message-ID. A change here has to be carried into
// both expected texts.
const QDateTime July4 = QDateTime(QDate(1997, 7, 4), QTime(14, 5, 9));

// These values are spelled out in the expected commands and headers below, so they change
// together. The name "Ann" is expected in the From header but not in MAIL FROM, which carries the
// bare address.
MailMessage message()
{
    MailMessage m;
    m.FromName = QStringLiteral("Ann");
    m.ToAddress = QStringLiteral("bob@example.org");
    m.FromAddress = QStringLiteral("ann@example.org");
    m.Subject = QStringLiteral("Hi");
    m.Body = QStringLiteral("Hello");
    return m;
}

// Returns a dialogue that has a message and still waits for the greeting, at step 0. connected()
// is not called, so HELO carries the host name "desk" as given.
SmtpDialogue started()
{
    // The second function replaces the source of the number in the Message-ID. It is expected
    // there as sixteen hex digits with the leading zero kept: 0123456789abcdef.
    SmtpDialogue d(QStringLiteral("desk"), [] { return July4; }, [] { return quint64(0x0123456789abcdefULL); });
    d.start(message());
    return d;
}

// Joins the bytes of the Send actions in order and ignores the rest, so an empty result means that
// nothing would go out.
QByteArray sent(const QList<SmtpAction> &actions)
{
    QByteArray out;
    for (const SmtpAction &a : actions) {
        if (a.kind == SmtpAction::Send)
            out += a.bytes;
    }
    return out;
}

int lastProgress(const QList<SmtpAction> &actions)
{
    // -1 stands for "no Progress action at all", which keeps that case apart from a real 0 that
    // empties the bar.
    int value = -1;
    for (const SmtpAction &a : actions) {
        if (a.kind == SmtpAction::Progress)
            value = a.value;
    }
    return value;
}

// For the case where the action order matters but the shown text is too long to write out.
QList<SmtpAction::Kind> kinds(const QList<SmtpAction> &actions)
{
    QList<SmtpAction::Kind> out;
    for (const SmtpAction &a : actions)
        out << a.kind;
    return out;
}

// The canned replies carry their own line end, because the dialogue acts on a reply only once its
// last line is complete.
const QByteArray Greeting = "220 mail.example.org ESMTP\r\n";
const QByteArray Ok = "250 OK\r\n";
const QByteArray GoAhead = "354 End data with <CR><LF>.<CR><LF>\r\n";
const QByteArray Bye = "221 Bye\r\n";

// The whole success ending, compared as a list, so the order counts as well: close, report, fill
// the bar to 8, pause, and empty it. The 8 is the maximum of a dialogue without an account; with
// one the bar ends at 10.
const QList<SmtpAction> Sent = {{SmtpAction::Close, {}, {}, 0},
                                {SmtpAction::Status, {}, QStringLiteral("Message sent!"), 0},
                                {SmtpAction::Progress, {}, {}, 8},
                                {SmtpAction::Pause, {}, {}, 0},
                                {SmtpAction::Progress, {}, {}, 0}};

// The error path's actions for a reply `shown` at step `step`; its QUIT
// only when none has gone out before.
QList<SmtpAction> errorActions(const QString &shown, int step, bool quitSent = false)
{
    QList<SmtpAction> out;
    // The flag also serves the case where a QUIT must not go out at all, as when the message text
    // is still being sent.
    if (!quitSent)
        out << SmtpAction{SmtpAction::Send, "QUIT\r\n", {}, 0};
    // The bar stands one ahead of the step, as it does on the normal path: a refusal at step 2
    // leaves it at 3.
    out << SmtpAction{SmtpAction::Close, {}, {}, 0} << SmtpAction{SmtpAction::ShowText, {}, shown, 0}
        << SmtpAction{SmtpAction::Status, {}, QStringLiteral("Error while sending message!"), 0}
        << SmtpAction{SmtpAction::Progress, {}, {}, step + 1};
    return out;
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs a test with its table by name
// alone, so renaming a slot means renaming its _data slot too.
class tst_mailsmtp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void successfulDialogue_data();
    void successfulDialogue();
    void messageSentStep();
    void repliesAreWholeLines_data();
    void repliesAreWholeLines();
    void errorPath_data();
    void errorPath();
    void dataAnsweredWith250Waits();
    void floodEndsTheDialogue_data();
    void floodEndsTheDialogue();
    void newSendKeepsTheStepUntilTheGreeting();
    void takenMessageEndsAsSent_data();
    void takenMessageEndsAsSent();
    void timeLimits_data();
    void timeLimits();
    void heloName_data();
    void heloName();

    // From here on the dialogue has an account: EHLO instead of HELO, optional encryption and
    // sign-in, and a longer progress bar.
    void accountDialogue_data();
    void accountDialogue();
    void accountProgressRunsToTen();
    void accountTimeLimits_data();
    void accountTimeLimits();
    void capabilities();
};

void tst_mailsmtp::successfulDialogue_data()
{
    QTest::addColumn<int>("replies"); // how many of the dialogue's replies are fed before the one checked
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("step");
    QTest::addColumn<QByteArray>("sends");
    QTest::addColumn<int>("progress");

    // Each row checks one reply of the same dialogue. Here nothing is fed before, so the greeting
    // itself moves the step from 0 to 1, sends HELO and sets the bar to 2.
    QTest::newRow("220") << 0 << Greeting << 1 << QByteArray("HELO desk\r\n") << 2;
    QTest::newRow("250 to HELO") << 1 << Ok << 2 << QByteArray("MAIL FROM:<ann@example.org>\r\n") << 3;
    QTest::newRow("250 to MAIL") << 2 << Ok << 3 << QByteArray("RCPT TO:<bob@example.org>\r\n") << 4;
    QTest::newRow("250 to RCPT") << 3 << Ok << 4 << QByteArray("DATA\r\n") << 5;
    // The go-ahead releases headers, blank line, body and the closing dot line in one go. The step
    // becomes 5 although the server has not yet taken the message.
    QTest::newRow("354") << 4 << GoAhead << 5
                         << QByteArray("To: bob@example.org\r\nFrom: Ann <ann@example.org>\r\n"
                                       "Date: Fri, 04 Jul 1997 14:05:09 +0000\r\n"
                                       "Message-ID: <7/4/1997.2.05.09.PM.0123456789abcdef@desk>\r\n"
                                       "Subject: Hi\r\n\r\n"
                                       "Hello\r\n.\r\n")
                         << 6;
    // The same "250 OK" that earlier led to MAIL, RCPT and DATA now means the message was taken,
    // and the answer is QUIT.
    QTest::newRow("250 to the message") << 5 << Ok << 6 << QByteArray("QUIT\r\n") << 7;
}

void tst_mailsmtp::successfulDialogue()
{
    QFETCH(int, replies);
    QFETCH(QByteArray, reply);
    QFETCH(int, step);
    QFETCH(QByteArray, sends);
    QFETCH(int, progress);
    // The replies in the order a server gives them. A row's own reply equals the entry at index
    // `replies`, so the loop feeds just the entries before it: for "354" that is the greeting and
    // three 250s.
    const QByteArray dialogue[] = {Greeting, Ok, Ok, Ok, GoAhead, Ok};
    SmtpDialogue d = started();
    for (int i = 0; i < replies; ++i)
        d.feed(dialogue[i]);
    // The actions of the earlier replies are dropped; what is checked comes from this one reply.
    const QList<SmtpAction> actions = d.feed(reply);
    QCOMPARE(sent(actions), sends);
    QCOMPARE(int(d.SmtpStep()), step);
    QCOMPARE(lastProgress(actions), progress);
    // Acceptance needs the 250 that follows the message text, which is the row with five replies
    // before it. In the earlier rows it must still be false.
    QCOMPARE(d.messageAccepted(), replies == 5);
    // The answer to HELO is also the point where the status text changes to "Sending Message...".
    if (replies == 1)
        QVERIFY(actions.contains(SmtpAction{SmtpAction::Status, {}, QStringLiteral("Sending Message..."), 0}));
}

void tst_mailsmtp::messageSentStep()
{
    SmtpDialogue d = started();
    // Six replies bring the dialogue to step 6 with QUIT sent, so the 221 that follows is the
    // expected farewell and counts as step 7.
    for (const QByteArray &r : {Greeting, Ok, Ok, Ok, GoAhead, Ok})
        d.feed(r);
    QCOMPARE(d.feed(Bye), Sent);
    QCOMPARE(int(d.SmtpStep()), 7);
    // The connection is closed: whatever follows is not acted on.
    QVERIFY(d.feed("250 late\r\n").isEmpty());
}

void tst_mailsmtp::repliesAreWholeLines_data()
{
    // Each piece is one call of feed(), as if it were one arrival from the network; the expected
    // bytes are those of all the calls together.
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("sends");
    QTest::addColumn<int>("step");

    // The code itself is cut in two, so "22" has to be kept until the rest arrives.
    QTest::newRow("greeting in two pieces") << QList<QByteArray>{"22", "0 mail ready\r\n"} << QByteArray("HELO desk\r\n")
                                            << 1;
    // A lone CR at the end of a piece does not complete the line; the LF in the next piece does.
    QTest::newRow("greeting split in its line end") << QList<QByteArray>{"220 ready\r", "\n"}
                                                    << QByteArray("HELO desk\r\n") << 1;
    // A hyphen after the code means that more lines follow. The three lines are one reply, so a
    // single HELO is expected, not three.
    QTest::newRow("multi-line greeting") << QList<QByteArray>{"220-mail.example.org\r\n220-no spam\r\n",
                                                              "220 ready\r\n"}
                                         << QByteArray("HELO desk\r\n") << 1;
    // Without the hyphen each line is a reply of its own. A second 220 is answered with HELO again
    // and the step stays at 1.
    QTest::newRow("two greetings are two replies") << QList<QByteArray>{"220 a\r\n220 b\r\n"}
                                                   << QByteArray("HELO desk\r\nHELO desk\r\n") << 1;
    // One arrival may hold several replies. The 250 lines form one multi-line reply, so MAIL FROM
    // goes out once and the step ends at 2.
    QTest::newRow("greeting and HELO answer at once")
        << QList<QByteArray>{"220 a\r\n250-desk\r\n250-SIZE 100\r\n250 HELP\r\n"}
        << QByteArray("HELO desk\r\nMAIL FROM:<ann@example.org>\r\n") << 2;
    QTest::newRow("bare LF line ends") << QList<QByteArray>{"220 a\n250 b\n"}
                                       << QByteArray("HELO desk\r\nMAIL FROM:<ann@example.org>\r\n") << 2;
    // A greeting without its line end is not acted on: nothing is sent and the step stays 0.
    QTest::newRow("no line end yet") << QList<QByteArray>{"220 waiting"} << QByteArray() << 0;
}

void tst_mailsmtp::repliesAreWholeLines()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, sends);
    QFETCH(int, step);
    SmtpDialogue d = started();
    QByteArray out;
    // A reply that spans pieces gives its actions with the piece that completes it, so the output
    // has to be collected over all calls.
    for (const QByteArray &p : pieces)
        out += sent(d.feed(p));
    QCOMPARE(out, sends);
    QCOMPARE(int(d.SmtpStep()), step);
}

void tst_mailsmtp::errorPath_data()
{
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("quitSent");

    // The expected text is the reply without its final line end. With nothing fed before, the step
    // is still 0.
    QTest::newRow("garbage greeting") << QList<QByteArray>{} << QByteArray("hello there\r\n") << "hello there" << 0 << false;
    // The first greeting was complete, so "ready" is a reply of its own, and one without a code.
    QTest::newRow("greeting piece that begins with text") << QList<QByteArray>{"220 ok\r\n"}
                                                          << QByteArray("ready\r\n") << "ready" << 1 << false;
    // The greeting and one 250 have been fed, so MAIL FROM is out and this refuses it; the step
    // stays at 2.
    QTest::newRow("refused sender") << QList<QByteArray>{Greeting, Ok}
                                    << QByteArray("553 5.1.0 Sender address syntax error\r\n")
                                    << "553 5.1.0 Sender address syntax error" << 2 << false;
    // Just the last line end is cut off; the one between the two lines is kept in the shown text.
    QTest::newRow("multi-line refusal shown whole") << QList<QByteArray>{Greeting}
                                                    << QByteArray("550-No\r\n550 such user\r\n")
                                                    << "550-No\r\n550 such user" << 1 << false;
    // A reply shorter than a three-digit code must still be handled and shown as it came.
    QTest::newRow("short reply") << QList<QByteArray>{} << QByteArray("4\r\n") << "4" << 0 << false;
    // 221 is a success after the server took the message, and an error before that.
    QTest::newRow("221 before the message was taken") << QList<QByteArray>{Greeting, Ok} << Bye << "221 Bye" << 2 << false;
    // Five 250s in a row: the fourth answers DATA and makes step 5, the fifth makes step 6 and
    // draws a QUIT. No 354 came, so no message went out, and the 221 is an error that must not
    // send a second QUIT.
    QTest::newRow("221 after DATA answered with 250") << QList<QByteArray>{Greeting, Ok, Ok, Ok, Ok, Ok}
                                                      << Bye << "221 Bye" << 6 << true;
    // A QUIT before the message was taken: a reply that asks for more ends it.
    const QList<QByteArray> quitUntaken{Greeting, Ok, Ok, Ok, Ok, Ok};
    QTest::newRow("greeting after an early QUIT") << quitUntaken << Greeting << "220 mail.example.org ESMTP" << 6
                                                  << true;
}

void tst_mailsmtp::errorPath()
{
    QFETCH(QList<QByteArray>, before);
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    QFETCH(int, step);
    QFETCH(bool, quitSent);
    SmtpDialogue d = started();
    for (const QByteArray &r : before)
        d.feed(r);
    // The full action list is compared, so an extra action or a different order fails as well.
    QCOMPARE(d.feed(reply), errorActions(shown, step, quitSent));
    QCOMPARE(int(d.SmtpStep()), step);
    // After the error path the dialogue is over, and even a good reply gives no action.
    QVERIFY(d.feed(Ok).isEmpty());
}

void tst_mailsmtp::dataAnsweredWith250Waits()
{
    SmtpDialogue d = started();
    for (const QByteArray &r : {Greeting, Ok, Ok, Ok}) // the last one answers RCPT: DATA goes out
        d.feed(r);
    // This 250 still counts: step 5 and bar 6, as after a real go-ahead. But the message text
    // waits for a 354, so nothing is sent and nothing can have been accepted.
    const QList<SmtpAction> actions = d.feed(Ok); // DATA answered with 250
    QCOMPARE(sent(actions), QByteArray());
    QCOMPARE(int(d.SmtpStep()), 5);
    QCOMPARE(lastProgress(actions), 6);
    QVERIFY(!d.messageAccepted());
}

void tst_mailsmtp::floodEndsTheDialogue_data()
{
    QTest::addColumn<QByteArray>("chunk");
    // Without a line end no reply is ever complete, so the limit has to hold for unfinished input.
    QTest::newRow("no line end") << QByteArray(4096, 'x');
    // Here each line is complete but announces another one, so the limit has to cover the whole
    // reply and not a single line. A chunk is 10 bytes times 400, which makes 4000.
    QTest::newRow("endless continuation lines") << QByteArray("250-more\r\n").repeated(400);
}

void tst_mailsmtp::floodEndsTheDialogue()
{
    QFETCH(QByteArray, chunk);
    SmtpDialogue d = started();
    d.feed(Greeting);
    QList<SmtpAction> actions;
    int chunks = 0;
    // feed() returns an empty list as long as the reply may still be completed. The cap on chunks
    // makes a missing limit fail the test instead of looping for good.
    while (actions.isEmpty() && chunks < 1000) {
        actions = d.feed(chunk);
        ++chunks;
    }
    // This check also guards the index below: a failed QCOMPARE leaves the function, so at(2) is
    // reached only when it is the ShowText action.
    QCOMPARE(kinds(actions), (QList<SmtpAction::Kind>{SmtpAction::Send, SmtpAction::Close, SmtpAction::ShowText,
                                                        SmtpAction::Status, SmtpAction::Progress}));
    // The dialogue must not give up early: by the time it ends, at least LongestReply bytes have
    // been fed.
    QVERIFY(qsizetype(chunks) * chunk.size() >= SmtpDialogue::LongestReply);
    // What the user sees is cut to its own limit, apart from the limit on what is collected.
    QCOMPARE(actions.at(2).text.size(), SmtpDialogue::LongestShownReply);
    QVERIFY(d.feed(chunk).isEmpty());
}

void tst_mailsmtp::newSendKeepsTheStepUntilTheGreeting()
{
    SmtpDialogue d = started();
    for (const QByteArray &r : {Greeting, Ok, Ok})
        d.feed(r);
    QCOMPARE(int(d.SmtpStep()), 3);
    // Starting again does not set the step back by itself. It stays at 3 until the new greeting
    // makes it 1.
    d.start(message());
    QCOMPARE(int(d.SmtpStep()), 3);
    QVERIFY(!d.messageAccepted());
    d.feed(Greeting);
    QCOMPARE(int(d.SmtpStep()), 1);
}

void tst_mailsmtp::takenMessageEndsAsSent_data()
{
    // An empty reply means that the server says nothing and the end column tells how the dialogue
    // stops.
    QTest::addColumn<QByteArray>("reply"); // to QUIT; empty: none, and then `end`
    QTest::addColumn<QString>("end");      // "lost", "timeout" or nothing
    QTest::addColumn<int>("step");

    // This is the one row that reaches step 7. The other endings report the same success but leave
    // the step at 6, because no 221 came.
    QTest::newRow("221") << Bye << QString() << 7;
    QTest::newRow("QUIT refused") << QByteArray("500 what\r\n") << QString() << 6;
    QTest::newRow("greeting instead") << Greeting << QString() << 6;
    QTest::newRow("go-ahead instead") << GoAhead << QString() << 6;
    // One byte over the limit and no line end. Before acceptance this would be the error path; now
    // it ends as sent.
    QTest::newRow("flood instead") << QByteArray(SmtpDialogue::LongestReply + 1, 'x') << QString() << 6;
    QTest::newRow("server hangs up") << QByteArray() << "lost" << 6;
    QTest::newRow("no answer to QUIT") << QByteArray() << "timeout" << 6;
}

// Once the server took the message, every end of the dialogue is the
// success, and nothing more goes out after QUIT.
void tst_mailsmtp::takenMessageEndsAsSent()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, end);
    QFETCH(int, step);
    SmtpDialogue d = started();
    for (const QByteArray &r : {Greeting, Ok, Ok, Ok, GoAhead})
        d.feed(r);
    // The 250 after the message text both marks it as accepted and draws the QUIT, so from here on
    // nothing more may be sent.
    QCOMPARE(sent(d.feed(Ok)), QByteArray("QUIT\r\n"));
    QVERIFY(d.messageAccepted());
    QCOMPARE(d.waitingFor(), SmtpWait::Quit);
    // A row with a reply feeds it; otherwise "lost" takes the hang-up and anything else the time
    // limit.
    const QList<SmtpAction> actions = !reply.isEmpty() ? d.feed(reply)
                                      : end == u"lost"  ? d.connectionLost()
                                                        : d.timedOut(SmtpWait::Quit);
    // Sent holds no Send action, so this comparison also shows that no second QUIT goes out.
    QCOMPARE(actions, Sent);
    QCOMPARE(int(d.SmtpStep()), step);
    QCOMPARE(d.waitingFor(), SmtpWait::Nothing);
    QVERIFY(d.feed(Greeting).isEmpty());
    // Closing the connection may itself be reported as a loss, and that must not announce the
    // result a second time.
    QVERIFY(d.connectionLost().isEmpty());
}

void tst_mailsmtp::timeLimits_data()
{
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<SmtpWait>("wait");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("shown");

    // The replies in `before` bring the dialogue to the point where it waits for the row's answer.
    // With none fed it waits for the greeting.
    QTest::newRow("greeting") << QList<QByteArray>{} << SmtpWait::Greeting << 5
                              << "The server sent no greeting within 5 minutes.";
    QTest::newRow("HELO") << QList<QByteArray>{Greeting} << SmtpWait::Helo << 5
                          << "The server did not answer HELO within 5 minutes.";
    QTest::newRow("MAIL") << QList<QByteArray>{Greeting, Ok} << SmtpWait::MailFrom << 5
                          << "The server did not answer MAIL FROM within 5 minutes.";
    QTest::newRow("RCPT") << QList<QByteArray>{Greeting, Ok, Ok} << SmtpWait::RcptTo << 5
                          << "The server did not answer RCPT TO within 5 minutes.";
    // DATA has a shorter limit than the other commands, and the message text below a longer one.
    // The shown text names the minutes too, so a changed limit has to be changed in both columns.
    QTest::newRow("DATA") << QList<QByteArray>{Greeting, Ok, Ok, Ok} << SmtpWait::Data << 2
                          << "The server did not answer DATA within 2 minutes.";
    QTest::newRow("message") << QList<QByteArray>{Greeting, Ok, Ok, Ok, GoAhead} << SmtpWait::MessageEnd << 10
                             << "The server did not answer the message text within 10 minutes.";
}

void tst_mailsmtp::timeLimits()
{
    QFETCH(QList<QByteArray>, before);
    QFETCH(SmtpWait, wait);
    QFETCH(int, minutes);
    QFETCH(QString, shown);
    QCOMPARE(smtpTimeLimit(wait), std::chrono::minutes(minutes));
    SmtpDialogue d = started();
    for (const QByteArray &r : before)
        d.feed(r);
    QCOMPARE(d.waitingFor(), wait);
    // Read before the timeout, because the error path's bar value is worked out from the step at
    // which the dialogue stood.
    const int step = d.SmtpStep();
    // The server may still be reading, so these timeouts do send a QUIT before closing.
    QCOMPARE(d.timedOut(wait), errorActions(shown, step));
    QCOMPARE(d.waitingFor(), SmtpWait::Nothing);
    QVERIFY(d.feed(Ok).isEmpty());

    // While the message text still goes out, a QUIT would be part of it.
    if (wait == SmtpWait::MessageEnd) {
        // A second dialogue is needed because the first one has already ended with its timeout.
        SmtpDialogue e = started();
        for (const QByteArray &r : before)
            e.feed(r);
        QCOMPARE(smtpTimeLimit(SmtpWait::DataBlock), std::chrono::minutes(3));
        // No QUIT has gone out here; passing true just leaves it out of the expected list, as the
        // dialogue must close without one.
        QCOMPARE(e.timedOut(SmtpWait::DataBlock),
                 errorActions(QStringLiteral("The server took none of the message text for 3 minutes."), step, true));
    }
}

void tst_mailsmtp::heloName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("helo");

    // A name with a dot inside is used as it is, and the local address plays no part.
    QTest::newRow("domain name") << "desk.example.org" << "127.0.0.1" << "desk.example.org";
    // A name without a dot is replaced by the local address in square brackets.
    QTest::newRow("bare name") << "vm" << "127.0.0.1" << "[127.0.0.1]";
    QTest::newRow("localhost") << "localhost" << "192.0.2.7" << "[192.0.2.7]";
    // A dot at the end alone does not make "vm." a domain name, so the address is used.
    QTest::newRow("trailing dot") << "vm." << "192.0.2.7" << "[192.0.2.7]";
    QTest::newRow("IPv6") << "vm" << "2001:db8::1" << "[IPv6:2001:db8::1]";
    // Three colons in a row are right here: one ends the "IPv6:" tag and two belong to the address
    // "::1".
    QTest::newRow("IPv6 loopback") << "vm" << "::1" << "[IPv6:::1]";
    // An IPv4 address in IPv6 form is written as plain IPv4, without the tag.
    QTest::newRow("IPv4 mapped into IPv6") << "vm" << "::ffff:192.0.2.7" << "[192.0.2.7]";
    // The scope "%lo" has a meaning on this machine alone and is left out.
    QTest::newRow("IPv6 with a scope") << "vm" << "fe80::1%lo" << "[IPv6:fe80::1]";
}

void tst_mailsmtp::heloName()
{
    QFETCH(QString, host);
    QFETCH(QString, local);
    QFETCH(QString, helo);
    QCOMPARE(smtpHeloName(host, QHostAddress(local)), helo);
    SmtpDialogue d(host, [] { return July4; });
    d.start(message());
    // The address has to be known before the greeting is fed, since the greeting is what makes
    // HELO go out.
    d.connected(QHostAddress(local));
    QCOMPARE(sent(d.feed(Greeting)), "HELO " + helo.toLatin1() + "\r\n");
}

namespace {

// "<tls>" stands for the window's word that the handshake is done.
const QByteArray Tls = "<tls>";
// Offers STARTTLS but no sign-in, while the next constant offers sign-in but no STARTTLS. A
// sign-in that works after both therefore shows that the second list, the one received over TLS,
// was used.
const QByteArray EhloTls = "250-mail.example.org\r\n250-SIZE 1000\r\n250-STARTTLS\r\n250 HELP\r\n";
const QByteArray EhloAuth = "250-mail.example.org\r\n250-AUTH PLAIN LOGIN\r\n250 SIZE 1000\r\n";
const QByteArray Message = "To: bob@example.org\r\nFrom: Ann <ann@example.org>\r\n"
                           "Date: Fri, 04 Jul 1997 14:05:09 +0000\r\n"
                           "Message-ID: <7/4/1997.2.05.09.PM.0123456789abcdef@desk>\r\n"
                           "Subject: Hi\r\n\r\nHello\r\n.\r\n";
// What goes out after the sign-in, or right after EHLO without one, up to and including the QUIT.
const QByteArray Envelope = "MAIL FROM:<ann@example.org>\r\nRCPT TO:<bob@example.org>\r\nDATA\r\n" + Message + "QUIT\r\n";
// The first entry answers the sign-in and the other five answer MAIL, RCPT, DATA, the text and
// QUIT. Cases without a sign-in take mid(1) to skip the 235.
const QList<QByteArray> Delivery = {"235 2.7.0 Authentication succeeded\r\n", Ok, Ok, GoAhead, Ok, Bye};
// "\0ann\0pässword", as AUTH PLAIN carries it.
const QByteArray PlainCredentials = QByteArray("\0ann\0p\xc3\xa4ssword", 14).toBase64();

// The sum of a whole run: the sent bytes are collected over all events, while each text keeps the
// last value it was given.
struct Run
{
    QByteArray sent;
    QString status;  // the last status
    QString shown;   // what a message box shows
    QString refused; // the reply a sign-in refusal carries
    bool startedTls = false;
};

Run runAccount(const SmtpAccountSession &account, const QList<QByteArray> &events)
{
    SmtpDialogue d(QStringLiteral("desk"), [] { return July4; }, [] { return quint64(0x0123456789abcdefULL); });
    d.startAccount(message(), account);
    Run run;
    for (const QByteArray &e : events) {
        // The marker is not fed as bytes; it turns into the call that reports a finished
        // handshake.
        const QList<SmtpAction> actions = e == Tls ? d.encrypted() : d.feed(e);
        for (const SmtpAction &a : actions) {
            switch (a.kind) {
            case SmtpAction::Send:
                run.sent += a.bytes;
                break;
            case SmtpAction::Status:
                run.status = a.text;
                break;
            case SmtpAction::ShowText:
                run.shown = a.text;
                break;
            case SmtpAction::SignInRefused:
                run.refused = a.text;
                break;
            case SmtpAction::StartTls:
                run.startedTls = true;
                break;
            // Close, Progress and Pause leave no trace in the result, so those actions are not
            // covered by the tests that use it.
            default:
                break;
            }
        }
    }
    return run;
}

// Name and password are fixed, and the password has a letter outside ASCII, so the expected
// credentials also check that it is sent as UTF-8, where that letter takes two bytes. The last
// flag allows a sign-in without encryption.
SmtpAccountSession account(SmtpSecurity security, bool signIn, bool clearAllowed = false)
{
    return {security, signIn, QStringLiteral("ann"), QStringLiteral("pässword"), clearAllowed};
}

} // namespace

Q_DECLARE_METATYPE(SmtpAccountSession)

void tst_mailsmtp::accountDialogue_data()
{
    QTest::addColumn<SmtpAccountSession>("account");
    QTest::addColumn<QList<QByteArray>>("events");
    QTest::addColumn<QByteArray>("sends");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("refused");

    const QString sentText = QStringLiteral("Message sent!");
    const QString error = QStringLiteral("Error while sending message!");
    const QString noStartTls = QStringLiteral(
        "The server does not offer STARTTLS, so the connection cannot be encrypted. Nothing was sent, and no password.");
    const QString inClear = QStringLiteral(
        "The connection is not encrypted, and the password would travel in clear. It was not sent.");

    // EHLO goes out twice: what the server offered in the clear does not count once the connection
    // is encrypted, so the list is asked for again.
    QTest::newRow("STARTTLS, then AUTH PLAIN")
        << account(SmtpSecurity::StartTls, true)
        << (QList<QByteArray>{Greeting, EhloTls, "220 2.0.0 Ready to start TLS\r\n", Tls, EhloAuth} + Delivery)
        << "EHLO desk\r\nSTARTTLS\r\nEHLO desk\r\nAUTH PLAIN " + PlainCredentials + "\r\n" + Envelope << sentText
        << QString() << QString();
    // The handshake comes before the greeting here, so one EHLO is enough. With LOGIN, the name
    // and the password go out as two lines, each after a 334.
    QTest::newRow("TLS from the first byte, LOGIN only")
        << account(SmtpSecurity::Tls, true)
        << (QList<QByteArray>{Tls, Greeting, "250-mail\r\n250-AUTH LOGIN\r\n250 8BITMIME\r\n", "334 VXNlcm5hbWU6\r\n",
                              "334 UGFzc3dvcmQ6\r\n"}
            + Delivery)
        << "EHLO desk\r\nAUTH LOGIN\r\nYW5u\r\ncMOkc3N3b3Jk\r\n" + Envelope << sentText << QString() << QString();
    QTest::newRow("the old AUTH= form")
        << account(SmtpSecurity::Tls, true) << (QList<QByteArray>{Tls, Greeting, "250-mail\r\n250 AUTH=PLAIN\r\n"} + Delivery)
        << "EHLO desk\r\nAUTH PLAIN " + PlainCredentials + "\r\n" + Envelope << sentText << QString() << QString();
    // The connection is still encrypted when no sign-in is wanted; only the AUTH step drops out.
    QTest::newRow("no sign-in") << account(SmtpSecurity::StartTls, false)
                                << (QList<QByteArray>{Greeting, EhloTls, "220 go\r\n", Tls, EhloAuth} + Delivery.mid(1))
                                << "EHLO desk\r\nSTARTTLS\r\nEHLO desk\r\n" + Envelope << sentText << QString()
                                << QString();
    QTest::newRow("plain text, no sign-in") << account(SmtpSecurity::None, false)
                                            << (QList<QByteArray>{Greeting, EhloAuth} + Delivery.mid(1))
                                            << "EHLO desk\r\n" + Envelope << sentText << QString() << QString();
    // The stray 235 at the end checks that a dialogue that has given up does not go on to MAIL
    // FROM.
    QTest::newRow("STARTTLS not offered") << account(SmtpSecurity::StartTls, true)
                                          << QList<QByteArray>{Greeting, EhloAuth, "235 too late\r\n"}
                                          << QByteArray("EHLO desk\r\nQUIT\r\n") << error << noStartTls << QString();
    // Encryption was asked for, so its absence ends the dialogue even when there is no password to
    // protect. The single line "250 mail" names the server and offers nothing.
    QTest::newRow("STARTTLS not offered, no sign-in")
        << account(SmtpSecurity::StartTls, false) << QList<QByteArray>{Greeting, "250 mail\r\n"}
        << QByteArray("EHLO desk\r\nQUIT\r\n") << error << noStartTls << QString();
    // The server would accept a sign-in here; it is the dialogue that declines and ends with a
    // QUIT.
    QTest::newRow("no AUTH in clear") << account(SmtpSecurity::None, true) << QList<QByteArray>{Greeting, EhloAuth}
                                      << QByteArray("EHLO desk\r\nQUIT\r\n") << error << inClear << QString();
    QTest::newRow("AUTH in clear where allowed")
        << account(SmtpSecurity::None, true, true) << (QList<QByteArray>{Greeting, EhloAuth} + Delivery)
        << "EHLO desk\r\nAUTH PLAIN " + PlainCredentials + "\r\n" + Envelope << sentText << QString() << QString();
    // A refused sign-in comes back as its own action with the server's reply, so the shown text
    // stays empty and the caller can tell it from other errors.
    QTest::newRow("535 at AUTH")
        << account(SmtpSecurity::Tls, true)
        << QList<QByteArray>{Tls, Greeting, EhloAuth, "535 5.7.8 Authentication credentials invalid\r\n"}
        << "EHLO desk\r\nAUTH PLAIN " + PlainCredentials + "\r\nQUIT\r\n" << error << QString()
        << "535 5.7.8 Authentication credentials invalid";
    // The refusal arrives two replies after AUTH LOGIN and must still be reported as a refused
    // sign-in, not as a general error.
    QTest::newRow("535 to the LOGIN password")
        << account(SmtpSecurity::Tls, true)
        << QList<QByteArray>{Tls, Greeting, "250-m\r\n250 AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n",
                             "535 no\r\n"}
        << QByteArray("EHLO desk\r\nAUTH LOGIN\r\nYW5u\r\ncMOkc3N3b3Jk\r\nQUIT\r\n") << error << QString() << "535 no";
    QTest::newRow("no sign-in offered") << account(SmtpSecurity::Tls, true)
                                        << QList<QByteArray>{Tls, Greeting, "250-m\r\n250 SIZE 10\r\n"}
                                        << QByteArray("EHLO desk\r\nQUIT\r\n") << error
                                        << "The server does not offer sign-in (AUTH) on this connection." << QString();
    // The message lists the server's mechanisms in the order it gave them.
    QTest::newRow("only mechanisms unknown here")
        << account(SmtpSecurity::Tls, true) << QList<QByteArray>{Tls, Greeting, "250-m\r\n250 AUTH XOAUTH2 CRAM-MD5\r\n"}
        << QByteArray("EHLO desk\r\nQUIT\r\n") << error
        << "The server offers no sign-in this program knows (it offers XOAUTH2 CRAM-MD5; this program knows PLAIN and "
           "LOGIN)."
        << QString();
    // What follows the 220 to STARTTLS came in the clear: a 250 there must
    // not be taken for the answer to the EHLO sent over TLS.
    QTest::newRow("plain bytes after STARTTLS's 220 are dropped")
        << account(SmtpSecurity::StartTls, true)
        << QList<QByteArray>{Greeting, EhloTls, "220 go\r\n250-x\r\n250 AUTH PLAIN\r\n", Tls}
        << QByteArray("EHLO desk\r\nSTARTTLS\r\nEHLO desk\r\n") << QStringLiteral("Securing the connection...")
        << QString() << QString();
    // A refused STARTTLS ends the dialogue; it does not carry on in the clear.
    QTest::newRow("STARTTLS refused") << account(SmtpSecurity::StartTls, true)
                                      << QList<QByteArray>{Greeting, EhloTls, "454 TLS not available\r\n"}
                                      << QByteArray("EHLO desk\r\nSTARTTLS\r\nQUIT\r\n") << error
                                      << "454 TLS not available" << QString();
    // With an account there is no second try with HELO: the reply is shown and the dialogue ends.
    QTest::newRow("EHLO refused") << account(SmtpSecurity::StartTls, true)
                                  << QList<QByteArray>{Greeting, "502 no EHLO here\r\n"}
                                  << QByteArray("EHLO desk\r\nQUIT\r\n") << error << "502 no EHLO here" << QString();
}

void tst_mailsmtp::accountDialogue()
{
    QFETCH(SmtpAccountSession, account);
    QFETCH(QList<QByteArray>, events);
    QFETCH(QByteArray, sends);
    QFETCH(QString, status);
    QFETCH(QString, shown);
    QFETCH(QString, refused);
    const Run run = runAccount(account, events);
    QCOMPARE(run.sent, sends);
    QCOMPARE(run.status, status);
    QCOMPARE(run.shown, shown);
    QCOMPARE(run.refused, refused);
    // The second EHLO is expected just where the handshake was started by STARTTLS. With TLS from
    // the first byte no StartTls action is expected.
    QCOMPARE(run.startedTls, sends.contains("STARTTLS\r\nEHLO"));
    // No password goes out, in any form, on a connection that is not
    // encrypted (unless allowed).
    if (!account.clearSignInAllowed) {
        // Finds how much was sent before encryption. For TLS from the start that is nothing; for
        // STARTTLS it is the text before the command, which is the 11 bytes of "EHLO desk" with
        // its line end; and if the command never went out, it is everything.
        const qsizetype tlsUp = account.security == SmtpSecurity::Tls ? 0 : sends.indexOf("STARTTLS\r\n");
        const QByteArray clear = tlsUp < 0 ? sends : sends.left(tlsUp);
        // The expected bytes stand in for the sent ones here, as the comparison above has already
        // shown them equal.
        QVERIFY(!clear.contains("AUTH"));
    }
}

void tst_mailsmtp::accountProgressRunsToTen()
{
    SmtpDialogue d(QStringLiteral("desk"), [] { return July4; });
    d.startAccount(message(), account(SmtpSecurity::StartTls, true));
    QCOMPARE(d.progressMaximum(), 10);
    QList<int> values;
    QStringList statuses;
    for (const QByteArray &e : QList<QByteArray>{Greeting, EhloTls, "220 go\r\n", Tls, EhloAuth} + Delivery) {
        for (const SmtpAction &a : e == Tls ? d.encrypted() : d.feed(e)) {
            // Repeated values in a row are folded into one, so the list shows the bar's movement
            // and not how often it was set. Eleven events give ten values.
            if (a.kind == SmtpAction::Progress && (values.isEmpty() || values.last() != a.value))
                values << a.value;
            if (a.kind == SmtpAction::Status)
                statuses << a.text;
        }
    }
    // The bar must rise by one without gaps or steps back, reach its maximum and then be emptied.
    QCOMPARE(values, (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
    // Status texts are not folded, so each one must be reported exactly once.
    QCOMPARE(statuses, (QStringList{"Securing the connection...", "Signing in...", "Sending Message...",
                                    "Message sent!"}));
    QVERIFY(d.messageAccepted());

    // Without an account the bar is the one it always was.
    SmtpDialogue plain = started();
    QCOMPARE(plain.progressMaximum(), 8);
    QVERIFY(!plain.hasAccount());
}

void tst_mailsmtp::accountTimeLimits_data()
{
    // The security mode travels through the table as an int and is cast back in the test.
    QTest::addColumn<int>("security");
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<SmtpWait>("wait");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("quit");

    // With an account the wait after the greeting is for EHLO, which has its own wait value and
    // text.
    QTest::newRow("EHLO") << int(SmtpSecurity::StartTls) << QList<QByteArray>{Greeting} << SmtpWait::Ehlo
                          << "The server did not answer EHLO within 5 minutes." << true;
    QTest::newRow("STARTTLS") << int(SmtpSecurity::StartTls) << QList<QByteArray>{Greeting, EhloTls}
                              << SmtpWait::StartTls << "The server did not answer STARTTLS within 5 minutes." << true;
    // A QUIT in the middle of a handshake would be read as a broken record.
    QTest::newRow("handshake after STARTTLS")
        << int(SmtpSecurity::StartTls) << QList<QByteArray>{Greeting, EhloTls, "220 go\r\n"} << SmtpWait::Handshake
        << "The server did not finish the TLS handshake within 5 minutes." << false;
    // With TLS from the start the dialogue waits for the handshake as soon as it is started,
    // before any greeting.
    QTest::newRow("handshake on port 465") << int(SmtpSecurity::Tls) << QList<QByteArray>{} << SmtpWait::Handshake
                                           << "The server did not finish the TLS handshake within 5 minutes." << false;
    QTest::newRow("greeting over TLS") << int(SmtpSecurity::Tls) << QList<QByteArray>{Tls} << SmtpWait::Greeting
                                       << "The server sent no greeting within 5 minutes." << true;
    QTest::newRow("sign-in") << int(SmtpSecurity::Tls) << QList<QByteArray>{Tls, Greeting, EhloAuth} << SmtpWait::Auth
                             << "The server did not answer the sign-in within 5 minutes." << true;
    // Delivery[0] is the 235, so the sign-in is done and the dialogue waits on the same MAIL FROM
    // as one without an account.
    QTest::newRow("MAIL after sign-in") << int(SmtpSecurity::Tls)
                                        << QList<QByteArray>{Tls, Greeting, EhloAuth, Delivery[0]} << SmtpWait::MailFrom
                                        << "The server did not answer MAIL FROM within 5 minutes." << true;
}

void tst_mailsmtp::accountTimeLimits()
{
    QFETCH(int, security);
    QFETCH(QList<QByteArray>, before);
    QFETCH(SmtpWait, wait);
    QFETCH(QString, shown);
    QFETCH(bool, quit);
    SmtpDialogue d(QStringLiteral("desk"), [] { return July4; });
    d.startAccount(message(), account(SmtpSecurity(security), true));
    // The actions are thrown away; the calls just bring the dialogue to the wait under test.
    for (const QByteArray &e : before)
        e == Tls ? d.encrypted() : d.feed(e);
    QCOMPARE(d.waitingFor(), wait);
    const QList<SmtpAction> actions = d.timedOut(wait);
    // Looks for the message alone, since the rest of the list differs by row: the QUIT is there or
    // not, and the bar depends on the step.
    QVERIFY(actions.contains(SmtpAction{SmtpAction::ShowText, {}, shown, 0}));
    QCOMPARE(sent(actions), quit ? QByteArray("QUIT\r\n") : QByteArray());
    QCOMPARE(d.waitingFor(), SmtpWait::Nothing);
}

void tst_mailsmtp::capabilities()
{
    const QByteArray reply = "250-mail.example.org greets you\r\n250-size 100\r\n250-AUTH=LOGIN\r\n"
                             "250-AUTH PLAIN LOGIN\r\n250 starttls\r\n";
    // The first line is dropped and keywords come back in upper case: "size 100" becomes "SIZE
    // 100" and "starttls" becomes "STARTTLS". The old "AUTH=" line is kept as the server wrote it.
    QCOMPARE(smtpCapabilities(reply), (QStringList{"SIZE 100", "AUTH=LOGIN", "AUTH PLAIN LOGIN", "STARTTLS"}));
    // Both AUTH forms are merged in order of appearance without duplicates: LOGIN comes from the
    // first line, and the second adds PLAIN but not LOGIN again.
    QCOMPARE(smtpAuthMechanisms(reply), (QStringList{"LOGIN", "PLAIN"}));
    // The greeting line names the server, not an extension.
    QCOMPARE(smtpCapabilities("250 STARTTLS\r\n"), QStringList());
    // The keyword has to be AUTH as a whole; one that merely begins with it offers no mechanisms.
    QCOMPARE(smtpAuthMechanisms("250-m\r\n250 AUTHX PLAIN\r\n"), QStringList());
}

// Runs without a GUI, so no display is needed. The moc include after it is required because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_mailsmtp)
#include "tst_mailsmtp.moc"
