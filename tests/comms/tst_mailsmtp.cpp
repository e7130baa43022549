// The SMTP reply handler on its own: fed replies as a server sends them, it
// is read for what it would send, the step it counts and the progress bar
// it asks for. The hostile servers' replies are fed the same way, and so
// are the ends a server gives a dialogue by hanging up or falling silent.

#include "comms/SmtpDialogue.h"

#include <QTest>

using namespace oskelo;

Q_DECLARE_METATYPE(QList<SmtpAction>)
Q_DECLARE_METATYPE(SmtpWait)

namespace {

const QDateTime July4 = QDateTime(QDate(1997, 7, 4), QTime(14, 5, 9));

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

SmtpDialogue started()
{
    SmtpDialogue d(QStringLiteral("desk"), [] { return July4; }, [] { return quint64(0x0123456789abcdefULL); });
    d.start(message());
    return d;
}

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
    int value = -1;
    for (const SmtpAction &a : actions) {
        if (a.kind == SmtpAction::Progress)
            value = a.value;
    }
    return value;
}

QList<SmtpAction::Kind> kinds(const QList<SmtpAction> &actions)
{
    QList<SmtpAction::Kind> out;
    for (const SmtpAction &a : actions)
        out << a.kind;
    return out;
}

const QByteArray Greeting = "220 mail.example.org ESMTP\r\n";
const QByteArray Ok = "250 OK\r\n";
const QByteArray GoAhead = "354 End data with <CR><LF>.<CR><LF>\r\n";
const QByteArray Bye = "221 Bye\r\n";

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
    if (!quitSent)
        out << SmtpAction{SmtpAction::Send, "QUIT\r\n", {}, 0};
    out << SmtpAction{SmtpAction::Close, {}, {}, 0} << SmtpAction{SmtpAction::ShowText, {}, shown, 0}
        << SmtpAction{SmtpAction::Status, {}, QStringLiteral("Error while sending message!"), 0}
        << SmtpAction{SmtpAction::Progress, {}, {}, step + 1};
    return out;
}

} // namespace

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
};

void tst_mailsmtp::successfulDialogue_data()
{
    QTest::addColumn<int>("replies"); // how many of the dialogue's replies are fed before the one checked
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("step");
    QTest::addColumn<QByteArray>("sends");
    QTest::addColumn<int>("progress");

    QTest::newRow("220") << 0 << Greeting << 1 << QByteArray("HELO desk\r\n") << 2;
    QTest::newRow("250 to HELO") << 1 << Ok << 2 << QByteArray("MAIL FROM:<ann@example.org>\r\n") << 3;
    QTest::newRow("250 to MAIL") << 2 << Ok << 3 << QByteArray("RCPT TO:<bob@example.org>\r\n") << 4;
    QTest::newRow("250 to RCPT") << 3 << Ok << 4 << QByteArray("DATA\r\n") << 5;
    QTest::newRow("354") << 4 << GoAhead << 5
                         << QByteArray("To: bob@example.org\r\nFrom: Ann <ann@example.org>\r\n"
                                       "Date: Fri, 04 Jul 1997 14:05:09 +0000\r\n"
                                       "Message-ID: <7/4/1997.2.05.09.PM.0123456789abcdef@desk>\r\n"
                                       "Subject: Hi\r\n\r\n"
                                       "Hello\r\n.\r\n")
                         << 6;
    QTest::newRow("250 to the message") << 5 << Ok << 6 << QByteArray("QUIT\r\n") << 7;
}

void tst_mailsmtp::successfulDialogue()
{
    QFETCH(int, replies);
    QFETCH(QByteArray, reply);
    QFETCH(int, step);
    QFETCH(QByteArray, sends);
    QFETCH(int, progress);
    const QByteArray dialogue[] = {Greeting, Ok, Ok, Ok, GoAhead, Ok};
    SmtpDialogue d = started();
    for (int i = 0; i < replies; ++i)
        d.feed(dialogue[i]);
    const QList<SmtpAction> actions = d.feed(reply);
    QCOMPARE(sent(actions), sends);
    QCOMPARE(int(d.SmtpStep()), step);
    QCOMPARE(lastProgress(actions), progress);
    QCOMPARE(d.messageAccepted(), replies == 5);
    if (replies == 1)
        QVERIFY(actions.contains(SmtpAction{SmtpAction::Status, {}, QStringLiteral("Sending Message..."), 0}));
}

void tst_mailsmtp::messageSentStep()
{
    SmtpDialogue d = started();
    for (const QByteArray &r : {Greeting, Ok, Ok, Ok, GoAhead, Ok})
        d.feed(r);
    QCOMPARE(d.feed(Bye), Sent);
    QCOMPARE(int(d.SmtpStep()), 7);
    // The connection is closed: whatever follows is not acted on.
    QVERIFY(d.feed("250 late\r\n").isEmpty());
}

void tst_mailsmtp::repliesAreWholeLines_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("sends");
    QTest::addColumn<int>("step");

    QTest::newRow("greeting in two pieces") << QList<QByteArray>{"22", "0 mail ready\r\n"} << QByteArray("HELO desk\r\n")
                                            << 1;
    QTest::newRow("greeting split in its line end") << QList<QByteArray>{"220 ready\r", "\n"}
                                                    << QByteArray("HELO desk\r\n") << 1;
    QTest::newRow("multi-line greeting") << QList<QByteArray>{"220-mail.example.org\r\n220-no spam\r\n",
                                                              "220 ready\r\n"}
                                         << QByteArray("HELO desk\r\n") << 1;
    QTest::newRow("two greetings are two replies") << QList<QByteArray>{"220 a\r\n220 b\r\n"}
                                                   << QByteArray("HELO desk\r\nHELO desk\r\n") << 1;
    QTest::newRow("greeting and HELO answer at once")
        << QList<QByteArray>{"220 a\r\n250-desk\r\n250-SIZE 100\r\n250 HELP\r\n"}
        << QByteArray("HELO desk\r\nMAIL FROM:<ann@example.org>\r\n") << 2;
    QTest::newRow("bare LF line ends") << QList<QByteArray>{"220 a\n250 b\n"}
                                       << QByteArray("HELO desk\r\nMAIL FROM:<ann@example.org>\r\n") << 2;
    QTest::newRow("no line end yet") << QList<QByteArray>{"220 waiting"} << QByteArray() << 0;
}

void tst_mailsmtp::repliesAreWholeLines()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, sends);
    QFETCH(int, step);
    SmtpDialogue d = started();
    QByteArray out;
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

    QTest::newRow("garbage greeting") << QList<QByteArray>{} << QByteArray("hello there\r\n") << "hello there" << 0 << false;
    QTest::newRow("greeting piece that begins with text") << QList<QByteArray>{"220 ok\r\n"}
                                                          << QByteArray("ready\r\n") << "ready" << 1 << false;
    QTest::newRow("refused sender") << QList<QByteArray>{Greeting, Ok}
                                    << QByteArray("553 5.1.0 Sender address syntax error\r\n")
                                    << "553 5.1.0 Sender address syntax error" << 2 << false;
    QTest::newRow("multi-line refusal shown whole") << QList<QByteArray>{Greeting}
                                                    << QByteArray("550-No\r\n550 such user\r\n")
                                                    << "550-No\r\n550 such user" << 1 << false;
    QTest::newRow("short reply") << QList<QByteArray>{} << QByteArray("4\r\n") << "4" << 0 << false;
    QTest::newRow("221 before the message was taken") << QList<QByteArray>{Greeting, Ok} << Bye << "221 Bye" << 2 << false;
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
    QCOMPARE(d.feed(reply), errorActions(shown, step, quitSent));
    QCOMPARE(int(d.SmtpStep()), step);
    QVERIFY(d.feed(Ok).isEmpty());
}

void tst_mailsmtp::dataAnsweredWith250Waits()
{
    SmtpDialogue d = started();
    for (const QByteArray &r : {Greeting, Ok, Ok, Ok}) // the last one answers RCPT: DATA goes out
        d.feed(r);
    const QList<SmtpAction> actions = d.feed(Ok); // DATA answered with 250
    QCOMPARE(sent(actions), QByteArray());
    QCOMPARE(int(d.SmtpStep()), 5);
    QCOMPARE(lastProgress(actions), 6);
    QVERIFY(!d.messageAccepted());
}

void tst_mailsmtp::floodEndsTheDialogue_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::newRow("no line end") << QByteArray(4096, 'x');
    QTest::newRow("endless continuation lines") << QByteArray("250-more\r\n").repeated(400);
}

void tst_mailsmtp::floodEndsTheDialogue()
{
    QFETCH(QByteArray, chunk);
    SmtpDialogue d = started();
    d.feed(Greeting);
    QList<SmtpAction> actions;
    int chunks = 0;
    while (actions.isEmpty() && chunks < 1000) {
        actions = d.feed(chunk);
        ++chunks;
    }
    QCOMPARE(kinds(actions), (QList<SmtpAction::Kind>{SmtpAction::Send, SmtpAction::Close, SmtpAction::ShowText,
                                                        SmtpAction::Status, SmtpAction::Progress}));
    QVERIFY(qsizetype(chunks) * chunk.size() >= SmtpDialogue::LongestReply);
    QCOMPARE(actions.at(2).text.size(), SmtpDialogue::LongestShownReply);
    QVERIFY(d.feed(chunk).isEmpty());
}

void tst_mailsmtp::newSendKeepsTheStepUntilTheGreeting()
{
    SmtpDialogue d = started();
    for (const QByteArray &r : {Greeting, Ok, Ok})
        d.feed(r);
    QCOMPARE(int(d.SmtpStep()), 3);
    d.start(message());
    QCOMPARE(int(d.SmtpStep()), 3);
    QVERIFY(!d.messageAccepted());
    d.feed(Greeting);
    QCOMPARE(int(d.SmtpStep()), 1);
}

void tst_mailsmtp::takenMessageEndsAsSent_data()
{
    QTest::addColumn<QByteArray>("reply"); // to QUIT; empty: none, and then `end`
    QTest::addColumn<QString>("end");      // "lost", "timeout" or nothing
    QTest::addColumn<int>("step");

    QTest::newRow("221") << Bye << QString() << 7;
    QTest::newRow("QUIT refused") << QByteArray("500 what\r\n") << QString() << 6;
    QTest::newRow("greeting instead") << Greeting << QString() << 6;
    QTest::newRow("go-ahead instead") << GoAhead << QString() << 6;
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
    QCOMPARE(sent(d.feed(Ok)), QByteArray("QUIT\r\n"));
    QVERIFY(d.messageAccepted());
    QCOMPARE(d.waitingFor(), SmtpWait::Quit);
    const QList<SmtpAction> actions = !reply.isEmpty() ? d.feed(reply)
                                      : end == u"lost"  ? d.connectionLost()
                                                        : d.timedOut(SmtpWait::Quit);
    QCOMPARE(actions, Sent);
    QCOMPARE(int(d.SmtpStep()), step);
    QCOMPARE(d.waitingFor(), SmtpWait::Nothing);
    QVERIFY(d.feed(Greeting).isEmpty());
    QVERIFY(d.connectionLost().isEmpty());
}

void tst_mailsmtp::timeLimits_data()
{
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<SmtpWait>("wait");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("greeting") << QList<QByteArray>{} << SmtpWait::Greeting << 5
                              << "The server sent no greeting within 5 minutes.";
    QTest::newRow("HELO") << QList<QByteArray>{Greeting} << SmtpWait::Helo << 5
                          << "The server did not answer HELO within 5 minutes.";
    QTest::newRow("MAIL") << QList<QByteArray>{Greeting, Ok} << SmtpWait::MailFrom << 5
                          << "The server did not answer MAIL FROM within 5 minutes.";
    QTest::newRow("RCPT") << QList<QByteArray>{Greeting, Ok, Ok} << SmtpWait::RcptTo << 5
                          << "The server did not answer RCPT TO within 5 minutes.";
    QTest::newRow("DATA") << QList<QByteArray>{Greeting, Ok, Ok, Ok} << SmtpWait::Data << 2
                          << "The server did not answer DATA within 2 minutes.";
    QTest::newRow("message") << QList<QByteArray>{Greeting, Ok, Ok, Ok, GoAhead} << SmtpWait::DataEnd << 10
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
    const int step = d.SmtpStep();
    QCOMPARE(d.timedOut(wait), errorActions(shown, step));
    QCOMPARE(d.waitingFor(), SmtpWait::Nothing);
    QVERIFY(d.feed(Ok).isEmpty());

    // While the message text still goes out, a QUIT would be part of it.
    if (wait == SmtpWait::DataEnd) {
        SmtpDialogue e = started();
        for (const QByteArray &r : before)
            e.feed(r);
        QCOMPARE(smtpTimeLimit(SmtpWait::DataBlock), std::chrono::minutes(3));
        QCOMPARE(e.timedOut(SmtpWait::DataBlock),
                 errorActions(QStringLiteral("The server took none of the message text for 3 minutes."), step, true));
    }
}

void tst_mailsmtp::heloName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("helo");

    QTest::newRow("domain name") << "desk.example.org" << "127.0.0.1" << "desk.example.org";
    QTest::newRow("bare name") << "vm" << "127.0.0.1" << "[127.0.0.1]";
    QTest::newRow("localhost") << "localhost" << "192.0.2.7" << "[192.0.2.7]";
    QTest::newRow("trailing dot") << "vm." << "192.0.2.7" << "[192.0.2.7]";
    QTest::newRow("IPv6") << "vm" << "2001:db8::1" << "[IPv6:2001:db8::1]";
    QTest::newRow("IPv6 loopback") << "vm" << "::1" << "[IPv6:::1]";
    QTest::newRow("IPv4 mapped into IPv6") << "vm" << "::ffff:192.0.2.7" << "[192.0.2.7]";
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
    d.connected(QHostAddress(local));
    QCOMPARE(sent(d.feed(Greeting)), "HELO " + helo.toLatin1() + "\r\n");
}

QTEST_GUILESS_MAIN(tst_mailsmtp)
#include "tst_mailsmtp.moc"
