/*
 * Checks three things in turn: turning a contact into profile bytes, reading such bytes back, and
 * the command that puts the current contact's profile on the desktop. The encoder is first held
 * against WriteAddressFile and against bytes built by hand, and later tests then use it as their
 * reference. Reading is tried on bytes in memory, on a file and on ProfileReader fed piecewise.
 * The shortcut tests share one temporary root: initTestCase points the environment into it once,
 * init empties its home before each test, and a test then makes the desktop folders it needs,
 * selects a contact, runs the command and compares what lies on disk.
 */
#include "core/AddressFile.h"
#include "core/AddressFormat.h"
#include "core/ProgramState.h"
#include "profile/ProfileCommands.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileShortcut.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace oskelo;
using namespace oskelo::testing;

// Profile files: their bytes, their reading, and CreateProfileShortcut with
// the desktop folders redirected into a temporary home.
class tst_profilefile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void bytesAreWhatWriteAddressFileWritesForOneContact_data();
    void bytesAreWhatWriteAddressFileWritesForOneContact();
    void theLayoutByteByByte();
    void fieldsTheFormatCannotCarryGiveNoBytes_data();
    void fieldsTheFormatCannotCarryGiveNoBytes();

    void reading_data();
    void reading();
    void readingByteByByteGivesTheSame();
    void readingStopsAfterTheFifteenthField();
    void aRecordPastTheLimitStopsTheReading();
    void readFailuresOfThePath_data();
    void readFailuresOfThePath();

    void desktopFolders_data();
    void desktopFolders();
    void shortcutReadsBackFieldForField();
    void shortcutGoesOnlyIntoFoldersThatExist();
    void emptyNameGivesDotPro();
    void secondShortcutReplacesTheFirstWhole();
    void namesThatAreNotFileNamesWriteNothing_data();
    void namesThatAreNotFileNamesWriteNothing();
    void oddButValidNamesAreKept_data();
    void oddButValidNamesAreKept();
    void aLinkAtTheNameIsNotFollowed();
    void aReadOnlyProfileIsLeftAlone();
    void noCurrentContactWritesNothing_data();
    void noCurrentContactWritesNothing();
    void anUncarriableFieldWritesNothing();

private:
    // The desktop named by user-dirs.dirs; desktopB is the fixed $HOME/Desktop, which is a second
    // target when the two differ.
    QString desktopA() const { return home_.path() + "/home/Bureau"; }
    QString desktopB() const { return home_.path() + "/home/Desktop"; }
    void setDesktopDir(const QString &value);
    void makeDesktops();
    QStringList everyFile() const; // everything under the temporary root
    void selectContact(const ContactRecord &r);

    // Lives for the whole run, so what one test leaves in it stays until init clears it.
    QTemporaryDir home_;
    // Owned here: made in init and deleted in cleanup. It is null while the _data functions run,
    // so rows cannot use its paths.
    ProgramFixture *fx = nullptr;
};

// The remarks hold a line break and the characters 187 and 182, which are markers outside a field
// but plain text inside one. No field holds 164, since that would leave the contact without bytes.
static ContactRecord fullContact()
{
    return makeRecord({"Ann Example", "555-1234", "ann@example.com", "12 Oak Lane", "Springfield", "IL", "62704",
                       "United States", "Paris", "1/2/60", "Pilot",
                       "Likes tea\r\nand \u00BBquotes\u00AB\r\nends \u00B6 here", "/pictures/ann.bmp",
                       "/sounds/ann.wav", "7/4/97 02:05 PM"});
}

// A file that cannot be opened gives the same empty result as an empty file, so compare with bytes
// that are not empty when the file must exist.
static QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Ends the whole run on failure: a QVERIFY in this helper would return from the helper only, and
// the test would go on without its file.
static void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void tst_profilefile::initTestCase()
{
    QVERIFY(home_.isValid());
    ::umask(022);
    // Every desktop folder of this process lies in the temporary home; no
    // test may run before that is certain.
    QVERIFY(QDir().mkpath(home_.path() + "/config"));
    QVERIFY(QDir().mkpath(home_.path() + "/home"));
    // The desktop lookup goes by these two variables: user-dirs.dirs is searched for in
    // XDG_CONFIG_HOME, and the $HOME inside it is replaced from HOME.
    qputenv("HOME", QFile::encodeName(home_.path() + "/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path() + "/config"));
    setDesktopDir("$HOME/Bureau");
    // If this fails, Qt Test runs none of the test functions, so the command cannot write to a
    // real desktop. Neither folder exists yet: the list names folders whether or not they are
    // there.
    QCOMPARE(profileDesktopFolders(), QStringList({desktopA(), desktopB()}));
}

// Rewrites the whole file with a single line, for example XDG_DESKTOP_DIR="$HOME/Bureau".
void tst_profilefile::setDesktopDir(const QString &value)
{
    writeBytes(home_.path() + "/config/user-dirs.dirs", QString("XDG_DESKTOP_DIR=\"%1\"\n").arg(value).toUtf8());
}

// Not part of init, because some tests need one or both folders to be missing.
void tst_profilefile::makeDesktops()
{
    QVERIFY(QDir().mkpath(desktopA()));
    QVERIFY(QDir().mkpath(desktopB()));
}

// Runs before each data row as well as each plain test. The desktop setting is written again
// because desktopFolders changes it, and "outside" is only removed: a test that wants it makes it.
void tst_profilefile::init()
{
    fx = new ProgramFixture;
    setDesktopDir("$HOME/Bureau");
    QDir(home_.path() + "/home").removeRecursively();
    QDir(home_.path() + "/outside").removeRecursively();
    QVERIFY(QDir().mkpath(home_.path() + "/home"));
}

void tst_profilefile::cleanup()
{
    // Nothing of this command is ever shown or heard.
    QCOMPARE(fx->dialogs.shown().size(), 0);
    // Checked after each test, so a shortcut that fails must do so silently, even where the files
    // on disk are right.
    QCOMPARE(fx->sounds.played().size(), 0);
    delete fx;
    fx = nullptr;
}

// Lists folders as well as files, so a folder made by mistake shows up too. The config folder is
// left out because setDesktopDir writes there.
QStringList tst_profilefile::everyFile() const
{
    QStringList out;
    // Hidden is needed to see a file called ".pro", and System to see links whose target is
    // missing. Links to folders are not followed.
    QDirIterator it(home_.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString relative = QDir(home_.path()).relativeFilePath(p);
        if (relative != "config" && !relative.startsWith("config/"))
            out << relative;
    }
    // QDirIterator promises no order, and the tests compare whole lists.
    out.sort();
    return out;
}

// CurrentRecord counts from 1, so 2 means r. The contact before it is a decoy: a command that took
// the wrong one would write "Someone else.pro".
void tst_profilefile::selectContact(const ContactRecord &r)
{
    setTable({makeRecord({"Someone else"}), r});
    state().CurrentRecord = 2;
}

// ------------------------------------------------------------------ bytes

void tst_profilefile::bytesAreWhatWriteAddressFileWritesForOneContact_data()
{
    QTest::addColumn<ContactRecord>("record");
    QTest::newRow("every field") << fullContact();
    QTest::newRow("only the stamp") << makeRecord({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "x"});
    QTest::newRow("never filled") << ContactRecord();
    // The euro sign, the S with caron, the trade mark sign and the curly quotes have no Latin-1
    // code, so an encoder limited to Latin-1 would fail here.
    QTest::newRow("code page beyond Latin-1") << makeRecord({"\u20AC \u0160koda \u2122", "\u201Cquoted\u201D"});
    QTest::newRow("markers inside fields") << makeRecord({"\u00BB", "\u00B6", "a\u00BBb\u00B6c"});
}

// WriteAddressFile takes its contacts from the table, so a table of one contact makes its output
// the reference for that contact's profile.
void tst_profilefile::bytesAreWhatWriteAddressFileWritesForOneContact()
{
    QFETCH(ContactRecord, record);
    setTable({record});
    QVERIFY(WriteAddressFile(fx->path("one.adr")));
    const std::optional<QByteArray> bytes = profileFileBytes(record);
    QVERIFY(bytes);
    QCOMPARE(*bytes, fx->readFile("one.adr"));
}

void tst_profilefile::theLayoutByteByByte()
{
    // 187, the fifteen fields each followed by 164, and 182: 17 bytes plus the fields.
    const ContactRecord r = makeRecord({"Ann", "555-1234", "", "", "", "", "", "", "", "", "", "a\r\nb", "", "",
                                        "7/4/97 02:05 PM"});
    // Fifteen field ends in all: one each after name and phone, nine for the empty fields 3 to 11,
    // three for the remarks and the two empty fields after them, and one after the stamp.
    QByteArray expected = bytesOf({0xBB}) + "Ann" + bytesOf({0xA4}) + "555-1234" + bytesOf({0xA4});
    expected += QByteArray(9, char(0xA4)) + "a\r\nb" + QByteArray(3, char(0xA4)) + "7/4/97 02:05 PM" +
                bytesOf({0xA4, 0xB6});
    QCOMPARE(profileFileBytes(r).value(), expected);
    // Checks the bytes built by hand: 17 markers, then 3 for "Ann", 8 for the phone, 4 for
    // "a\r\nb" and 15 for the stamp, 47 together.
    QCOMPARE(expected.size(), 17 + 3 + 8 + 4 + 15);

    // All fields empty but the stamp: 187, fourteen 164, the stamp, 164, 182.
    const ContactRecord stampOnly = makeRecord({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "L"});
    QCOMPARE(profileFileBytes(stampOnly).value(), bytesOf({0xBB}) + QByteArray(14, char(0xA4)) + "L" +
                                                      bytesOf({0xA4, 0xB6}));
}

void tst_profilefile::fieldsTheFormatCannotCarryGiveNoBytes_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    // This character would be written as 164, the field end: a reader would end the name at "Ann "
    // and push the later text one field on.
    QTest::newRow("field end in the name") << int(Field::Name) << "Ann \u00A4 Bob";
    QTest::newRow("field end in the remarks") << int(Field::Remarks) << "\u00A4";
    QTest::newRow("outside the code page") << int(Field::City) << "\u0141\u00F3d\u017A";
    // One character for the reader but two UTF-16 units in the QString, neither of which has a
    // code of its own.
    QTest::newRow("beyond the BMP") << int(Field::LastModified) << "\U0001F600";
}

void tst_profilefile::fieldsTheFormatCannotCarryGiveNoBytes()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    ContactRecord r = fullContact();
    // The other fourteen fields stay valid, so one bad field is enough to refuse the whole
    // contact.
    r.set(Field(field), text);
    QCOMPARE(profileFileBytes(r), std::optional<QByteArray>());
}

// ---------------------------------------------------------------- reading

void tst_profilefile::reading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("fields"); // the fields read, in order; the rest empty
    QTest::addColumn<int>("failure");        // 0 for none

    const QByteArray E = bytesOf({0xA4});
    const QByteArray profile = profileFileBytes(fullContact()).value();
    QStringList full;
    for (Field f : AllFields)
        full << fullContact().get(f);

    QTest::newRow("a profile file") << profile << full << 0;
    QTest::newRow("empty file") << QByteArray() << QStringList() << int(file_error::PastEndOfFile);
    // A data end met before a record start closes the reading: no contact, yet no failure either.
    // The next row shows that a record after it is not picked up.
    QTest::newRow("only the data end") << bytesOf({0xB6}) << QStringList() << 0;
    QTest::newRow("data end, then a record") << bytesOf({0xB6, 0xBB}) + "Ann" + E << QStringList() << 0;
    QTest::newRow("bytes but no marker") << QByteArray("hello\r\n") << QStringList()
                                          << int(file_error::PastEndOfFile);
    QTest::newRow("only the record start") << bytesOf({0xBB}) << QStringList({""})
                                            << int(file_error::PastEndOfFile);
    // The text of the field that was cut is kept, not dropped: the phone comes back as "555-12".
    QTest::newRow("cut in the phone") << bytesOf({0xBB}) + "Ann" + E + "555-12" << QStringList({"Ann", "555-12"})
                                       << int(file_error::PastEndOfFile);
    QTest::newRow("cut after a field end") << bytesOf({0xBB}) + "Ann" + E << QStringList({"Ann"})
                                            << int(file_error::PastEndOfFile);
    // The five bytes cut off are the data end, the last field end and " PM", which leaves "7/4/97
    // 02:05" in the stamp.
    QTest::newRow("cut in the last field") << profile.left(profile.size() - 5) << full.mid(0, 14) + QStringList("7/4/97 02:05")
                                            << int(file_error::PastEndOfFile);
    // The fifteenth field end already completes the contact, so the missing 182 does not matter.
    QTest::newRow("no data end is no failure") << profile.chopped(1) << full << 0;
    QTest::newRow("lead-in skipped") << QByteArray("This file created by Duvarev Erad v 1.4") + profile << full << 0;

    // An address file shows its first contact.
    QByteArray book;
    // Bob must not be reached, since reading is over once the first contact has its fifteen
    // fields.
    encodeAddressBytes(std::vector<ContactRecord>{fullContact(), makeRecord({"Bob"})}, book);
    QTest::newRow("an address file") << QByteArray("This file created by Duvarev Erad v 1.4") + book << full << 0;

    // The markers other than the field end are field content.
    QStringList markers = {"\u00BB\u00B6", "x\u00BBy"};
    for (int i = 2; i < FieldCount; ++i)
        markers << "";
    // The first 187 starts the record; the second one and the 182 are the name. Of the fourteen
    // field ends after "y", one closes the phone and thirteen stand for the empty fields 3 to 15.
    QTest::newRow("markers inside fields")
        << bytesOf({0xBB, 0xBB, 0xB6, 0xA4}) + "x" + bytesOf({0xBB}) + "y" + QByteArray(14, char(0xA4)) << markers
        << 0;
}

// Fields beyond the end of the list must be empty. A null and an empty QString compare equal, so a
// row need not tell them apart.
static void compareFields(const ContactRecord &r, const QStringList &fields)
{
    for (Field f : AllFields) {
        const qsizetype i = qsizetype(f);
        QCOMPARE(r.get(f), i < fields.size() ? fields.at(i) : QString());
    }
}

void tst_profilefile::reading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fields);
    QFETCH(int, failure);

    const ProfileReadResult inMemory = parseProfileBytes(bytes);
    compareFields(inMemory.record, fields);
    // failure is optional and empty on success; 0 stands for that in the rows.
    QCOMPARE(inMemory.failure ? inMemory.failure->number : 0, failure);

    fx->writeFile("x.pro", bytes);
    const ProfileReadResult fromFile = readProfileFile(fx->path("x.pro"));
    compareFields(fromFile.record, fields);
    QCOMPARE(fromFile.failure ? fromFile.failure->number : 0, failure);
    if (failure == file_error::PastEndOfFile)
        QCOMPARE(fromFile.failure->text(), QString(" 62 - Input past end of file"));
    // Reading must leave the file as it was.
    QCOMPARE(fx->readFile("x.pro"), bytes);
}

void tst_profilefile::readingByteByByteGivesTheSame()
{
    const QByteArray bytes = QByteArray("lead") + profileFileBytes(fullContact()).value() + "tail";
    ProfileReader reader;
    // The reader has to keep its place between calls. The loop also goes on past the fifteenth
    // field, so the data end and "tail" must change nothing in a finished contact.
    for (char c : bytes)
        reader.feed(QByteArrayView(&c, 1));
    QCOMPARE(reader.status(), ProfileReader::Status::Complete);
    QCOMPARE(reader.record(), fullContact());
}

void tst_profilefile::readingStopsAfterTheFifteenthField()
{
    const QByteArray profile = profileFileBytes(fullContact()).value();
    // Two bytes of lead-in and the profile without its data end make the expected count, 2 + size
    // - 1; the thousand z are there to be left alone.
    const QByteArray bytes = "xy" + profile + QByteArray(1000, 'z');
    ProfileReader reader;
    // Exactly the bytes up to the fifteenth field end are consumed; the data
    // end and what follows are never looked at.
    QCOMPARE(reader.feed(bytes), 2 + profile.size() - 1);
    QVERIFY(reader.finished());
    // Once finished, the reader takes no further bytes, and the contact stays as it was.
    QCOMPARE(reader.feed("more"), 0);
    QCOMPARE(reader.record(), fullContact());
}

void tst_profilefile::aRecordPastTheLimitStopsTheReading()
{
    const QByteArray bytes = bytesOf({0xBB}) + "Ann" + bytesOf({0xA4}) + QByteArray(100, '5');
    // After the record start come 3 bytes of name, 1 field end and 46 digits, 50 together. So the
    // phone keeps 46 of the 100 fives, and what was read before the limit is still handed back.
    const ProfileReadResult r = parseProfileBytes(bytes, 50);
    QVERIFY(r.failure);
    QCOMPARE(r.failure->number, file_error::OutOfMemory);
    QCOMPARE(r.record.Name(), QString("Ann"));
    QCOMPARE(r.record.Phone(), QString(46, u'5'));
}

void tst_profilefile::readFailuresOfThePath_data()
{
    QTest::addColumn<QString>("path"); // relative to the program directory
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "missing.pro" << " 53 - File not found";
    QTest::newRow("missing folder") << "nowhere/a.pro" << " 76 - Path not found";
    QTest::newRow("a folder") << "folder" << " 75 - Path/File access error (it is a folder)";
    // Opening a pipe that has no writer normally blocks, and /dev/zero never ends, so both must be
    // refused by their kind, not by trying to read them.
    QTest::newRow("a pipe") << "pipe" << " 75 - Path/File access error (it is not a regular file)";
    QTest::newRow("a device") << "/dev/zero" << " 75 - Path/File access error (it is not a regular file)";
    // The quotes count as part of the name, so the existing a.pro is not found. In the next row
    // the leading quote makes the path relative, and its first folder, named by the quote alone,
    // does not exist.
    QTest::newRow("in quotes") << "\"a.pro\"" << " 53 - File not found";
    QTest::newRow("in quotes, full path") << "\"%1/a.pro\"" << " 76 - Path not found";
}

void tst_profilefile::readFailuresOfThePath()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    fx->writeFile("a.pro", profileFileBytes(fullContact()).value());
    QVERIFY(QDir(fx->dir()).mkdir("folder"));
    QCOMPARE(::mkfifo(QFile::encodeName(fx->path("pipe")).constData(), 0600), 0);
    // Taken after the folder and the pipe are made, so a difference at the end can come only from
    // the reading.
    const QStringList before = QDir(fx->dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    // Paths are taken as given; a relative one resolves in the current folder.
    const ProfileReadResult r = readProfileFile(path.contains("%1") ? path.arg(fx->dir()) : path);
    QVERIFY(r.failure);
    QCOMPARE(r.failure->text(), message);
    QCOMPARE(r.record, ContactRecord());
    // Reading creates nothing.
    QCOMPARE(QDir(fx->dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

// -------------------------------------------------------------- shortcuts

void tst_profilefile::desktopFolders_data()
{
    QTest::addColumn<QString>("desktopDir");
    QTest::addColumn<QStringList>("folders"); // relative to the temporary root
    QTest::newRow("a desktop of its own") << "$HOME/Bureau" << QStringList({"home/Bureau", "home/Desktop"});
    // Both sources name the same folder here, so it must be listed once. The trailing slash in the
    // next row must not make it look like another.
    QTest::newRow("the desktop is $HOME/Desktop") << "$HOME/Desktop" << QStringList({"home/Desktop"});
    QTest::newRow("spelled with a slash") << "$HOME/Desktop/" << QStringList({"home/Desktop"});
}

void tst_profilefile::desktopFolders()
{
    QFETCH(QString, desktopDir);
    QFETCH(QStringList, folders);
    setDesktopDir(desktopDir);
    QStringList expected;
    for (const QString &f : folders)
        expected << home_.path() + "/" + f;
    QCOMPARE(profileDesktopFolders(), expected);
}

void tst_profilefile::shortcutReadsBackFieldForField()
{
    makeDesktops();
    selectContact(fullContact());
    CreateProfileShortcut();

    const QByteArray expected = profileFileBytes(fullContact()).value();
    for (const QString &folder : {desktopA(), desktopB()}) {
        const QString path = folder + "/Ann Example.pro";
        // In the check below, the mask 0x7077 drops Qt's User bits, which repeat the rights of
        // whoever runs the test. What remains is owner, group and other: rw-r--r--, or 0666 less
        // the umask 022.
        QCOMPARE(fileBytes(path), expected);
        // A new file, made as any other file of the user's (umask 022 here).
        QCOMPARE(QFileInfo(path).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                               QFile::ReadOther);
        const ProfileReadResult back = readProfileFile(path);
        QVERIFY(!back.failure);
        for (Field f : AllFields)
            QCOMPARE(back.record.get(f), fullContact().get(f));
    }
    // The full list also proves that no temporary file is left beside the profiles.
    QCOMPARE(everyFile(), QStringList({"home", "home/Bureau", "home/Bureau/Ann Example.pro", "home/Desktop",
                                       "home/Desktop/Ann Example.pro"}));
    // The table and the address file are not touched.
    QCOMPARE(tableNames(), QStringList({"Someone else", "Ann Example"}));
}

void tst_profilefile::shortcutGoesOnlyIntoFoldersThatExist()
{
    QVERIFY(QDir().mkpath(desktopB()));
    selectContact(fullContact());
    CreateProfileShortcut();
    // The missing Bureau is passed over, not created, and does not keep the other folder from
    // being written.
    QCOMPARE(everyFile(), QStringList({"home", "home/Desktop", "home/Desktop/Ann Example.pro"}));

    QDir(desktopB()).removeRecursively();
    CreateProfileShortcut();
    QCOMPARE(everyFile(), QStringList({"home"}));
}

void tst_profilefile::emptyNameGivesDotPro()
{
    makeDesktops();
    selectContact(makeRecord({"", "555"}));
    CreateProfileShortcut();
    // With an empty name only the extension is left, which makes a hidden file on Unix.
    QCOMPARE(fileBytes(desktopA() + "/.pro"), profileFileBytes(makeRecord({"", "555"})).value());
    QCOMPARE(fileBytes(desktopB() + "/.pro"), profileFileBytes(makeRecord({"", "555"})).value());
}

void tst_profilefile::secondShortcutReplacesTheFirstWhole()
{
    makeDesktops();
    ContactRecord r = fullContact();
    selectContact(r);
    CreateProfileShortcut();
    // After a change, a shorter contact: the file holds exactly the new bytes,
    // nothing of the longer old one after them.
    state().currentRecord().setRemarks(QString());
    state().currentRecord().setPhone(u"555-9999");
    CreateProfileShortcut();
    // The table holds its own copy of the contact, so the same changes are made to r to work out
    // the expected bytes.
    r.setRemarks(QString());
    r.setPhone(u"555-9999");
    QCOMPARE(fileBytes(desktopA() + "/Ann Example.pro"), profileFileBytes(r).value());
    QCOMPARE(fileBytes(desktopB() + "/Ann Example.pro"), profileFileBytes(r).value());
    // The home, its two desktops and one profile in each: no backup and no second copy.
    QCOMPARE(everyFile().size(), 5);
}

void tst_profilefile::namesThatAreNotFileNamesWriteNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("climbs out") << "../Ann";
    QTest::newRow("climbs to a sibling") << "../../outside/Ann";
    QTest::newRow("into a folder") << "sub/Ann";
    QTest::newRow("absolute") << home_.path() + "/outside/Ann";
    // A backslash is an ordinary character in Unix file names, yet it is refused like a slash.
    QTest::newRow("backslash") << "..\\Ann";
    QTest::newRow("lone backslash") << "Ann\\Bob";
    // Refused as a name, although "..pro" would be a possible file; three dots, on the other hand,
    // are accepted in oddButValidNamesAreKept.
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
    // Put together from parts, because a plain string literal would end at the NUL.
    QTest::newRow("NUL") << QString("Ann") + QChar(0) + "x";
    // With ".pro" it comes to 304 characters, past the 255 bytes that common file systems allow
    // for a name.
    QTest::newRow("too long") << QString(300, u'a');
}

void tst_profilefile::namesThatAreNotFileNamesWriteNothing()
{
    QFETCH(QString, name);
    makeDesktops();
    // The folders these names point to do exist, so a name used as a path would really leave a
    // file behind. Nothing written then means the name was refused, not that a folder was missing.
    QVERIFY(QDir().mkpath(desktopA() + "/sub"));
    QVERIFY(QDir().mkpath(desktopB() + "/sub"));
    QVERIFY(QDir().mkpath(home_.path() + "/outside"));
    const QStringList before = everyFile();
    selectContact(makeRecord({name, "555"}));
    CreateProfileShortcut();
    QCOMPARE(everyFile(), before);
}

void tst_profilefile::oddButValidNamesAreKept_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("punctuation") << "Ann: \"the best\" *? <x> |";
    QTest::newRow("leading dash") << "-rf";
    // The blanks must survive in the file name as well as in the contact.
    QTest::newRow("blanks around") << "  Ann  ";
    QTest::newRow("dots inside") << "A. N. Other..";
    QTest::newRow("code page") << "\u00C5sa \u20AC";
    QTest::newRow("three dots") << "...";
}

void tst_profilefile::oddButValidNamesAreKept()
{
    QFETCH(QString, name);
    makeDesktops();
    selectContact(makeRecord({name, "555"}));
    CreateProfileShortcut();
    // Hidden is needed for the three dots, which give "....pro". Comparing the whole list also
    // shows that no altered name was written beside it.
    QCOMPARE(QDir(desktopA()).entryList(QDir::Files | QDir::Hidden), QStringList({name + ".pro"}));
    QCOMPARE(QDir(desktopB()).entryList(QDir::Files | QDir::Hidden), QStringList({name + ".pro"}));
    QCOMPARE(readProfileFile(desktopA() + "/" + name + ".pro").record.Name(), name);
}

void tst_profilefile::aLinkAtTheNameIsNotFollowed()
{
    makeDesktops();
    QVERIFY(QDir().mkpath(home_.path() + "/outside"));
    const QString outside = home_.path() + "/outside/precious.txt";
    writeBytes(outside, "keep me");
    QVERIFY(QFile::link(outside, desktopA() + "/Ann Example.pro"));
    // QFile::exists follows links and reports false for this one, so a check of that kind would
    // take the name for free and create new.txt through the link.
    QVERIFY(QFile::link(home_.path() + "/outside/new.txt", desktopB() + "/Ann Example.pro")); // dangling

    selectContact(fullContact());
    CreateProfileShortcut();
    QCOMPARE(fileBytes(outside), QByteArray("keep me"));
    QVERIFY(!QFile::exists(home_.path() + "/outside/new.txt"));
    // The links themselves must survive too: they are neither written through nor replaced by a
    // profile.
    QVERIFY(QFileInfo(desktopA() + "/Ann Example.pro").isSymbolicLink());
    QVERIFY(QFileInfo(desktopB() + "/Ann Example.pro").isSymbolicLink());
}

void tst_profilefile::aReadOnlyProfileIsLeftAlone()
{
    makeDesktops();
    const QString locked = desktopA() + "/Ann Example.pro";
    writeBytes(locked, "old");
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    selectContact(fullContact());
    CreateProfileShortcut();
    // The folder is still writable, so deleting the file or renaming a new one over it could
    // succeed; the old bytes show that neither was done.
    QCOMPARE(fileBytes(locked), QByteArray("old"));
    // The other folder is written all the same.
    QCOMPARE(fileBytes(desktopB() + "/Ann Example.pro"), profileFileBytes(fullContact()).value());
}

void tst_profilefile::noCurrentContactWritesNothing_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("contacts");
    // 0 means that no contact is current, even when the table has some.
    QTest::newRow("0 in a full table") << 0 << 2;
    QTest::newRow("0 in an empty table") << 0 << 0;
    QTest::newRow("past the end") << 3 << 2;
    QTest::newRow("negative") << -1 << 2;
}

void tst_profilefile::noCurrentContactWritesNothing()
{
    QFETCH(int, current);
    QFETCH(int, contacts);
    makeDesktops();
    QList<ContactRecord> table;
    for (int i = 0; i < contacts; ++i)
        table << makeRecord({QString("C%1").arg(i)});
    // Set directly, since selectContact would make contact 2 the current one.
    setTable(table);
    state().CurrentRecord = std::int16_t(current);
    CreateProfileShortcut();
    QCOMPARE(everyFile(), QStringList({"home", "home/Bureau", "home/Desktop"}));
}

void tst_profilefile::anUncarriableFieldWritesNothing()
{
    makeDesktops();
    ContactRecord r = fullContact();
    r.setRemarks(u"costs 5\u00A4");
    selectContact(r);
    CreateProfileShortcut();
    // Not even an empty file may appear, so the contact has to be encoded before a file is
    // created.
    QCOMPARE(everyFile(), QStringList({"home", "home/Bureau", "home/Desktop"}));
}

// Starts a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(tst_profilefile)
#include "tst_profilefile.moc"
