// The SMTP reply handler on its own: fed replies as a server sends them, it
// is read for what it would send, the step it counts and the progress bar
// it asks for. The hostile servers' replies are fed the same way.

#include "comms/SmtpDialogue.h"

#include <QTest>

using namespace oskelo;

Q_DECLARE_METATYPE(QList<SmtpAction>)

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
    SmtpDialogue d(QStringLiteral("desk"), [] { return July4; });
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
                                       "Message-ID: <7/4/1997.2.05.09.PM@desk>\r\nSubject: Hi\r\n\r\n"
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
    const QList<SmtpAction> actions = d.feed(Bye);
    const QList<SmtpAction> expected = {{SmtpAction::Close, {}, {}, 0},
                                        {SmtpAction::Status, {}, QStringLiteral("Message sent!"), 0},
                                        {SmtpAction::Progress, {}, {}, 8},
                                        {SmtpAction::Pause, {}, {}, 0},
                                        {SmtpAction::Progress, {}, {}, 0}};
    QCOMPARE(actions, expected);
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
    // After QUIT nothing more goes out: a reply that asks for more ends it.
    const QList<QByteArray> quitSent{Greeting, Ok, Ok, Ok, GoAhead, Ok};
    QTest::newRow("greeting after QUIT") << quitSent << Greeting << "220 mail.example.org ESMTP" << 6 << true;
    QTest::newRow("go-ahead after QUIT") << quitSent << GoAhead << "354 End data with <CR><LF>.<CR><LF>" << 6 << true;
    QTest::newRow("refusal of QUIT") << quitSent << QByteArray("500 what\r\n") << "500 what" << 6 << true;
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

QTEST_GUILESS_MAIN(tst_mailsmtp)
#include "tst_mailsmtp.moc"
