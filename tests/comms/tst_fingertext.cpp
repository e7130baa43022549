// The finger client's plain logic: the query's split at the first "@",
// the line-end conversion of the answer, the decoding of its bytes, and
// the bidirectional controls of what is shown.

#include "comms/FingerText.h"
#include "core/Cp1252.h"

#include <QTest>

using namespace oskelo;

// Runs table-driven checks of the finger client's text functions, without a window or a network. A
// slot whose name ends in _data fills the rows, and Qt Test calls the slot without that ending
// once for each row. QFETCH takes the columns by name, so names and types must agree in both
// slots. The check of long texts has no table and runs once.
class tst_fingertext : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void split_data();
    void split();
    void lfToCrlf_data();
    void lfToCrlf();
    void lfToCrlfYieldsDuringLongTexts();
    void controlCharacters_data();
    void controlCharacters();
    void decoding_data();
    void decoding();
    void showableAnswer_data();
    void showableAnswer();
};

void tst_fingertext::split_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::newRow("user and host") << "root@127.0.0.1" << "root" << "127.0.0.1";
    QTest::newRow("no at sign") << "example.org" << "" << "example.org";
    QTest::newRow("ends with at sign") << "root@" << "root" << "";
    QTest::newRow("two at signs") << "a@b@c" << "a" << "b@c";
    QTest::newRow("starts with at sign") << "@host" << "" << "host";
    QTest::newRow("empty") << "" << "" << "";
}

void tst_fingertext::split()
{
    QFETCH(QString, query);
    QFETCH(QString, user);
    QFETCH(QString, host);
    const FingerTarget t = splitFingerQuery(query);
    QCOMPARE(t.user, user);
    QCOMPARE(t.host, host);
}

void tst_fingertext::lfToCrlf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("A LF B") << "A\nB" << "A\r\nB";
    QTest::newRow("CR LF unchanged") << "A\r\nB\r\n" << "A\r\nB\r\n";
    QTest::newRow("leading LF") << "\nA" << "\r\nA";
    QTest::newRow("only LFs") << "\n\n\n" << "\r\n\r\n\r\n";
    // The text grows by two characters: the bare line feeds after "b" and "d" each gain a CR,
    // while the CR LF after "a" and at the end, and the two lone CRs after "c", stay as they are.
    QTest::newRow("mixed endings") << "a\r\nb\nc\r\rd\n\r\n" << "a\r\nb\r\nc\r\rd\r\n\r\n";
    QTest::newRow("lone CR left alone") << "a\rb" << "a\rb";
    QTest::newRow("CR CR LF") << "a\r\r\n" << "a\r\r\n";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("no line feed") << "plain" << "plain";
    QTest::newRow("trailing LF") << "x\n" << "x\r\n";
}

void tst_fingertext::lfToCrlf()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(set_lf_to_crlf(text), expected);
}

void tst_fingertext::lfToCrlfYieldsDuringLongTexts()
{
    const QString text = QStringLiteral("line of text\n").repeated(100000);
    // The text has 13 * 100000 = 1,300,000 characters, and a yield every 65,536 of them makes
    // about 19. The range checked below leaves room for how the blocks are counted, such as over
    // the longer output.
    int yields = 0;
    const QString out = set_lf_to_crlf(text, [&yields] { ++yields; }, 64 * 1024);
    QCOMPARE(out.size(), text.size() + 100000);
    QVERIFY(out.startsWith(u"line of text\r\nline"));
    QVERIFY(out.endsWith(u"text\r\n"));
    // A "t" directly before a line feed would be a line end left unconverted, for instance where
    // two blocks meet.
    QVERIFY(!out.contains(QStringLiteral("t\nl")));
    QVERIFY2(yields >= 15 && yields <= 25, qPrintable(QString::number(yields)));
}

void tst_fingertext::controlCharacters_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << "root@example.org" << false;
    QTest::newRow("blank") << "root user@example.org" << false;
    QTest::newRow("CR LF") << "root\r\nadmin@example.org" << true;
    QTest::newRow("tab") << "root\t@example.org" << true;
    QTest::newRow("DEL") << QStringLiteral("root") + QChar(0x7f) << true;
    // U+2028 is a separator and no control character by its Unicode category, yet it breaks a
    // line, so it is refused too.
    QTest::newRow("line separator") << QStringLiteral("a") + QChar(0x2028) + QStringLiteral("@b") << true;
}

void tst_fingertext::controlCharacters()
{
    QFETCH(QString, query);
    QFETCH(bool, refused);
    QCOMPARE(fingerQueryHasControl(query), refused);
}

void tst_fingertext::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("Login: root\n") << "Login: root\n";
    QTest::newRow("UTF-8") << QByteArray("Name: J\xc3\xbcrgen\n") << QStringLiteral("Name: Jürgen\n");
    // The byte 0xFC cannot occur in UTF-8, so the whole answer is read as Windows-1252, where 0x80
    // is the euro sign.
    QTest::newRow("Windows-1252") << QByteArray("Name: J\xfcrgen \x80\n") << QStringLiteral("Name: Jürgen €\n");
    // All 256 values in order are no valid UTF-8, as 0x80 follows 0x7F without a lead byte. The
    // expected text comes from decodeCp1252 itself, so the row checks which decoder is chosen and
    // that the zero byte does not end the text.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    QTest::newRow("every byte value") << all << decodeCp1252(all);
}

void tst_fingertext::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeFingerAnswer(bytes), text);
}

void tst_fingertext::showableAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("controls"); // where the answer holds one
    // The search passes blocks of 64 characters below U+061C at once: a
    // control at either edge of a block, or in the short rest after the
    // last, is found all the same.
    const QString plain = QString(130, u'a');
    // 130 characters make two blocks of 64 and a rest of two: 0 and 63 are the edges of the first
    // block, 64 and 127 those of the second, 128 and 129 the rest.
    for (const int at : {0, 63, 64, 127, 128, 129}) {
        QString answer = plain;
        answer[at] = QChar(0x202E);
        QTest::addRow("U+202E at %d of 130", at) << answer << QList<int>{at};
    }
    QString every = QString(200, u'x');
    QList<int> at;
    for (const char16_t c : {0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068,
                             0x2069}) {
        // The size is read before the position is appended, so the twelve controls stand at 0, 13,
        // 26 and so on up to 143, inside the 200 characters.
        at << int(at.size()) * 13;
        every[at.constLast()] = QChar(c);
    }
    QTest::newRow("every control") << every << at;
    // Their neighbours, and text above U+061C that holds none.
    QTest::newRow("neighbours") << QString::fromUtf16(u"\u061B\u061D\u200D\u2010\u2029\u202F\u2065\u206A")
                                << QList<int>{};
    QTest::newRow("only Chinese") << QString(100, QChar(0x5F20)) << QList<int>{};
    QTest::newRow("empty") << QString() << QList<int>{};
}

void tst_fingertext::showableAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QList<int>, controls);
    QString expected = answer;
    for (const int at : controls)
        expected[at] = QChar(0x1A);
    const QString shown = showableFingerAnswer(answer);
    QCOMPARE(shown, expected);
    // Equal addresses mean that both strings share one buffer. constData() matters here, because
    // data() on a string that is not const would detach it and give a new address.
    if (controls.isEmpty())
        QCOMPARE(shown.constData(), answer.constData()); // shared, not copied
}

QTEST_GUILESS_MAIN(tst_fingertext)
#include "tst_fingertext.moc"
