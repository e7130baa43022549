// The setup dialog's conversions and its write of section "User", without
// the window.

#include "core/PasswordDigest.h"
#include "core/Settings.h"
#include "dialogs/SetupValues.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using namespace oskelo;
using namespace oskelo::testing;

// Tables of settings drive the pure conversions both ways, from stored text to control state and
// back. The write tests then fill a UserSettings, store it in a settings file of their own and
// compare the bytes on disk. Each write test points state().SettingsPath at its fixture's folder
// before it calls WriteUserSettings, which takes no path.
class tst_setupvalues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checkBoxes_data();
    void checkBoxes();
    void comPort_data();
    void comPort();
    void writesTheFourteenKeysInOrder();
    void noPasswordIsStoredEmpty();
    void failedWritesAreNamed();
};

// A setting counts as checked when the number it starts with is not zero: " 1abc" reads as 1 and
// 0.5 is not cut down to 0. Text without a leading number, "True" included, is unchecked.
void tst_setupvalues::checkBoxes_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("checked");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("True by hand") << "True" << false;
    QTest::newRow("-1") << "-1" << true;
    QTest::newRow("2") << "2" << true;
    QTest::newRow("leading number") << " 1abc" << true;
    QTest::newRow("0.5") << "0.5" << true;
    QTest::newRow("text") << "yes" << false;
}

void tst_setupvalues::checkBoxes()
{
    QFETCH(QString, setting);
    QFETCH(bool, checked);
    QCOMPARE(checkedFromSetting(setting), checked);
    // Done stores only "1" or "0", whatever was read.
    QCOMPARE(settingFromChecked(checkedFromSetting(setting)), checked ? QStringLiteral("1") : QStringLiteral("0"));
}

// Ports 1 to 4 map to entries 0 to 3, so "2" gives entry 1 and goes back as "2". What is not
// wholly a number in that range gives -1, no entry, which is stored as "0". Unlike the check
// boxes, a leading number is not enough: "2x" is refused.
void tst_setupvalues::comPort_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("stored"); // what Done writes back unchanged
    QTest::newRow("1") << "1" << 0 << "1";
    QTest::newRow("2") << "2" << 1 << "2";
    QTest::newRow("3") << "3" << 2 << "3";
    QTest::newRow("4") << "4" << 3 << "4";
    QTest::newRow("blanks") << " 2 " << 1 << "2";
    QTest::newRow("0") << "0" << -1 << "0";
    QTest::newRow("5") << "5" << -1 << "0";
    QTest::newRow("7") << "7" << -1 << "0";
    QTest::newRow("-1") << "-1" << -1 << "0";
    QTest::newRow("x") << "x" << -1 << "0";
    QTest::newRow("2x") << "2x" << -1 << "0";
    QTest::newRow("empty") << "" << -1 << "0";
    // Far beyond the range of an int, so the range has to be checked before a conversion to one.
    QTest::newRow("huge") << "1e300" << -1 << "0";
}

void tst_setupvalues::comPort()
{
    QFETCH(QString, setting);
    QFETCH(int, entry);
    QFETCH(QString, stored);
    QCOMPARE(comPortEntry(setting), entry);
    QCOMPARE(comPortSetting(entry), stored);
}

// Compares the whole file, so a changed key spelling, order or line ending fails here. The
// password is the exception: its digest is cut out and checked by matching.
void tst_setupvalues::writesTheFourteenKeysInOrder()
{
    ProgramFixture fx;
    state().SettingsPath = fx.path("oskelo.ini");
    // The comment and the foreign section must come through the write unchanged, with the new
    // section after them.
    fx.writeFile("oskelo.ini", "; kept\r\n[Window Settings]\r\nTop=10\r\n");
    UserSettings s;
    s.Name = "Ann";
    s.EmailAddress = "ann@example.org";
    s.Password = "Open Sesame";
    s.StartupFile = "/home/ann/book.adr";
    s.LoadFile = "1";
    s.AreaCode = "0161";
    s.Phone = "555 1234";
    s.PhonePrefix = "9";
    s.ComPort = "2";
    s.SmtpServer = "mail.example.org";
    s.AlternateServer = "";
    s.ReturnAddress = "ann@example.org";
    // The accented letter must reach the file as the single byte E9, not as the two bytes of
    // UTF-8.
    s.Country = "Caf\u00E9 land";
    s.Sound = "0";
    QCOMPARE(WriteUserSettings(s), QStringList());

    const QByteArray file = fx.readFile("oskelo.ini");
    const QByteArray head = "; kept\r\n[Window Settings]\r\nTop=10\r\n[User]\r\nName=Ann\r\n"
                            "Email address=ann@example.org\r\nPassword=";
    QVERIFY2(file.startsWith(head), file.constData());
    // The search starts behind the known head, so it finds the end of the password line and not an
    // earlier line break.
    const qsizetype digestEnd = file.indexOf("\r\n", head.size());
    const QString digest = QString::fromLatin1(file.mid(head.size(), digestEnd - head.size()));
    QVERIFY(isPasswordDigest(digest));
    QVERIFY(passwordMatches("Open Sesame", digest));
    QVERIFY(!file.contains("Open Sesame"));
    // Skips the two bytes of the line break. The comparison runs to the end of the file, so
    // nothing may follow Sound.
    QCOMPARE(file.mid(digestEnd + 2),
             QByteArray("Startup file=/home/ann/book.adr\r\nLoad file=1\r\nAreacode=0161\r\nPhone=555 1234\r\n"
                        "PhonePrefix=9\r\nComPort=2\r\nSMTP Server=mail.example.org\r\nAlternate Server=\r\n"
                        "Return Address=ann@example.org\r\nCountry=Caf\xE9 land\r\nSound=0\r\n"));
}

// An empty password is stored as an empty value, not as a digest of nothing. The key already in
// the file keeps its place and loses its old value, which is why Password stands before Name here.
void tst_setupvalues::noPasswordIsStoredEmpty()
{
    ProgramFixture fx;
    state().SettingsPath = fx.path("oskelo.ini");
    fx.writeFile("oskelo.ini", "[User]\r\nPassword=old\r\n");
    QCOMPARE(WriteUserSettings(UserSettings()), QStringList());
    QVERIFY(fx.readFile("oskelo.ini").startsWith("[User]\r\nPassword=\r\nName=\r\n"));
    // Index 2 is Password, the third key in the order of writing.
    QCOMPARE(userValuesToStore(UserSettings()).values[2].value, QString());
}

// When the file cannot be written, all fourteen keys are reported in writing order and the old
// contents stay as they were.
void tst_setupvalues::failedWritesAreNamed()
{
    ProgramFixture fx;
    const QString name = unreplaceableFileName("ini");
    fx.writeFile(name, "[User]\r\nName=Old\r\n");
    state().SettingsPath = fx.path(name);
    UserSettings s;
    s.Name = "New";
    const QStringList failed = WriteUserSettings(s);
    QCOMPARE(failed.size(), 14);
    QCOMPARE(failed.constFirst(), QStringLiteral("Name"));
    QCOMPARE(failed.constLast(), QStringLiteral("Sound"));
    QCOMPARE(fx.readFile(name), QByteArray("[User]\r\nName=Old\r\n"));
    // Two names are given by hand, to show that each is quoted and a comma stands between them.
    const QString text = userSettingsFailureText(state().SettingsPath, {"Name", "Password"});
    QVERIFY(text.contains(state().SettingsPath));
    QVERIFY(text.contains("\"Name\", \"Password\""));
}

QTEST_GUILESS_MAIN(tst_setupvalues)
#include "tst_setupvalues.moc"
