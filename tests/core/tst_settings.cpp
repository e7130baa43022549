/*
 * Checks how settings are looked up, changed and stored, from raw bytes up to the settings file
 * and the values converted from it. init() gives each test a new fixture folder and points the
 * shared state().SettingsPath into it, so the reading and writing calls that take no path work on
 * that test's own file. iniLookup() and iniAssign() are tested on bytes alone, while
 * ReadIniValue(), WriteIniValue() and WriteIniValues() go through the file. The later tests cover
 * number and truth conversions and the stored password, which may be a digest or plain text.
 */
#include "core/Conversions.h"
#include "core/IniFile.h"
#include "core/PasswordDigest.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/StatusAndSound.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace oskelo;
using namespace oskelo::testing;

class tst_settings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void lookup_data();
    void lookup();
    void assign_data();
    void assign();
    void assignRefusesWhatTheFileCannotHold();
    void primitivesOnTheSettingsFile();
    void longValueIsCut();
    void folderRefusingNewFilesIsWrittenInPlace();
    void unreadableFileIsLeftAlone();
    void onlyARegularFileWithinTheLimitIsRead_data();
    void onlyARegularFileWithinTheLimitIsRead();
    void batchWritesTheBytesOfKeyByKeyWrites_data();
    void batchWritesTheBytesOfKeyByKeyWrites();
    void numbers_data();
    void numbers();
    void truthAndSound_data();
    void truthAndSound();
    void windowSettingsConversions();
    void userSettingsAreReadAsText();
    void digestRoundTrip();
    void plainValueIsAcceptedAndUpgraded();

private:
    // Made in init() and deleted in cleanup(), which Qt Test calls around every test function and
    // every data row.
    ProgramFixture *fx = nullptr;
};

void tst_settings::init()
{
    fx = new ProgramFixture;
    // Only the path is set. No file is made, so a test that writes none starts without settings.
    state().SettingsPath = fx->path("oskelo.ini");
}
void tst_settings::cleanup()
{
    delete fx;
    fx = nullptr;
}

void tst_settings::lookup_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // "<none>" for a missing key
    const QByteArray file = "; comment\r\n[Window Settings]\r\nTop = 120 \r\nFontSize=9.75\r\n"
                            "[User]\r\nName=Ann Lee\r\nEmail address =ann@example.org\r\nQuoted=\"  x  \"\r\n"
                            "Empty=\r\nNoValue\r\n[user]\r\nName=second section ignored\r\n";
    QTest::newRow("blanks around the value") << file << "Window Settings" << "Top" << "120";
    QTest::newRow("key case ignored") << file << "Window Settings" << "Fontsize" << "9.75";
    QTest::newRow("section case ignored") << file << "window settings" << "TOP" << "120";
    QTest::newRow("blank inside a key") << file << "User" << "Email address" << "ann@example.org";
    // Both [User] and [user] match the name asked for; the first one in the file answers.
    QTest::newRow("first matching section") << file << "USER" << "name" << "Ann Lee";
    // Quotes are the way to keep blanks at the ends of a value; without them they are dropped, as
    // in the first row.
    QTest::newRow("quotes dropped") << file << "User" << "Quoted" << "  x  ";
    QTest::newRow("empty value") << file << "User" << "Empty" << "";
    // A line without "=" counts as a key with an empty value, not as a missing key.
    QTest::newRow("line without =") << file << "User" << "NoValue" << "";
    QTest::newRow("missing key") << file << "User" << "Phone" << "<none>";
    QTest::newRow("missing section") << file << "Ports" << "COM1" << "<none>";
    // Top exists, but in another section; the search must not run on past the section asked for.
    QTest::newRow("key of another section") << file << "User" << "Top" << "<none>";
    QTest::newRow("comment is no key") << file << "Window Settings" << "; comment" << "<none>";
    QTest::newRow("LF line ends") << QByteArray("[A]\nk=v\n") << "A" << "k" << "v";
    QTest::newRow("Windows-1252 value") << QByteArray("[A]\r\nk=Caf\xe9 \x80\r\n") << "A" << "k" << "Café €";
}

void tst_settings::lookup()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const auto found = iniLookup(file, section, key);
    // Turns a missing result into the marker text, so that one string column can express both
    // cases.
    QCOMPARE(found.value_or("<none>"), value);
}

// Each row compares the whole file afterwards, so a comment, blank line or spelling changed by
// accident shows up.
void tst_settings::assign_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    const QByteArray file = "; keep me\r\n[Window Settings]\r\nTop=1\r\n\r\n[User]\r\nName=Ann\r\n";
    QTest::newRow("change a value, keep its spelling")
        << file << "window settings" << "TOP" << "250"
        << QByteArray("; keep me\r\n[Window Settings]\r\nTop=250\r\n\r\n[User]\r\nName=Ann\r\n");
    // The new key goes behind Top=1 and before the blank line, so the gap between the sections
    // stays where it was.
    QTest::newRow("new key after the section's last line")
        << file << "Window Settings" << "Left" << "30"
        << QByteArray("; keep me\r\n[Window Settings]\r\nTop=1\r\nLeft=30\r\n\r\n[User]\r\nName=Ann\r\n");
    QTest::newRow("new section at the end")
        << file << "Ports" << "COM1" << "/dev/ttyUSB0"
        << QByteArray("; keep me\r\n[Window Settings]\r\nTop=1\r\n\r\n[User]\r\nName=Ann\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n");
    QTest::newRow("empty file") << QByteArray() << "User" << "Sound" << "1" << QByteArray("[User]\r\nSound=1\r\n");
    // The missing line end has to be added first, or the new key would run on from Name=Ann.
    QTest::newRow("last line without a line end")
        << QByteArray("[User]\r\nName=Ann") << "User" << "Phone" << "5"
        << QByteArray("[User]\r\nName=Ann\r\nPhone=5\r\n");
    // The changed line keeps its LF too; CR LF is not forced on a file that does not use it.
    QTest::newRow("LF file keeps its other lines")
        << QByteArray("[A]\nx=1\ny=2\n") << "A" << "x" << "3" << QByteArray("[A]\nx=3\ny=2\n");
    // Storing an empty value keeps the key and does not remove its line.
    QTest::newRow("empty value") << QByteArray("[User]\r\nPassword=old\r\n") << "User" << "Password" << ""
                                 << QByteArray("[User]\r\nPassword=\r\n");
}

void tst_settings::assign()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const auto written = iniAssign(before, section, key, value);
    QVERIFY(written);
    QCOMPARE(*written, after);
    // What was written must also read back, which the comparison of bytes alone does not show.
    QCOMPARE(iniLookup(*written, section, key).value_or("<none>"), value);
}

// A refusal is an empty result, so the caller has no changed bytes it could write.
void tst_settings::assignRefusesWhatTheFileCannotHold()
{
    const QByteArray file = "[User]\r\nName=Ann\r\n";
    QVERIFY(!iniAssign(file, u"User", u"Name", u"two\r\nPassword=")); // would add a key of its own
    // The letter U+0144 has no place in Windows-1252, so it could not be stored without being
    // changed.
    QVERIFY(!iniAssign(file, u"User", u"Name", u"Gda\u0144sk"));
    // The bracket would end the section's name early.
    QVERIFY(!iniAssign(file, u"Us]er", u"Name", u"x"));
    // Written as Na=me=x, the line would read back as key "Na" with the value "me=x".
    QVERIFY(!iniAssign(file, u"User", u"Na=me", u"x"));
    // Names that would never read back as themselves: the reader drops blanks
    // around names, and a key line beginning with ";" or "[" is a comment or
    // a section header, which would hide the section's later keys.
    QVERIFY(!iniAssign(file, u" User", u"Name", u"x"));
    QVERIFY(!iniAssign(file, u"User\t", u"Name", u"x"));
    QVERIFY(!iniAssign(file, u"User", u"Name ", u"x"));
    QVERIFY(!iniAssign(file, u"User", u";Name", u"x"));
    QVERIFY(!iniAssign(file, u"User", u"[User]x", u"x"));
    QVERIFY(iniAssign(file, u"User", u"Email address", u"x")); // blanks inside a name are fine
}

void tst_settings::primitivesOnTheSettingsFile()
{
    QCOMPARE(ReadIniValue("User", "Name"), QString()); // no file at all
    QVERIFY(WriteIniValue("User", "Name", "Ann"));
    QVERIFY(WriteIniValue("Window Settings", "FontSize", "9.75"));
    QCOMPARE(ReadIniValue("user", "NAME"), QStringLiteral("Ann"));
    QCOMPARE(ReadIniValue("Window Settings", "Fontsize"), QStringLiteral("9.75"));
    QCOMPARE(fx->readFile("oskelo.ini"), QByteArray("[User]\r\nName=Ann\r\n[Window Settings]\r\nFontSize=9.75\r\n"));
    // A refused value must leave the file as it was, so the old name still reads back below.
    QVERIFY(!WriteIniValue("User", "Name", "line\nbreak"));
    QCOMPARE(ReadIniValue("User", "Name"), QStringLiteral("Ann"));
}

// The file holds all 300 characters; reading gives the first 254.
void tst_settings::longValueIsCut()
{
    const QString value(300, u'v');
    fx->writeFile("oskelo.ini", "[User]\r\nName=" + value.toLatin1() + "\r\n");
    QCOMPARE(ReadIniValue("User", "Name"), QString(254, u'v'));
}

void tst_settings::folderRefusingNewFilesIsWrittenInPlace()
{
    // A shared folder where the settings file may be written but no file
    // added beside it: there is no room for a temporary file.
    QDir(fx->dir()).mkdir("shared");
    state().SettingsPath = fx->path("shared/oskelo.ini");
    fx->writeFile("shared/oskelo.ini", "[User]\r\nName=Ann\r\n");
    // Both start as the opposite of what is expected, so a write that never ran cannot pass. They
    // are checked after the block, once the folder's guard is gone.
    bool single = false;
    bool batch = false;
    {
        FolderRefusingNewFiles refusing(fx->path("shared"));
        // A reason means that the folder could not be made to refuse new files here; the test is
        // then skipped, not failed.
        if (!refusing.reason().isEmpty())
            QSKIP(qPrintable(refusing.reason()));
        single = WriteIniValue("Window Settings", "Top", "120");
        const IniAssignment keys[] = {{"Window Settings", "Left", "30"}, {"User", "Name", "Bo"}};
        batch = WriteIniValues(keys);
    }
    QVERIFY(single);
    QVERIFY(batch);
    // The single write added the section and Top. The batch then put Left after it and changed Ann
    // to Bo in the section above.
    QCOMPARE(fx->readFile("shared/oskelo.ini"),
             QByteArray("[User]\r\nName=Bo\r\n[Window Settings]\r\nTop=120\r\nLeft=30\r\n"));
    // Hidden files are listed as well, so a temporary file left behind would be noticed.
    QCOMPARE(QDir(fx->path("shared")).entryList(QDir::Files | QDir::Hidden), QStringList{"oskelo.ini"});

    // A write in place that fails part-way (a size limit here, a full disk
    // elsewhere) puts the old content back rather than leave it cut short.
    const QByteArray before = fx->readFile("shared/oskelo.ini");
    bool failed = false;
    {
        FolderRefusingNewFiles refusing(fx->path("shared"));
        // The new value of 6000 characters cannot fit below 4096 bytes, so the write fails after
        // it has begun.
        const FileSizeLimit limit(4096);
        failed = !WriteIniValue("User", "Remarks", QString(6000, u'r'));
    }
    QVERIFY(failed);
    QCOMPARE(fx->readFile("shared/oskelo.ini"), before);
}

// A file that cannot be read gives empty values just as a missing one does, but writing must tell
// them apart: a missing file is created, an unreadable one is refused.
void tst_settings::unreadableFileIsLeftAlone()
{
    // Writing a key without the file's other lines would lose them all.
    const QByteArray before = "[User]\r\nName=Ann\r\nPassword=" + makePasswordDigest("pw").toLatin1() + "\r\n";
    fx->writeFile("oskelo.ini", before);
    bool single = true;
    bool batch = true;
    // Differs from the expected empty string, so the check below proves that the read took place.
    QString read = "<not read>";
    {
        UnreadableFile unreadable(fx->path("oskelo.ini"));
        if (!unreadable.reason().isEmpty())
            QSKIP(qPrintable(unreadable.reason()));
        read = ReadIniValue("User", "Name");
        single = WriteIniValue("Window Settings", "Top", "120");
        const IniAssignment keys[] = {{"Window Settings", "Left", "30"}, {"User", "Name", "Bo"}};
        batch = WriteIniValues(keys);
        QVERIFY(!WritePasswordSetting("new"));
    }
    QCOMPARE(read, QString());
    QVERIFY(!single);
    QVERIFY(!batch);
    QCOMPARE(fx->readFile("oskelo.ini"), before);
}

// The two sizes stand on either side of the limit: exactly SettingsFileLimit is still read, one
// byte more is not.
void tst_settings::onlyARegularFileWithinTheLimitIsRead_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isFifo");
    QTest::addColumn<qint64>("size"); // of a regular file, its start a valid section; -1: none made
    QTest::newRow("a FIFO, which would block") << "fifo.ini" << true << qint64(-1);
    QTest::newRow("a device without end") << "/dev/zero" << false << qint64(-1);
    QTest::newRow("a file over the limit") << "big.ini" << false << SettingsFileLimit + 1;
    QTest::newRow("a file at the limit") << "limit.ini" << false << SettingsFileLimit;
}

void tst_settings::onlyARegularFileWithinTheLimitIsRead()
{
    QFETCH(QString, path);
    QFETCH(bool, isFifo);
    QFETCH(qint64, size);
    const QString file = fx->path(path);
    state().SettingsPath = file;
    const QByteArray start = "[User]\r\nName=Ann\r\n";
    if (isFifo)
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    if (size >= 0) {
        fx->writeFile(path, start);
        QVERIFY(QFile::resize(file, size)); // the rest zero bytes, no disk used
    }
    // The size -1 of the rows without a regular file makes this false as well, so one flag gives
    // the expected result of both the read and the write.
    const bool within = size >= 0 && size <= SettingsFileLimit;
    QCOMPARE(ReadIniValue("User", "Name"), within ? QStringLiteral("Ann") : QString());
    // Bo is one byte shorter than Ann, so the file at the limit does not outgrow it by this write.
    QCOMPARE(WriteIniValue("User", "Name", "Bo"), within);
    if (isFifo)
        QVERIFY(!QFileInfo(file).isFile()); // still the FIFO, not replaced
    if (size > SettingsFileLimit) {
        // The refused write must change neither the length nor the first lines.
        QCOMPARE(QFileInfo(file).size(), size);
        QCOMPARE(fx->readFile(path).first(start.size()), start);
    }
}

// Starting files for comparing the two ways of writing. There is no column for the result, because
// writing key by key gives the expected bytes.
void tst_settings::batchWritesTheBytesOfKeyByKeyWrites_data()
{
    QTest::addColumn<QByteArray>("file"); // "<missing>" for no file
    QTest::newRow("no file") << QByteArray("<missing>");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("every key there") << QByteArray("[Window Settings]\r\nLeft=1\r\nTop=2\r\nWidth=3\r\nHeight=4\r\n"
                                                   "Column1=5\r\nColumn2=6\r\nColumn3=7\r\nColumn4=8\r\n");
    QTest::newRow("some keys missing, other sections around")
        << QByteArray("[User]\r\nName=Ann\r\n\r\n[Window Settings]\r\nTop=2\r\nFontName=Arial\r\n"
                      "Column3=7\r\n\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n");
    // Holds a key that is commented out, blanks and tabs around names, a line without "=" and a
    // last line without a line end; both ways must treat each of them alike.
    QTest::newRow("comments and odd spacing")
        << QByteArray("; my settings\r\n  [ window settings ]  \r\n  LEFT =  1 \r\n;Top=old\r\n\ttop\t=\t2\r\n"
                      "column1=\r\nNoValue\r\n[User]\r\nName = Ann ");
    QTest::newRow("LF line ends, no last line end") << QByteArray("[Window Settings]\nWidth=3\nHeight=4");
    // With two sections of the same name, both ways must choose the same one for keys that are
    // missing.
    QTest::newRow("section twice") << QByteArray("[Window Settings]\r\nLeft=1\r\n[window settings]\r\nTop=9\r\n");
}

void tst_settings::batchWritesTheBytesOfKeyByKeyWrites()
{
    QFETCH(QByteArray, file);
    // The shut-down's keys, a "User" key between them, a value the file
    // cannot hold (skipped by both) and a key set twice.
    const QList<IniAssignment> keys = {
        {"Window Settings", "Left", "615"},   {"Window Settings", "Top", "1200"},
        {"User", "Name", "Zoë"},              {"Window Settings", "Width", "7200"},
        {"Window Settings", "Height", "bad\nvalue"}, {"Window Settings", "Height", "5400"},
        {"Window Settings", "Column1", "1000"}, {"Window Settings", "Column2", "2000"},
        {"Window Settings", "Column3", "3000"}, {"Window Settings", "Column4", "4000"},
        {"Window Settings", "Left", "630"},
    };
    // Both ways must start from the same bytes. The file is removed first, so that "<missing>"
    // leaves none.
    auto reset = [&] {
        QFile::remove(fx->path("oskelo.ini"));
        if (file != "<missing>")
            fx->writeFile("oskelo.ini", file);
    };
    reset();
    for (const IniAssignment &k : keys)
        WriteIniValue(k.section, k.key, k.text);
    // The bytes to match. The results of the single writes are not checked, as the one with a line
    // break is refused.
    const QByteArray keyByKey = fx->readFile("oskelo.ini");

    reset();
    // One refused value makes the result false, yet the others are stored all the same.
    QVERIFY(!WriteIniValues(keys)); // not every value was stored
    QCOMPARE(fx->readFile("oskelo.ini"), keyByKey);
    // Left is in the list twice, as 615 and at the end as 630; the later one wins.
    QCOMPARE(ReadIniValue("Window Settings", "Left"), QStringLiteral("630"));

    // Nothing changed, nothing to write; a refused value alone creates no file.
    QVERIFY(WriteIniValues(keys.mid(5, 5)));
    QCOMPARE(fx->readFile("oskelo.ini"), keyByKey);
    QFile::remove(fx->path("oskelo.ini"));
    // Entry 4 is the Height with the line break, here on its own.
    QVERIFY(!WriteIniValues(keys.mid(4, 1)));
    QVERIFY(!QFileInfo::exists(fx->path("oskelo.ini")));
}

// toNumber() takes the whole text or nothing, while leadingNumber() takes what it can from the
// start and gives 0 if there is nothing.
void tst_settings::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("number");
    QTest::addColumn<double>("leading");
    QTest::newRow("integer") << "120" << true << 120.0 << 120.0;
    QTest::newRow("blanks") << " 42 " << true << 42.0 << 42.0;
    QTest::newRow("negative") << "-15" << true << -15.0 << -15.0;
    QTest::newRow("fraction") << "9.75" << true << 9.75 << 9.75;
    QTest::newRow("exponent") << "1e3" << true << 1000.0 << 1000.0;
    // &H marks a hexadecimal number: 1F is 16 + 15 = 31.
    QTest::newRow("hexadecimal") << "&H1F" << true << 31.0 << 31.0;
    QTest::newRow("letters") << "abc" << false << 0.0 << 0.0;
    QTest::newRow("number then letters") << "1abc" << false << 0.0 << 1.0;
    QTest::newRow("empty") << "" << false << 0.0 << 0.0;
    QTest::newRow("zero") << "0" << true << 0.0 << 0.0;
    // The comma is not a decimal sign: the text as a whole is no number, and the leading part ends
    // at 2.
    QTest::newRow("decimal comma is no fraction") << "2,5" << false << 0.0 << 2.0;
}

void tst_settings::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, number);
    QFETCH(double, leading);
    const auto n = toNumber(text);
    QCOMPARE(n.has_value(), isNumber);
    // Without a number there is nothing to dereference, so the column's 0 is only a filler there.
    if (isNumber)
        QCOMPARE(*n, number);
    QCOMPARE(leadingNumber(text), leading);
}

// Any number other than 0 is true, so -1 and 2.5 are; words other than true and false have no
// truth value at all.
void tst_settings::truthAndSound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("truth"); // -1 none, 0 false, 1 true
    QTest::newRow("True") << "True" << 1;
    QTest::newRow("true") << "tRUE" << 1;
    QTest::newRow("False") << "FALSE" << 0;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("-1") << "-1" << 1;
    QTest::newRow("2.5") << "2.5" << 1;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("yes") << "yes" << -1;
}

void tst_settings::truthAndSound()
{
    QFETCH(QString, text);
    QFETCH(int, truth);
    const auto t = toTruth(text);
    // Folds three cases into one integer, so that "no value" can be told from false.
    QCOMPARE(t ? int(*t) : -1, truth);
    state().Settings.Sound = text;
    // Sound needs a clear true: a text without a truth value leaves it off, the same as false.
    QCOMPARE(SoundIsOn(), truth == 1);
}

// A value that is missing, empty or not a number comes back unset, so one bad line does not spoil
// the others.
void tst_settings::windowSettingsConversions()
{
    fx->writeFile("oskelo.ini", "[Window Settings]\r\nTop=abc\r\nLeft=600\r\nWidth=7200.6\r\nFontname=Arial\r\n"
                                "FontSize=9.75\r\nFontBold=1\r\nFontItalic=\r\nColumn1=1500\r\nColumn3=x\r\n");
    const WindowSettings w = readWindowSettings();
    QVERIFY(!w.top);
    QCOMPARE(w.left.value_or(-1), 600.0);
    QCOMPARE(w.width.value_or(-1), 7200.6);
    QVERIFY(!w.height);
    QCOMPARE(w.fontName, QStringLiteral("Arial"));
    // The size is rounded to a whole number: 9.75 becomes 10.
    QCOMPARE(w.fontSize, 10);
    QCOMPARE(w.fontBold, std::optional<bool>(true));
    QVERIFY(!w.fontItalic);
    // The array counts from 0, so Column1 is columns[0]. Column2 is missing and Column3 is no
    // number; both stay unset.
    QCOMPARE(w.columns[0].value_or(-1), 1500.0);
    QVERIFY(!w.columns[1]);
    QVERIFY(!w.columns[2]);

    QCOMPARE(roundHalfEven(9.75), 10);
    QCOMPARE(roundHalfEven(8.25), 8);
    // A half goes to the even neighbour, so 10.5 gives 10 and 11.5 gives 12. The two lines above
    // are no ties and go to the nearer number.
    QCOMPARE(roundHalfEven(10.5), 10);
    QCOMPARE(roundHalfEven(11.5), 12);

    fx->writeFile("oskelo.ini", "[Window Settings]\r\nFontsize=big\r\n");
    // The font size has no unset state; 0 stands for a size that is no number.
    QCOMPARE(readWindowSettings().fontSize, 0);
}

// Numbers and switches such as ComPort and Sound stay text here; toTruth() and the like convert
// them only when they are used.
void tst_settings::userSettingsAreReadAsText()
{
    fx->writeFile("oskelo.ini", "[User]\r\nName=Ann\r\nPassword=secret\r\nLoad file=1\r\nSMTP Server=mail.example.org\r\n"
                                "Alternate Server=alt\r\nReturn Address=r@example.org\r\nComPort=2\r\nSound=1\r\n");
    readUserSettings();
    const UserSettings &s = state().Settings;
    QCOMPARE(s.Name, QStringLiteral("Ann"));
    QCOMPARE(s.Password, QString()); // read only by the start-up, before the window shows
    QCOMPARE(s.LoadFile, QStringLiteral("1"));
    QCOMPARE(s.SmtpServer, QStringLiteral("mail.example.org"));
    QCOMPARE(s.AlternateServer, QStringLiteral("alt"));
    QCOMPARE(s.ReturnAddress, QStringLiteral("r@example.org"));
    QCOMPARE(s.ComPort, QStringLiteral("2"));
    QCOMPARE(s.Sound, QStringLiteral("1"));
    // The file has no such key, and a missing key reads as empty text.
    QCOMPARE(s.EmailAddress, QString());
}

void tst_settings::digestRoundTrip()
{
    const QString digest = makePasswordDigest("Tr0ub4dor & 3 é");
    QVERIFY(isPasswordDigest(digest));
    QVERIFY(!digest.contains("Tr0ub4dor"));
    // A digest with a line break would be refused by the settings file.
    QVERIFY(!digest.contains(u'\n'));
    QVERIFY(passwordMatches("Tr0ub4dor & 3 é", digest));
    QVERIFY(!passwordMatches("tr0ub4dor & 3 é", digest));
    QVERIFY(!passwordMatches("", digest));
    // Two digests of one password differ, so a password has to be checked with passwordMatches()
    // and not by comparing digests.
    QVERIFY(makePasswordDigest("same") != makePasswordDigest("same")); // salted

    QVERIFY(WritePasswordSetting("Tr0ub4dor & 3 é"));
    const QString stored = ReadIniValue("User", "Password");
    QVERIFY(isPasswordDigest(stored));
    QVERIFY(passwordMatches("Tr0ub4dor & 3 é", stored));
    // An empty password is stored as an empty value, not as a digest of nothing.
    QVERIFY(WritePasswordSetting(QString()));
    QCOMPARE(ReadIniValue("User", "Password"), QString());
}

// A stored value that is no digest is compared as plain text, case included. storedPasswordValue()
// turns it into a digest for the next write.
void tst_settings::plainValueIsAcceptedAndUpgraded()
{
    QVERIFY(!isPasswordDigest("letmein"));
    // The prefix alone does not make a digest, so this text counts as a plain password.
    QVERIFY(!isPasswordDigest("$argon2id$not really"));
    QVERIFY(passwordMatches("letmein", "letmein"));
    QVERIFY(!passwordMatches("LetMeIn", "letmein"));
    QCOMPARE(storedPasswordValue(QString()), QString());
    QVERIFY(isPasswordDigest(storedPasswordValue("letmein")));
}

// None of these tests opens a window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_settings)
#include "tst_settings.moc"
