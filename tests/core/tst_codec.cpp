/*
 * Checks the Windows-1252 conversion against two references: its own round trip and Qt's codec,
 * over all 256 bytes and all 65,536 UTF-16 units. The record encoder is then held to the plain
 * converter, field by field, so a fault in the converter should show in the earlier tests first. A
 * last pair covers the change between CRLF and LF line breaks. The tests share no state; the
 * data-driven ones take their rows from the slot of the same name ending in _data.
 */
#include "core/AddressFormat.h"
#include "core/Cp1252.h"
#include "core/TextLines.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <array>

using namespace oskelo;

class tst_codec : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyByteRoundTrips();
    void agreesWithQtsCodec();
    void refusesWhatTheCodePageCannotHold();
    void everyCharacterMapsAsQtsCodecDoes();
    void recordEncoderAgreesWithTheCodec_data();
    void recordEncoderAgreesWithTheCodec();
    void lineBreaksAtTheBoxEdge_data();
    void lineBreaksAtTheBoxEdge();
};

static QByteArray allBytes()
{
    QByteArray bytes;
    // The counter is an int because a char could not reach 256 to end the loop.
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
    // Which codecs Qt offers beyond its built-in ones depends on its build, so a missing one is
    // reported here instead of as a mismatch below.
    QVERIFY2(decoder.isValid(), "Qt has no windows-1252 codec");
    const QString viaQt = decoder(allBytes());
    QCOMPARE(decodeCp1252(allBytes()), viaQt);
    QStringEncoder encoder("windows-1252");
    QCOMPARE(QByteArray(encoder(viaQt)), allBytes());
}

void tst_codec::refusesWhatTheCodePageCannotHold()
{
    // The leading x shows that output is appended. On failure the bytes before the bad character
    // stay: index 2 is reported and "ab" has already been added.
    QByteArray out("x");
    qsizetype bad = -1;
    QVERIFY(!appendCp1252(u"ab\u0151cd", out, &bad)); // ő is not in Windows-1252
    QCOMPARE(bad, 2);
    QCOMPARE(out, QByteArray("xab"));
    QCOMPARE(firstNonCp1252(u"€ and é"), -1);
    QCOMPARE(firstNonCp1252(u"snow \u2603"), 5);
    QCOMPARE(firstNonCp1252(u"\u0080"), 0); // byte 0x80 is the euro sign, not U+0080
}

void tst_codec::everyCharacterMapsAsQtsCodecDoes()
{
    // Qt's own table says which character each byte is; every other UTF-16
    // unit has no byte.
    QStringDecoder decoder("windows-1252");
    const QString chars = decoder(allBytes());
    // Holds int, not a byte type, so that -1 can mean "no byte" beside the values 0 to 255.
    std::array<int, 0x10000> expected;
    expected.fill(-1);
    for (int b = 0; b < 256; ++b)
        expected[chars[b].unicode()] = b;
    for (int c = 0; c < 0x10000; ++c) {
        if (unicodeToCp1252(char16_t(c)) != expected[std::size_t(c)])
            QFAIL(qPrintable(QStringLiteral("U+%1 maps to %2, not %3")
                                 .arg(c, 4, 16, QLatin1Char('0'))
                                 .arg(unicodeToCp1252(char16_t(c)))
                                 .arg(expected[std::size_t(c)])));
    }
}

void tst_codec::recordEncoderAgreesWithTheCodec_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("carried");
    QTest::newRow("euro sign") << QStringLiteral("\u20AC") << true;
    QTest::newRow("S caron") << QStringLiteral("\u0160") << true;
    QTest::newRow("right quote") << QStringLiteral("\u2019") << true;
    QTest::newRow("trade mark, the last") << QStringLiteral("\u2122") << true;
    // Byte 0x81 maps to the control character with the same number, whereas U+0080 below is
    // refused because byte 0x80 is taken by the euro sign.
    QTest::newRow("unassigned byte 0x81") << QStringLiteral("\u0081") << true;
    QTest::newRow("o double acute") << QStringLiteral("\u0151") << false;
    QTest::newRow("C1 control U+0080") << QStringLiteral("\u0080") << false;
    QTest::newRow("snowman") << QStringLiteral("\u2603") << false;
}

void tst_codec::recordEncoderAgreesWithTheCodec()
{
    // The character at every place of a field across the encoder's blocks of
    // eight, with plain and accented text around it: the record's bytes are
    // those of each field encoded alone, or the field is named.
    QFETCH(QString, character);
    QFETCH(bool, carried);
    // Six characters come before the padding, so the tested one sits at index 6 to 45 and meets
    // each offset within a block of eight five times.
    for (int at = 0; at < 40; ++at) {
        ContactRecord r;
        r.setName(QStringLiteral("Ren\u00E9e ") + QString(at, u'x') + character + QStringLiteral(" M\u00FCller"));
        r.setPhone(QStringLiteral("555-0100"));
        r.setRemarks(QStringLiteral("line 1\r\nline \u00BB2\u00AB"));
        QByteArray out("lead");
        const auto bad = appendRecordBytes(r, out);
        if (!carried) {
            QVERIFY(bad);
            QCOMPARE(bad->field, Field::Name);
            QCOMPARE(bad->character, character.front());
            // A refused record leaves the output as it was, unlike appendCp1252, which keeps the
            // part already converted.
            QCOMPARE(out, QByteArray("lead"));
            continue;
        }
        QVERIFY(!bad);
        // Layout of a record: RecordStart once, then the fields in AllFields order, each closed by
        // FieldEnd, including the last.
        QByteArray expected = QByteArray("lead") + RecordStart;
        for (Field f : AllFields) {
            QVERIFY(appendCp1252(r.view(f), expected));
            expected.append(FieldEnd);
        }
        QCOMPARE(out, expected);
    }
}

void tst_codec::lineBreaksAtTheBoxEdge_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("inBox");
    // Stored text must use CRLF for every break, since lfToCrlf has to rebuild it exactly from the
    // LF form.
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
