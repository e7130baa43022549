// The dialer's plain logic: the dial string for a contact, the numbers that
// may go into a dial command, the command bytes, the watch for "OK", and the
// port numbers and devices the settings give.

#include "comms/DialCommand.h"
#include "comms/DialString.h"
#include "comms/SerialPortNames.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using namespace oskelo;
using namespace oskelo::testing;

// Calls the dialer's plain functions directly, with no window and no open port, and compares their
// results with tables of rows. The rows are the working definition of the rules: a number is built
// from the settings and a contact, checked for bytes a modem would misread, turned into a command,
// and its reply watched for "OK". The port setting is then turned into a number and that into a
// device path. To change a rule, change its row as well.
class tst_dialstring : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dialString_data();
    void dialString();
    void dialNumberFault_data();
    void dialNumberFault();
    void commandBytes();
    void okAnywhereInEverythingReceived_data();
    void okAnywhereInEverythingReceived();
    void portNumber_data();
    void portNumber();
    void portDevice();
};

void tst_dialstring::dialString_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("userCountry");
    QTest::addColumn<QString>("areaCode");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("contactCountry");
    QTest::addColumn<QString>("dial");

    const QString us = QStringLiteral("United States");
    // The worked examples.
    QTest::newRow("same area: local") << "9" << us << "813" << "(813) 555-1234" << us << "9,555-1234";
    // "9" gives "9,". The countries match but 212 is not 813, so "1 " and the whole phone follow,
    // parentheses included.
    QTest::newRow("other area: 1") << "9" << us << "813" << "(212) 555-1234" << us << "9,1 (212) 555-1234";
    QTest::newRow("abroad: 011") << "9" << us << "813" << " +1 416 555 1234 " << "Canada" << "9,011 +1 416 555 1234";

    QTest::newRow("no outside line: no comma") << "" << us << "813" << "(813) 555-1234" << us << "555-1234";
    QTest::newRow("contact without country: 011") << "" << us << "813" << "555-1234" << "" << "011 555-1234";
    // Only the case differs, yet the contact counts as abroad.
    QTest::newRow("country compared exactly") << "" << us << "813" << "555-1234" << "united states"
                                              << "011 555-1234";
    QTest::newRow("no ) : whole phone, local") << "9" << us << "813" << "  555-1234  " << us << "9,555-1234";
    QTest::newRow("part after ) is trimmed") << "" << us << "813" << "(813)   555-1234  " << us << "555-1234";
    QTest::newRow(") before ( : what follows it") << "" << us << "813" << "555) (813 1234" << us << "(813 1234";
    // Without "(", the area code is taken from the start of the phone up to ")", here 813, which
    // matches.
    QTest::newRow("no ( : area code before )") << "" << us << "813" << "813) 555-1234" << us << "555-1234";
    // The area code read is " 813" with its blank, which is not "813", so the call counts as one
    // to another area.
    QTest::newRow("area code compared exactly") << "" << us << "813" << "( 813) 555-1234" << us
                                                << "1 ( 813) 555-1234";
    // The ")" is at index 7 of the untrimmed text, so the local part starts at 8. Cutting a
    // trimmed copy at that index would leave only "-1234".
    QTest::newRow("positions in the untrimmed phone") << "" << us << "813" << "   (813)555-1234" << us << "555-1234";
    // An empty area code equals an empty setting, so the call is local.
    QTest::newRow("empty parentheses, empty area code") << "" << us << "" << "() 555-1234" << us << "555-1234";
    // Only spaces are trimmed. QString::trimmed() would take the tab off too and fail this row.
    QTest::newRow("tabs are not blanks") << "" << us << "813" << "\t555-1234" << us << "\t555-1234";
    // The rules for 1 and 011 apply only to a user in the United States. Others get the outside
    // line and the trimmed phone, whatever the contact's country.
    QTest::newRow("other user country: nothing added")
        << "0" << "Germany" << "30" << " (30) 1234 " << "Canada" << "0,(30) 1234";
    QTest::newRow("no user country") << "" << "" << "813" << "(212) 555-1234" << us << "(212) 555-1234";
    // The blank after 011 stays, as only the phone itself is trimmed.
    QTest::newRow("no phone: the prefix part") << "9" << us << "813" << "" << "" << "9,011 ";
}

void tst_dialstring::dialString()
{
    QFETCH(QString, prefix);
    QFETCH(QString, userCountry);
    QFETCH(QString, areaCode);
    QFETCH(QString, phone);
    QFETCH(QString, contactCountry);
    QFETCH(QString, dial);
    UserSettings settings;
    settings.PhonePrefix = prefix;
    settings.Country = userCountry;
    settings.AreaCode = areaCode;
    QCOMPARE(DialString(settings, phone, contactCountry), dial);
}

void tst_dialstring::dialNumberFault_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("shows"); // a piece of the message; empty: no fault
    QTest::newRow("plain") << "9,1 (212) 555-1234" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("Hayes dial modifiers") << "*70,W555-1234!@#P" << "";
    // Byte 0xE9 without its top bit is 0x69, the letter i, which does no harm in a command.
    QTest::newRow("Windows-1252 letter") << QString::fromUtf8("555 \xc3\xa9") << ""; // e acute, byte 0xE9
    // Seven bits of a byte are what a modem reads of a command.
    QTest::newRow("euro sign reads as NUL") << QString::fromUtf8("555 \xe2\x82\xac") << "control character";
    // The circumflex is byte 0x88 in Windows-1252, and its low seven bits are 0x08. Two backspaces
    // could wipe out what stands before the ATZ.
    QTest::newRow("modifier circumflex reads as backspace") << QString::fromUtf8("555\xcb\x86\xcb\x86" "ATZ")
                                                            << "control character";
    // Byte 0xBB less its top bit is 0x3B, a semicolon, so it is refused like a typed one. The cent
    // sign below goes from 0xA2 to 0x22 in the same way.
    QTest::newRow("guillemet reads as semicolon") << QString::fromUtf8("555\xc2\xbb" "ATZ") << "\";\"";
    QTest::newRow("cent sign reads as quotation mark") << QString::fromUtf8("555\xc2\xa2") << "'\"'";
    QTest::newRow("CR starts a command") << "555\r+++ATH" << "control character";
    QTest::newRow("LF") << "555\n1234" << "control character";
    QTest::newRow("tab") << "555\t1234" << "control character";
    // The length of 4 is given so that the NUL counts as part of the number and does not end the
    // text.
    QTest::newRow("NUL") << QString::fromLatin1("555\0", 4) << "control character";
    QTest::newRow("DEL") << "555\x7f" << "control character";
    QTest::newRow("C1 control") << QString(QChar(0x85)) << "control character";
    QTest::newRow("semicolon ends the dial") << "555;ATZ" << "\";\"";
    QTest::newRow("quotation mark") << "555\"" << "\"\"\"";
    QTest::newRow("outside Windows-1252") << QString::fromUtf8("555 \xe2\x98\x8e") << QString::fromUtf8("\xe2\x98\x8e");
    // Such a character takes two QChars. The message must quote it whole, not one half of the
    // pair.
    QTest::newRow("outside the 16-bit range") << QString::fromUtf8("555 \xf0\x9f\x93\x9e")
                                              << QString::fromUtf8("\"\xf0\x9f\x93\x9e\"");
}

void tst_dialstring::dialNumberFault()
{
    QFETCH(QString, number);
    QFETCH(QString, shows);
    // Qualified, because inside this class the plain name means the test method.
    const std::optional<QString> fault = oskelo::dialNumberFault(number);
    if (shows.isEmpty()) {
        QVERIFY2(!fault, qPrintable(fault.value_or(QString())));
        return;
    }
    QVERIFY(fault);
    QVERIFY2(fault->startsWith(u"This number cannot be dialled"), qPrintable(*fault));
    QVERIFY2(fault->contains(shows), qPrintable(*fault));
}

void tst_dialstring::commandBytes()
{
    QCOMPARE(dialCommand(u"9,555-1234"), QByteArray("ATDT9,555-1234;\r"));
    QCOMPARE(dialCommand(u""), QByteArray("ATDT;\r"));
    // One byte a character, in the files' code page.
    QCOMPARE(dialCommand(QString::fromUtf8("\xe2\x82\xac")), QByteArray("ATDT\x80;\r"));
    QCOMPARE(HangUpCommand, QByteArrayView("ATH\r"));
}

void tst_dialstring::okAnywhereInEverythingReceived_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<int>("seenAfter"); // 1-based read that shows "OK"; 0: never
    QTest::newRow("echo then OK") << QByteArrayList{"ATDT555;\r\r\nOK\r\n"} << 1;
    QTest::newRow("OK alone") << QByteArrayList{"OK"} << 1;
    QTest::newRow("split between O and K") << QByteArrayList{"ATDT555;\r\r\nO", "K\r\n"} << 2;
    // An empty read must not make the watch forget the "O" it is holding.
    QTest::newRow("split with an empty read between") << QByteArrayList{"O", "", "K"} << 3;
    // The modem's echo counts as well: "OK" within the number itself is taken for the reply.
    QTest::newRow("in the echo") << QByteArrayList{"ATDTOK;\r"} << 1;
    QTest::newRow("byte by byte") << QByteArrayList{"\r", "\n", "O", "K"} << 4;
    QTest::newRow("case counts") << QByteArrayList{"ok\r\nOk\r\noK"} << 0;
    QTest::newRow("busy") << QByteArrayList{"ATDT555;\r", "\r\nBUSY\r\n"} << 0;
    QTest::newRow("NO CARRIER then OK") << QByteArrayList{"\r\nNO CARRIER\r\n", "\r\nOK\r\n"} << 2;
    // The two letters must be neighbours in the stream; the "X" between them breaks the match.
    QTest::newRow("O long before K") << QByteArrayList{"O", "X", "K"} << 0;
}

void tst_dialstring::okAnywhereInEverythingReceived()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(int, seenAfter);
    ModemReplyWatch watch;
    int seen = 0;
    for (int i = 0; i < reads.size(); ++i) {
        // Feeding goes on after the first hit, and `seen` keeps that first read. For "O", "", "K"
        // the hit comes at i = 2, so seen is 3. The later seenOk() check shows that the result
        // stays once found.
        if (watch.feed(reads.at(i)) && !seen)
            seen = i + 1;
    }
    QCOMPARE(seen, seenAfter);
    QCOMPARE(watch.seenOk(), seenAfter != 0);
}

void tst_dialstring::portNumber_data()
{
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<int>("port"); // 0: no usable port
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("4") << "4" << 4;
    QTest::newRow("blanks around") << " 2 " << 2;
    QTest::newRow("COM255") << "255" << 255;
    QTest::newRow("0: none chosen") << "0" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("COM2 spelt out") << "COM2" << 0;
    QTest::newRow("fraction") << "2.5" << 0;
    QTest::newRow("negative") << "-1" << 0;
    QTest::newRow("too high") << "256" << 0;
}

void tst_dialstring::portNumber()
{
    QFETCH(QString, comPort);
    QFETCH(int, port);
    // An empty result is compared as 0. The highest number accepted is 255; 256 gives none.
    QCOMPARE(commPortNumber(comPort).value_or(0), port);
}

void tst_dialstring::portDevice()
{
    ProgramFixture fx;
    state().SettingsPath = fx.path(QStringLiteral("oskelo.ini"));
    // Asked before this test writes the file: with no mapping, COMn is /dev/ttyS with n - 1, as
    // those devices count from 0.
    QCOMPARE(serialDevicePath(1), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(serialDevicePath(4), QStringLiteral("/dev/ttyS3"));
    // The section and key are in lower case and the value has blanks around it, yet COM2 must be
    // found and its path come back trimmed. An empty value, as for COM3, counts as no mapping,
    // giving /dev/ttyS2.
    fx.writeFile(QStringLiteral("oskelo.ini"), "[User]\r\nComPort=2\r\n[ports]\r\ncom2 = /dev/ttyUSB0 \r\nCOM3=\r\n");
    QCOMPARE(serialDevicePath(2), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(serialDevicePath(3), QStringLiteral("/dev/ttyS2"));
    QCOMPARE(serialDevicePath(1), QStringLiteral("/dev/ttyS0"));
}

// Creates only a QCoreApplication, so a test added here must not make a widget.
QTEST_GUILESS_MAIN(tst_dialstring)
#include "tst_dialstring.moc"
