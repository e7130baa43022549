// Verify and Info: the lookups in codes.txt and zipcodes.txt on their own,
// and the editor's buttons and country list over them.

#include "core/AddressLookup.h"
#include "core/ProgramState.h"
#include "tests/editor/EditorHarness.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// Starts with a blank because it is joined straight onto the failure text in verifyFailures.
const QString MakeSure = QStringLiteral(" Make sure you have the file zipcodes.txt in your application directory. If "
                                        "not, please download it from https://github.com/davglass/zipcodes");

// Four fields a line, the last holding a comma inside its quotes. Tests rely on the order: 00501
// is first and 99950 last, and the second 00501 must stay behind the first to show which of two
// wins.
const QByteArray ZipFile = "\"00501\",40.8154,-73.0451,\"Holtsville, NY\"\r\n"
                           "\"K1A 0B1\",45.4,-75.7,\"Ottawa, ON\"\r\n"
                           "\"11111\",0,0,\"Comma,NoSpace\"\r\n"
                           "\"22222\",0,0,\"  Spaced Town ,   ST   \"\r\n"
                           "\"00501\",1,1,\"Second Holtsville, NY\"\r\n"
                           "\"99950\",55.3422,-131.6478,\"Ketchikan, AK\"\r\n";

// Name, phone prefix and suffix. The suffixes differ in letter case because the message shows them
// in small letters, and 32767 is the largest prefix that fits in 16 bits.
const QByteArray CountryFile = "\"Canada\",1,\"CA\"\r\n"
                               "\"United States\",1,\"US\"\r\n"
                               "\"Testland\",-44,\"tL\"\r\n"
                               "\"Big\",32767,\"BG\"\r\n"
                               "\"Zimbabwe\",263,\"zw\"\r\n";

// Without the environment variable the path is relative to the working directory. The tests that
// use it skip when the table is not there.
QString sourceData(const QString &name)
{
    return QDir(qEnvironmentVariable("OSKELO_SOURCE_DIR")).filePath("data/" + name);
}

// A file that cannot be opened reads as empty, so callers check that it exists first.
QByteArray readAllOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The caller gives the prefix with its sign position, " 1" or "-44", and the suffix already in
// small letters. The dot is added here.
QString infoMessage(const QString &name, const QString &prefix, const QString &suffix)
{
    return "Country:           " + name + "\r\nPhone prefix:   " + prefix + "\r\nInternet suffix:   ." + suffix;
}

} // namespace

// The first group calls the lookup functions directly with a path; the second types into the
// editor, clicks Command6 or Command7 and reads back boxes, messages and sounds. Both work on the
// small tables that init writes afresh for each data row, so a test may damage or delete them. The
// shipped tables are tried as well where they are present.
class tst_addresslookup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    // Without a window.
    void splitPlace_data();
    void splitPlace();
    void countryInfoText_data();
    void countryInfoText();
    void findZip_data();
    void findZip();
    void missingFiles();
    void shippedTables();

    // Through the editor.
    void verifyFillsCityAndState_data();
    void verifyFillsCityAndState();
    void verifyFindsNothing_data();
    void verifyFindsNothing();
    void verifyFailures_data();
    void verifyFailures();
    void verifyOnTheShippedTable();
    void info_data();
    void info();
    void infoFailures_data();
    void infoFailures();
    void countryListOnLoad_data();
    void countryListOnLoad();

private:
    // Lives from init to cleanup, so that each data row has its own folder, messages and sounds.
    ProgramFixture *fx = nullptr;
};

// Qt Test runs this before each data row. The tables must be on disk before an editor opens, since
// opening reads the country list and reports a missing file.
void tst_addresslookup::init()
{
    fx = new ProgramFixture;
    fx->writeFile("codes.txt", CountryFile);
    fx->writeFile("zipcodes.txt", ZipFile);
    state().CurrentFilePath = fx->path("book.adr");
}

// Runs after a failed check too. The editor goes first, while the fixture it was opened under
// still exists.
void tst_addresslookup::cleanup()
{
    closeEditorForGood();
    delete fx;
    fx = nullptr;
}

// The city is everything before the first comma, blanks included. The state starts two places
// after the comma, whatever stands between, and then loses its blanks. In "Holtsville,NY" the
// comma is at index 10, so the state starts at 12 and is "Y".
void tst_addresslookup::splitPlace_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("st");

    QTest::newRow("city, state") << "Holtsville, NY" << true << "Holtsville" << "NY";
    QTest::newRow("no space after the comma loses a letter") << "Holtsville,NY" << true << "Holtsville" << "Y";
    QTest::newRow("blanks around the state go") << "Town,    ST   " << true << "Town" << "ST";
    QTest::newRow("the city keeps its blanks") << "  Town , ST" << true << "  Town " << "ST";
    QTest::newRow("only the first comma cuts") << "A, B, C" << true << "A" << "B, C";
    // The state would start past the end of the text; the result is an empty state, not a refusal.
    QTest::newRow("nothing after the comma") << "Town," << true << "Town" << "";
    QTest::newRow("one character after the comma") << "Town, " << true << "Town" << "";
    QTest::newRow("no city") << ", NY" << true << "" << "NY";
    // Trimming that removes all white space would fail this row.
    QTest::newRow("a tab is not a blank") << "Town, ST\t" << true << "Town" << "ST\t";
    QTest::newRow("no comma") << "Holtsville NY" << false << "" << "";
    QTest::newRow("empty") << "" << false << "" << "";
}

void tst_addresslookup::splitPlace()
{
    QFETCH(QString, place);
    QFETCH(bool, cut);
    QFETCH(QString, city);
    QFETCH(QString, st);
    // Needs the namespace: inside the class the plain name means the test slot.
    const std::optional<CityAndState> got = oskelo::splitPlace(place);
    QCOMPARE(got.has_value(), cut);
    // Without a comma there is no result to look into, and the empty columns of those rows are not
    // compared.
    if (cut) {
        QCOMPARE(got->city, city);
        QCOMPARE(got->state, st);
    }
}

// A prefix of zero or more has a blank where a negative one has its minus: " 1" but "-44". The
// suffix is put in small letters, the name is left alone.
void tst_addresslookup::countryInfoText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");

    // Spelled out in full, so that one expected text does not depend on infoMessage.
    QTest::newRow("prefix 1, suffix US") << "N" << 1 << "US" << "Country:           N\r\nPhone prefix:    1\r\n"
                                                                 "Internet suffix:   .us";
    QTest::newRow("negative") << "Testland" << -44 << "tL" << infoMessage("Testland", "-44", "tl");
    QTest::newRow("zero") << "Zero" << 0 << "zz" << infoMessage("Zero", " 0", "zz");
    QTest::newRow("largest") << "Big" << 32767 << "BG" << infoMessage("Big", " 32767", "bg");
    QTest::newRow("smallest") << "Small" << -32768 << "SM" << infoMessage("Small", "-32768", "sm");
    // Letters outside ASCII must be lowered as well.
    QTest::newRow("Windows-1252 capitals")
        << QString::fromUtf8("Åland") << 358 << QString::fromUtf8("ÅX")
        << infoMessage(QString::fromUtf8("Åland"), " 358", QString::fromUtf8("åx"));
}

void tst_addresslookup::countryInfoText()
{
    QFETCH(QString, name);
    QFETCH(int, prefix);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    // The cast is needed because braces refuse to narrow an int. The values in the table all fit
    // in 16 bits.
    QCOMPARE(oskelo::countryInfoText({name, std::int16_t(prefix), suffix}), expected);
}

// The zip must match exactly: no trimming, no folding of letter case, no match on a part.
void tst_addresslookup::findZip_data()
{
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("place"); // null: not found

    QTest::newRow("first line") << "00501" << "Holtsville, NY";
    QTest::newRow("last line") << "99950" << "Ketchikan, AK";
    QTest::newRow("with a blank inside") << "K1A 0B1" << "Ottawa, ON";
    // A later line has the same zip with "Second Holtsville, NY"; the search stops at the earlier
    // one.
    QTest::newRow("the first of two") << "00501" << "Holtsville, NY";
    QTest::newRow("a trailing blank") << "00501 " << QString();
    QTest::newRow("a leading blank") << " 00501" << QString();
    QTest::newRow("other letter case") << "k1a 0b1" << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("a part of a zip") << "0050" << QString();
    // Full-width digits are other characters than 00501. They must be not found, neither turned
    // into plain digits nor reported as an error.
    QTest::newRow("outside Windows-1252") << QString::fromUtf8("００５０１") << QString();
}

void tst_addresslookup::findZip()
{
    QFETCH(QString, zip);
    QFETCH(QString, place);
    const ZipLookupResult got = oskelo::findZip(fx->path("zipcodes.txt"), zip);
    // Finding nothing is not an error: the error stays empty and just the place is missing.
    QCOMPARE(got.error, QString());
    QCOMPARE(got.place.has_value(), !place.isNull());
    if (got.place)
        QCOMPARE(*got.place, place);
}

// The three readers report an absent file in the same words, with the full path, through their
// result.
void tst_addresslookup::missingFiles()
{
    const QString missing = fx->path("nothing here.txt");
    const QString expected = "The file " + missing + " cannot be opened: No such file or directory.";
    QCOMPARE(readCountryNames(missing).error, expected);
    QCOMPARE(findCountry(missing, "Canada").error, expected);
    QCOMPARE(oskelo::findZip(missing, "00501").error, expected);
    QVERIFY(!oskelo::findZip(missing, "00501").place);
}

// Checks the real tables against a second, simpler parsing done here, so the expected values do
// not come from the code under test.
void tst_addresslookup::shippedTables()
{
    const QString codes = sourceData("codes.txt");
    const QString zips = sourceData("zipcodes.txt");
    if (!QFile::exists(codes) || !QFile::exists(zips))
        QSKIP("the shipped tables are not in data/");

    // The country list is the first field of every line, in file order.
    const QList<QByteArray> lines = readAllOf(codes).split('\n');
    QStringList firstFields;
    QList<QByteArray> nonEmpty;
    // Takes the text up to the closing quote, so a comma inside a country name does not cut it.
    static const QRegularExpression firstField(QStringLiteral("^\"([^\"]*)\","));
    for (const QByteArray &line : lines) {
        // Splitting leaves an empty piece after the final line break.
        if (line.trimmed().isEmpty())
            continue;
        // Trimming removes the carriage return, which would otherwise stay on the third field.
        nonEmpty << line.trimmed();
        firstFields << firstField.match(QString::fromLatin1(line)).captured(1);
    }
    const CountryListResult list = readCountryNames(codes);
    QCOMPARE(list.error, QString());
    QCOMPARE(list.names, firstFields);

    // The first and last lines cover both ends of the table. A damaged line on the way to the last
    // would stop the search with an error.
    for (const QByteArray &line : {nonEmpty.first(), nonEmpty.last()}) {
        // Cuts at each comma, quoted or not, so these two lines must have no comma in the
        // country's name.
        const QList<QByteArray> parts = line.split(',');
        const QString name = QString::fromLatin1(parts.at(0)).remove(u'"');
        const CountryLookupResult found = findCountry(codes, name);
        QCOMPARE(found.error, QString());
        QVERIFY2(found.entry, qPrintable(name));
        QCOMPARE(int(found.entry->prefix), parts.at(1).toInt());
        // The lookup returns the suffix as the file spells it; countryInfoText is what lowers it.
        QCOMPARE(found.entry->suffix, QString::fromLatin1(parts.at(2)).remove(u'"'));
    }

    // Trimmed before splitting, so that the last piece is a real line and not the empty one after
    // the final break.
    const QList<QByteArray> zipLines = readAllOf(zips).trimmed().split('\n');
    // An unreadable file would give a single empty line and fail here.
    QVERIFY(zipLines.size() > 40000);
    for (const QByteArray &line : {zipLines.first(), zipLines.last()}) {
        const QString text = QString::fromLatin1(line.trimmed());
        const QString zip = text.section(u',', 0, 0).remove(u'"');
        // Takes everything from the fourth part on, so the comma within the place survives:
        // "Holtsville, NY" comes back whole.
        const QString place = text.section(u',', 3).remove(u'"');
        const ZipLookupResult found = oskelo::findZip(zips, zip);
        QCOMPARE(found.error, QString());
        QVERIFY2(found.place, qPrintable(zip));
        QCOMPARE(*found.place, place);
    }
}

void tst_addresslookup::verifyFillsCityAndState_data()
{
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("st");
    QTest::addColumn<QString>("soundSetting");

    QTest::newRow("first line, sounds off") << "00501" << "Holtsville" << "NY" << "0";
    QTest::newRow("last line, sounds on") << "99950" << "Ketchikan" << "AK" << "1";
    // The place is "Comma,NoSpace"; the letter right after the comma is skipped, which leaves
    // "oSpace".
    QTest::newRow("no space after the comma, no sound setting") << "11111" << "Comma" << "oSpace" << "";
    QTest::newRow("blanks around") << "22222" << "  Spaced Town " << "ST" << "False";
}

// A found zip replaces the old city and state, leaves the zip box as typed and shows no message.
void tst_addresslookup::verifyFillsCityAndState()
{
    QFETCH(QString, zip);
    QFETCH(QString, city);
    QFETCH(QString, st);
    QFETCH(QString, soundSetting);
    state().Settings.Sound = soundSetting;
    OpenEditorForAdd();
    // Old values make sure that the boxes are overwritten and not merely filled when empty.
    box("Text11")->setText("Old city");
    box("Text12")->setText("OS");
    box("Text13")->setText(zip);
    QTest::mouseClick(button("Command6"), Qt::LeftButton);

    QCOMPARE(fx->dialogs.messages(), QStringList());
    QCOMPARE(box("Text11")->text(), city);
    QCOMPARE(box("Text12")->text(), st);
    QCOMPARE(box("Text13")->text(), zip);
    // The found cue plays whatever the sound setting.
    QCOMPARE(fx->sounds.files(), QStringList{"done.wav"});
    QCOMPARE(fx->sounds.played().at(0).mode, SoundMode::Asynchronous);
    // The pointer must be back to the arrow once the search is over; verifyFailures asks the same
    // after an error.
    QCOMPARE(editor()->cursor().shape(), Qt::ArrowCursor);
}

void tst_addresslookup::verifyFindsNothing_data()
{
    QTest::addColumn<QString>("zip");
    QTest::newRow("a trailing blank") << "00501 ";
    QTest::newRow("an empty box") << "";
    QTest::newRow("unknown") << "12345";
}

// An unknown zip gives one message and no sound, and the old city and state stay.
void tst_addresslookup::verifyFindsNothing()
{
    QFETCH(QString, zip);
    OpenEditorForAdd();
    box("Text11")->setText("Old city");
    box("Text12")->setText("OS");
    box("Text13")->setText(zip);
    QTest::mouseClick(button("Command6"), Qt::LeftButton);
    QCOMPARE(fx->dialogs.messages(), QStringList{"Zipcode not found!"});
    QCOMPARE(box("Text11")->text(), "Old city");
    QCOMPARE(box("Text12")->text(), "OS");
    QCOMPARE(fx->sounds.files(), QStringList());

    // An entry whose zip is empty is what an empty box finds.
    fx->writeFile("zipcodes.txt", ZipFile + "\"\",0,0,\"Blank, BL\"\r\n");
    // Drops the message of the first click, so that the last check sees the second click alone.
    fx->dialogs.clear();
    box("Text13")->setText(QString());
    QTest::mouseClick(button("Command6"), Qt::LeftButton);
    QCOMPARE(box("Text11")->text(), "Blank");
    QCOMPARE(fx->dialogs.messages(), QStringList());
}

// Damage is reported when it lies before the match, even though a later line would have matched.
// The message gives the file's path and the line, counted from 1.
void tst_addresslookup::verifyFailures_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("failure"); // the text before " Make sure..."; %1 the file's path

    QTest::newRow("missing file") << QByteArray() << "00501"
                                  << "The file %1 cannot be opened: No such file or directory.";
    QTest::newRow("a short line before the match")
        << QByteArray("\"00501\",1,1,\"A, AA\"\r\n\"00502\",1,\"B, BB\"\r\n\"99950\",1,1,\"C, CC\"\r\n") << "99950"
        << "%1, line 2: the line holds 3 field(s) where 4 are expected.";
    // The first field runs on to the next quote, taking in 00501,1,1, with its commas, and the A
    // after that quote is the extra text.
    QTest::newRow("an open quote before the match")
        << QByteArray("\"00501,1,1,\"A, AA\"\r\n\"99950\",1,1,\"C, CC\"\r\n") << "99950"
        << "%1, line 1: field 1 has more text after its closing quote.";
    // The line itself reads without error; it is the split into city and state that fails.
    QTest::newRow("a place without a comma") << QByteArray("\"00501\",1,1,\"Holtsville NY\"\r\n") << "00501"
                                             << "The place \"Holtsville NY\" of zip code 00501 holds no comma "
                                                "between city and state.";
}

// A failed lookup must change neither box, play nothing and leave the editor open for another try.
void tst_addresslookup::verifyFailures()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, zip);
    QFETCH(QString, failure);
    // Removes the table from init, so that a null column really means no file.
    QFile::remove(fx->path("zipcodes.txt"));
    if (!file.isNull())
        fx->writeFile("zipcodes.txt", file);
    OpenEditorForAdd();
    box("Text11")->setText("Old city");
    box("Text12")->setText("OS");
    box("Text13")->setText(zip);
    QTest::mouseClick(button("Command6"), Qt::LeftButton);

    // The row about the missing comma has no %1. There arg returns the text unchanged, and Qt logs
    // a warning.
    QCOMPARE(fx->dialogs.messages(), QStringList{failure.arg(fx->path("zipcodes.txt")) + MakeSure});
    QCOMPARE(box("Text11")->text(), "Old city");
    QCOMPARE(box("Text12")->text(), "OS");
    QCOMPARE(fx->sounds.files(), QStringList());
    QCOMPARE(editor()->cursor().shape(), Qt::ArrowCursor);

    // The window stays usable, and the next click reads the file afresh.
    fx->writeFile("zipcodes.txt", ZipFile);
    box("Text13")->setText("99950");
    QTest::mouseClick(button("Command6"), Qt::LeftButton);
    QCOMPARE(box("Text11")->text(), "Ketchikan");
    // Still the one message from the first click: the second added none.
    QCOMPARE(fx->dialogs.messages().size(), 1);
}

void tst_addresslookup::verifyOnTheShippedTable()
{
    const QString zips = sourceData("zipcodes.txt");
    if (!QFile::exists(zips))
        QSKIP("the shipped zip-code table is not in data/");
    // QFile::copy does not overwrite, so the small table has to go first.
    QFile::remove(fx->path("zipcodes.txt"));
    QVERIFY(QFile::copy(zips, fx->path("zipcodes.txt")));
    OpenEditorForAdd();
    box("Text13")->setText("99950");
    QTest::mouseClick(button("Command6"), Qt::LeftButton);
    QCOMPARE(fx->dialogs.messages(), QStringList());
    QCOMPARE(box("Text11")->text(), "Ketchikan");
    QCOMPARE(box("Text12")->text(), "AK");
}

// The country must match exactly, as a zip must. An empty box gets the same answer as an unknown
// name.
void tst_addresslookup::info_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("message");

    QTest::newRow("first line") << "Canada" << infoMessage("Canada", " 1", "ca");
    QTest::newRow("last line") << "Zimbabwe" << infoMessage("Zimbabwe", " 263", "zw");
    QTest::newRow("negative prefix") << "Testland" << infoMessage("Testland", "-44", "tl");
    QTest::newRow("largest prefix") << "Big" << infoMessage("Big", " 32767", "bg");
    QTest::newRow("other letter case") << "canada" << "Country not found!";
    QTest::newRow("a trailing blank") << "Canada " << "Country not found!";
    QTest::newRow("empty box") << "" << "Country not found!";
}

// The answer comes as a message and the box keeps its text, found or not.
void tst_addresslookup::info()
{
    QFETCH(QString, country);
    QFETCH(QString, message);
    OpenEditorForAdd();
    // Sets the text as if typed, so it need not be an entry of the list.
    countryBox()->setEditText(country);
    QTest::mouseClick(button("Command7"), Qt::LeftButton);
    QCOMPARE(fx->dialogs.messages(), QStringList{message});
    QCOMPARE(countryBox()->currentText(), country);
}

void tst_addresslookup::infoFailures_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("message"); // %1 the file's path

    QTest::newRow("missing file") << QByteArray() << "Canada"
                                  << "The file %1 cannot be opened: No such file or directory.";
    QTest::newRow("a prefix that is not a number, before the match")
        << QByteArray("\"Canada\",1,\"ca\"\r\n\"Oops\",x1,\"oo\"\r\n\"Zimbabwe\",263,\"zw\"\r\n") << "Zimbabwe"
        << "%1, line 2: field 2 (\"x1\") is not a whole number.";
    // 40000 is a whole number but does not fit in 16 bits. It must be refused, not wrapped round
    // to a negative prefix.
    QTest::newRow("a prefix beyond 16 bits, before the match")
        << QByteArray("\"Canada\",1,\"ca\"\r\n\"Oops\",40000,\"oo\"\r\n\"Zimbabwe\",263,\"zw\"\r\n") << "Zimbabwe"
        << "%1, line 2: field 2 (40000) is outside the range -32768 to 32767.";
    QTest::newRow("damage after the match is never reached")
        << QByteArray("\"Canada\",1,\"ca\"\r\n\"Oops\",x1\r\n") << "Canada" << infoMessage("Canada", " 1", "ca");
}

void tst_addresslookup::infoFailures()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, country);
    QFETCH(QString, message);
    // Opened while the table is still good: loading the country list from a damaged one would add
    // a message of its own.
    OpenEditorForAdd();
    QFile::remove(fx->path("codes.txt"));
    if (!file.isNull())
        fx->writeFile("codes.txt", file);
    countryBox()->setEditText(country);
    QTest::mouseClick(button("Command7"), Qt::LeftButton);
    // The row that finds its country has no path to fill in.
    if (message.contains("%1"))
        message = message.arg(fx->path("codes.txt"));
    QCOMPARE(fx->dialogs.messages(), QStringList{message});
    QVERIFY(editor());
}

// The list keeps the file's order and its duplicates. Names read before a damaged line stay in it,
// and the message tells where reading stopped.
void tst_addresslookup::countryListOnLoad_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("message"); // %1 the file's path; empty: none

    QTest::newRow("the test table") << CountryFile
                                    << QStringList{"Canada", "United States", "Testland", "Big", "Zimbabwe"}
                                    << QString();
    QTest::newRow("duplicates kept, file order, no United States")
        << QByteArray("\"Zed\",1,\"z\"\r\n\"Abe\",2,\"a\"\r\n\"Zed\",3,\"z\"\r\n") << QStringList{"Zed", "Abe", "Zed"}
        << QString();
    QTest::newRow("missing") << QByteArray() << QStringList{}
                             << "The file %1 cannot be opened: No such file or directory.";
    QTest::newRow("damaged at line 3")
        << QByteArray("\"Canada\",1,\"ca\"\r\n\"Chile\",56,\"cl\"\r\n\"Oops\",1\r\n\"Zimbabwe\",263,\"zw\"\r\n")
        << QStringList{"Canada", "Chile"} << "%1, line 3: the line holds 2 field(s) where 3 are expected.";
    // An empty array is not a null one: the file is written with no bytes, and an empty list
    // without a message is expected.
    QTest::newRow("empty") << QByteArray("") << QStringList{} << QString();
}

// Opening the editor must succeed whatever state the country table is in, with at most one
// message.
void tst_addresslookup::countryListOnLoad()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    QFile::remove(fx->path("codes.txt"));
    if (!file.isNull())
        fx->writeFile("codes.txt", file);

    OpenEditorForAdd();
    QVERIFY(editor());
    QStringList items;
    for (int i = 0; i < countryBox()->count(); ++i)
        items << countryBox()->itemText(i);
    QCOMPARE(items, names);
    // The default stands in the box even when the list is empty or has no such entry.
    QCOMPARE(countryBox()->currentText(), "United States");
    const QStringList expected = message.isEmpty() ? QStringList() : QStringList{message.arg(fx->path("codes.txt"))};
    QCOMPARE(fx->dialogs.messages(), expected);

    // The window works all the same: an entry can be added.
    QTest::keyClicks(box("Text1"), "Ann");
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    QCOMPARE(tableNames(), QStringList{"Ann"});
    // The first record is at index 1. The country left in the box is stored with it, even if the
    // table did not list it.
    QCOMPARE(state().Records[1].Country(), "United States");
}

// The editor is made of widgets, so this needs the full application object and a display platform,
// unlike a test without windows.
QTEST_MAIN(tst_addresslookup)
#include "tst_addresslookup.moc"
