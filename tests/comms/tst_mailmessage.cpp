// The message text the composer sends: its exact bytes for a plain message,
// the line ends and leading dots of the body, the refusal of texts that
// could write commands or headers of their own, and what a real mail parser
// reads from it (headers, date, Message-ID, decoded body).

#include "comms/MailMessage.h"
#include "tests/comms/MailParser.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// This is a local time, so the +0000 and the UTC time expected below hold only when the tests run
// in a zone with no offset on that date. The afternoon hour tells the two clocks apart: 14:05:09
// in the Date header, 2.05.09.PM in the Message-ID.
const QDateTime July4 = QDateTime(QDate(1997, 7, 4), QTime(14, 5, 9));
// The leading zero digit shows up in the Message-ID only if the number is padded to 16 hex digits.
const quint64 Unique = 0x0123456789abcdefULL; // the Message-ID's random part

// The baseline that the tests vary one part at a time. mailMessageProblem must accept it as it
// stands, or a refusal in problems() would say nothing about the field under test.
MailMessage plainMessage(const QString &body = QStringLiteral("Hello,\r\nsee you.\r\n"))
{
    MailMessage m;
    m.FromName = QStringLiteral("Ann Smith");
    m.ToAddress = QStringLiteral("bob@example.org");
    m.FromAddress = QStringLiteral("ann@example.org");
    m.Subject = QStringLiteral("Lunch");
    m.Body = body;
    return m;
}

// Everything after the empty line that ends the headers, closing "." included.
QByteArray bodyPart(const QByteArray &text) { return text.mid(text.indexOf("\r\n\r\n") + 4); }

// Looks at each CR and LF from both sides: a CR needs an LF after it, an LF needs a CR before it.
// "a\r\r\nb" therefore fails at its first CR, and an empty text passes.
bool onlyCrLfLineEnds(const QByteArray &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The end test comes first, so a CR as the last byte is rejected without reading past it.
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

} // namespace

// Qt Test runs the private slots as tests in declaration order. A slot ending in _data is not a
// test itself: it fills the table for the slot of the same name, which then runs once per row and
// fetches the columns by name.
class tst_mailmessage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void plainMessageAsComposed();
    void dateNamesAreEnglishAndCarryTheZone();
    void body_data();
    void body();
    void problems_data();
    void problems();
    void parserReadsThePlainMessage();
    void parserReadsEncodedText_data();
    void parserReadsEncodedText();
    void quotedPrintableLinesStayShort();
};

void tst_mailmessage::plainMessageAsComposed()
{
    // The default body already ends its last line, and the composer still adds a CR LF before the
    // closing dot, hence the empty line in the expected text.
    const QByteArray text = composeMessageText(plainMessage(), July4, QStringLiteral("desk.example.org"), Unique);
    QCOMPARE(text, QByteArray("To: bob@example.org\r\n"
                              "From: Ann Smith <ann@example.org>\r\n"
                              "Date: Fri, 04 Jul 1997 14:05:09 +0000\r\n"
                              "Message-ID: <7/4/1997.2.05.09.PM.0123456789abcdef@desk.example.org>\r\n"
                              "Subject: Lunch\r\n"
                              "\r\n"
                              "Hello,\r\n"
                              "see you.\r\n"
                              "\r\n"
                              ".\r\n"));
    // A small random part keeps its 16 digits.
    QVERIFY(composeMessageText(plainMessage(), July4, QStringLiteral("h"), 0xab)
                .contains("\r\nMessage-ID: <7/4/1997.2.05.09.PM.00000000000000ab@h>\r\n"));
}

void tst_mailmessage::dateNamesAreEnglishAndCarryTheZone()
{
    const QByteArray oldTz = qgetenv("TZ");
    // Under a German default locale, day and month names taken from the locale would not come out
    // as "Fri" or "Dec".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    qputenv("TZ", "Europe/Berlin");
    // The C library picks up the changed TZ only when told to read it again.
    tzset();
    // Both times are built after the switch, so they count as Berlin local time: two hours ahead
    // of UTC in July, one in December.
    const QDateTime summer = QDateTime(QDate(1997, 7, 4), QTime(14, 5, 9));
    const QDateTime winter = QDateTime(QDate(1997, 12, 24), QTime(8, 0, 0));
    const QString summerText = mailDate(summer);
    const QString winterText = mailDate(winter);
    // Locale and zone are put back before the comparisons, because a failing QCOMPARE returns at
    // once and would leave them changed for the tests that follow.
    QLocale::setDefault(QLocale::c());
    qputenv("TZ", oldTz);
    tzset();
    QCOMPARE(summerText, QStringLiteral("Fri, 04 Jul 1997 14:05:09 +0200"));
    QCOMPARE(winterText, QStringLiteral("Wed, 24 Dec 1997 08:00:00 +0100"));
}

void tst_mailmessage::body_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("wire"); // after the headers, closing "." included

    QTest::newRow("one line") << "Hi" << QByteArray("Hi\r\n.\r\n");
    // The break before the closing dot is added even when the body ends with one, so "Hi\r\n"
    // gains an empty line.
    QTest::newRow("trailing line break") << "Hi\r\n" << QByteArray("Hi\r\n\r\n.\r\n");
    // A line that starts with a dot gets exactly one more, however many it has: "." becomes "..",
    // "..x" becomes "...x".
    QTest::newRow("leading dots") << ".\r\n..x\r\nok\r\n. end" << QByteArray("..\r\n...x\r\nok\r\n.. end\r\n.\r\n");
    // In SMTP a line holding a single dot ends the message, so without the doubling "b" would be
    // read as a command.
    QTest::newRow("dot line would end the message") << "a\r\n.\r\nb" << QByteArray("a\r\n..\r\nb\r\n.\r\n");
    QTest::newRow("bare LF") << "a\nb\n" << QByteArray("a\r\nb\r\n\r\n.\r\n");
    QTest::newRow("bare CR") << "a\rb" << QByteArray("a\r\nb\r\n.\r\n");
    // CR LF counts as one break, a lone CR or LF as one each: a, empty, b, empty, c.
    QTest::newRow("mixed") << "a\r\n\nb\r\rc" << QByteArray("a\r\n\r\nb\r\n\r\nc\r\n.\r\n");
    QTest::newRow("tab and blanks") << "\tx  " << QByteArray("\tx  \r\n.\r\n");
    // 998 characters plus CR LF is the longest line mail allows, so this body still goes out
    // unencoded.
    QTest::newRow("998 characters stay") << QString(998, u'x') << QByteArray(998, 'x') + "\r\n.\r\n";
}

void tst_mailmessage::body()
{
    QFETCH(QString, body);
    QFETCH(QByteArray, wire);
    const QByteArray text = composeMessageText(plainMessage(body), July4, QStringLiteral("h"), Unique);
    QCOMPARE(bodyPart(text), wire);
    QVERIFY(!text.contains("MIME-Version"));
    QVERIFY(onlyCrLfLineEnds(text));
}

void tst_mailmessage::problems_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("refused");

    QTest::newRow("blanks only") << "Subject" << "   " << false;
    QTest::newRow("subject CR LF") << "Subject" << "Hi\r\nBcc: all@example.org" << true;
    QTest::newRow("subject lone LF") << "Subject" << "Hi\nX" << true;
    QTest::newRow("name CR") << "FromName" << "Ann\rX" << true;
    // Built from a QString, since a plain C string would end at the NUL and the row would test
    // just "Ann".
    QTest::newRow("name NUL") << QStringLiteral("FromName") << QStringLiteral("Ann") + QChar(0) << true;
    QTest::newRow("name with a comma") << "FromName" << "Smith, Ann" << false;
    QTest::newRow("to smuggles a command") << "ToAddress" << "bob@example.org\r\nRCPT TO:<eve@example.org>" << true;
    // A ">" closes the address in an SMTP command, and what follows would be read as a parameter.
    QTest::newRow("to with a bracket") << "ToAddress" << "bob@example.org> NOTIFY=NEVER" << true;
    QTest::newRow("from with a bracket") << "FromAddress" << "<ann@example.org" << true;
    QTest::newRow("from tab") << "FromAddress" << "ann@example.org\t" << true;
    QTest::newRow("to outside ASCII") << "ToAddress" << "björn@example.org" << true;
    QTest::newRow("paragraph separator") << "Subject" << QStringLiteral("a") + QChar(0x2029) << true;
    // Text outside ASCII is accepted in a subject, which can be encoded, but refused in an
    // address, as the "björn" row shows.
    QTest::newRow("subject outside ASCII") << "Subject" << "Grüße" << false;
}

void tst_mailmessage::problems()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, refused);
    // Only one field differs from the accepted baseline, so a refusal must come from that field.
    // Any field name not matched below sets FromAddress.
    MailMessage m = plainMessage();
    if (field == u"Subject")
        m.Subject = value;
    else if (field == u"FromName")
        m.FromName = value;
    else if (field == u"ToAddress")
        m.ToAddress = value;
    else
        m.FromAddress = value;
    const std::optional<QString> problem = mailMessageProblem(m);
    QCOMPARE(problem.has_value(), refused);
    if (problem)
        QVERIFY2(problem->startsWith(u"The "), qPrintable(*problem));
    QVERIFY(!mailMessageProblem(plainMessage()));
}

void tst_mailmessage::parserReadsThePlainMessage()
{
    const QByteArray text = composeMessageText(plainMessage(), July4, QStringLiteral("desk.example.org"), Unique);
    const QJsonObject m = parseMail(asReceived(text));
    // Checked first because missing keys of an empty object read as empty arrays, and the defect
    // checks would then pass without a parsed message.
    QVERIFY2(!m.isEmpty(), "python3 did not answer");
    QCOMPARE(m[u"defects"].toArray().size(), 0);
    QCOMPARE(m[u"Subject"].toString(), QStringLiteral("Lunch"));
    QCOMPARE(m[u"To"].toString(), QStringLiteral("bob@example.org"));
    QCOMPARE(m[u"From"].toString(), QStringLiteral("Ann Smith <ann@example.org>"));
    QCOMPARE(m[u"DateUTC"].toString(), QStringLiteral("1997-07-04 14:05:09"));
    QCOMPARE(m[u"Message-ID"].toString(), QStringLiteral("<7/4/1997.2.05.09.PM.0123456789abcdef@desk.example.org>"));
    for (const char *h : {"To.defects", "From.defects", "Subject.defects", "Message-ID.defects", "Date.defects"})
        QVERIFY2(m[QLatin1String(h)].toArray().isEmpty(), h);
    // The closing dot is gone and line ends are plain LF here. The second one is the break the
    // composer adds after the body.
    QCOMPARE(m[u"body"].toString(), QStringLiteral("Hello,\nsee you.\n\n"));
}

void tst_mailmessage::parserReadsEncodedText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");

    QTest::newRow("umlauts") << "Jürgen Groß" << "Grüße aus Köln" << "Schöne Grüße,\r\nJürgen";
    // The 3000 characters exceed the line limit and force an encoding; the second line checks that
    // its leading dot survives that as well.
    QTest::newRow("long line") << "Ann" << "Notes" << QString(3000, u'a') + QStringLiteral("\r\n.second");
    // 400 times 5 characters plus 3 makes one line of 2003, too long although it is all ASCII.
    QTest::newRow("long paragraph of words") << "Ann" << "Text"
                                             << QStringLiteral("word ").repeated(400) + QStringLiteral("end");
    QTest::newRow("blank at a line's end") << "Ann" << "é" << "trailing \r\n=equals= \r\n";
    // The comma and quotes in the name must not split the address. The subject is 1500 bytes in
    // UTF-8, so it has to be spread over several lines and joined again without loss, and the body
    // ends in a lone dot.
    QTest::newRow("emoji and a long subject") << "Ann, \"the\" Smith"
                                              << QStringLiteral("😀 ").repeated(300) << "😀\r\n.";
    QTest::newRow("control character in the body") << "Ann" << "Bell" << QStringLiteral("ring") + QChar(7);
}

void tst_mailmessage::parserReadsEncodedText()
{
    QFETCH(QString, name);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    MailMessage message = plainMessage(body);
    message.FromName = name;
    message.Subject = subject;
    QVERIFY(!mailMessageProblem(message));
    const QByteArray text = composeMessageText(message, July4, QStringLiteral("h"), Unique);
    QVERIFY(onlyCrLfLineEnds(text));
    for (const QByteArray &line : text.split('\n'))
        QVERIFY2(line.size() <= 1000, line.left(40).constData());

    const QJsonObject m = parseMail(asReceived(text));
    QVERIFY2(!m.isEmpty(), "python3 did not answer");
    QCOMPARE(m[u"defects"].toArray().size(), 0);
    QCOMPARE(m[u"Subject"].toString(), subject);
    QCOMPARE(m[u"From.name"].toString(), name);
    QCOMPARE(m[u"From.address"].toString(), QStringLiteral("ann@example.org"));
    // Only a body that cannot go as typed is encoded, and then says how.
    if (!m[u"Content-Type"].isNull())
        QCOMPARE(m[u"Content-Type"].toString(), QStringLiteral("text/plain; charset=\"UTF-8\""));
    // The parser hands back LF line ends, so the typed body is converted before comparing, and the
    // composer's own final break is appended.
    QString expected = body;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(m[u"body"].toString(), expected + u'\n');
}

void tst_mailmessage::quotedPrintableLinesStayShort()
{
    // Each "é" is two UTF-8 bytes and takes six characters encoded, each "=" takes three, so both
    // parts come to 600 characters and must be broken up. No break may leave a line over the
    // limit.
    const QByteArray qp = quotedPrintable(QStringLiteral("é").repeated(100) + QStringLiteral(" \r\n") + QString(200, u'='));
    for (const QByteArray &line : qp.split('\n'))
        QVERIFY2(line.size() <= 77, line.constData()); // 76 and the CR
    // A blank right before a line end may be dropped on the way, so it has to be written as =20,
    // and no bare one may remain.
    QVERIFY(qp.contains("=20\r\n"));
    QVERIFY(!qp.contains(" \r\n"));
}

QTEST_GUILESS_MAIN(tst_mailmessage)
#include "tst_mailmessage.moc"
