#include "Cp1252.h"
#include "TextLines.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace oskelo;

class tst_codec : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyByteRoundTrips();
    void agreesWithQtsCodec();
    void refusesWhatTheCodePageCannotHold();
    void lineBreaksAtTheBoxEdge_data();
    void lineBreaksAtTheBoxEdge();
};

static QByteArray allBytes()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

void tst_codec::everyByteRoundTrips()
{
    const QByteArray bytes = allBytes();
    const QString text = decodeCp1252(bytes);
    QCOMPARE(text.size(), 256);
    QByteArray back;
    QVERIFY(appendCp1252(text, back));
    QCOMPARE(back, bytes);
}

void tst_codec::agreesWithQtsCodec()
{
    QStringDecoder decoder("windows-1252");
    QVERIFY2(decoder.isValid(), "Qt has no windows-1252 codec");
    const QString viaQt = decoder(allBytes());
    QCOMPARE(decodeCp1252(allBytes()), viaQt);
    QStringEncoder encoder("windows-1252");
    QCOMPARE(QByteArray(encoder(viaQt)), allBytes());
}

void tst_codec::refusesWhatTheCodePageCannotHold()
{
    QByteArray out("x");
    qsizetype bad = -1;
    QVERIFY(!appendCp1252(u"ab\u0151cd", out, &bad)); // ő is not in Windows-1252
    QCOMPARE(bad, 2);
    QCOMPARE(out, QByteArray("xab"));
    QCOMPARE(firstNonCp1252(u"€ and é"), -1);
    QCOMPARE(firstNonCp1252(u"snow \u2603"), 5);
    QCOMPARE(firstNonCp1252(u"\u0080"), 0); // byte 0x80 is the euro sign, not U+0080
}

void tst_codec::lineBreaksAtTheBoxEdge_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("inBox");
    QTest::newRow("two lines") << QStringLiteral("a\r\nb") << QStringLiteral("a\nb");
    QTest::newRow("trailing break") << QStringLiteral("a\r\n") << QStringLiteral("a\n");
    QTest::newRow("empty lines") << QStringLiteral("\r\n\r\nx") << QStringLiteral("\n\nx");
    QTest::newRow("no break") << QStringLiteral("plain") << QStringLiteral("plain");
}

void tst_codec::lineBreaksAtTheBoxEdge()
{
    QFETCH(QString, stored);
    QFETCH(QString, inBox);
    QCOMPARE(crlfToLf(stored), inBox);
    QCOMPARE(lfToCrlf(inBox), stored);
    QCOMPARE(lfToCrlf(crlfToLf(stored)), stored);
}

QTEST_GUILESS_MAIN(tst_codec)
#include "tst_codec.moc"
