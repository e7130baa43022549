/*
 * Checks, row by row, two texts built from a contact: the address block and the other-info text.
 * Each data function declares its columns and adds rows; the test of the same name fetches one
 * row, builds or takes a record and compares the result with the expected text. The last test has
 * no rows and puts odd values through one long literal. Lines are joined by CR LF, so the expected
 * strings either spell it out or are lists compared after a split.
 */
#include "profile/ProfileTexts.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using namespace oskelo;
using namespace oskelo::testing;

class tst_profiletexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addressBlock_data();
    void addressBlock();
    void otherInfoText_data();
    void otherInfoText();
    void fieldsAreTakenAsTheyAre();
};

// Sets just the address fields, to keep the rows short. The name and the other fields stay as a
// new ContactRecord has them.
static ContactRecord contact(const QString &address, const QString &city, const QString &st, const QString &zip,
                             const QString &country)
{
    ContactRecord r;
    r.setAddress(address);
    r.setCity(city);
    r.setState(st);
    r.setZip(zip);
    r.setCountry(country);
    return r;
}

void tst_profiletexts::addressBlock_data()
{
    // QFETCH finds a column by this name and needs the same type, so a change here must be made in
    // addressBlock() too.
    QTest::addColumn<ContactRecord>("record");
    QTest::addColumn<QString>("expected");

    QTest::newRow("all set") << contact("12 Oak Lane", "Springfield", "IL", "62704", "United States")
                             << "12 Oak Lane\r\nSpringfield, IL 62704\r\nUnited States";
    // The separators do not depend on the fields. With nothing set, the middle line is still the
    // comma, the blank before the state and the blank before the zip.
    QTest::newRow("all empty") << ContactRecord() << "\r\n,  \r\n";
    QTest::newRow("no city, state or zip") << contact("12 Oak Lane", "", "", "", "Canada")
                                           << "12 Oak Lane\r\n,  \r\nCanada";
    QTest::newRow("only the zip") << contact("", "", "", "10115", "") << "\r\n,  10115\r\n";
    QTest::newRow("only the state") << contact("", "", "NY", "", "") << "\r\n, NY \r\n";
    QTest::newRow("only the city") << contact("", "Bergen", "", "", "Norway") << "\r\nBergen,  \r\nNorway";
    // Three blanks stand between NY and 12180: the one ending the state, the separator, and the
    // one starting the zip.
    QTest::newRow("blanks kept") << contact("  1 Main St ", " Troy", "NY ", " 12180", " USA ")
                                 << "  1 Main St \r\n Troy, NY   12180\r\n USA ";
}

void tst_profiletexts::addressBlock()
{
    QFETCH(ContactRecord, record);
    QFETCH(QString, expected);
    QCOMPARE(AddressBlock(record), expected);
}

void tst_profiletexts::otherInfoText_data()
{
    QTest::addColumn<QString>("birthPlace");
    QTest::addColumn<QString>("birthDate");
    QTest::addColumn<QString>("occupation");
    QTest::addColumn<QString>("remarks");
    QTest::addColumn<QString>("lastModified");
    QTest::addColumn<QStringList>("lines"); // the text split at CR LF

    const QString L = "7/4/97 02:05 PM";
    const QString last = "This record was last modified on " + L;

    // Birth date and occupation set.
    QTest::newRow("date, place, occupation, remarks")
        << "Paris" << "1/2/60" << "Pilot" << "Likes tea" << L
        << QStringList{"Born on 1/2/60 in Paris", "Occupation: Pilot", "Likes tea", last};
    QTest::newRow("date, occupation, no place")
        << "" << "1/2/60" << "Pilot" << "Likes tea" << L
        << QStringList{"Born on 1/2/60", "Occupation: Pilot", "Likes tea", last};
    // With an occupation set the remarks have a line of their own, so empty remarks become an
    // empty element before the stamp.
    QTest::newRow("date, occupation, empty remarks leave an empty line")
        << "Paris" << "1/2/60" << "Pilot" << "" << L
        << QStringList{"Born on 1/2/60 in Paris", "Occupation: Pilot", "", last};

    // Birth date set, occupation empty: the remarks follow the full stop.
    QTest::newRow("date, no occupation")
        << "Paris" << "1/2/60" << "" << "Likes tea" << L
        << QStringList{"Born on 1/2/60 in Paris", "Occupation is unknown.Likes tea", last};
    // No empty element here: the empty remarks share the line of the occupation.
    QTest::newRow("date, no occupation, empty remarks")
        << "" << "1/2/60" << "" << "" << L << QStringList{"Born on 1/2/60", "Occupation is unknown.", last};

    // Birth date empty: the birth place is not shown, and an empty line follows.
    QTest::newRow("no date, occupation")
        << "Paris" << "" << "Pilot" << "Likes tea" << L
        << QStringList{"Birth information not available", "", "Occupation: Pilot", "Likes tea", last};
    QTest::newRow("no date, no place, occupation, empty remarks")
        << "" << "" << "Pilot" << "" << L
        << QStringList{"Birth information not available", "", "Occupation: Pilot", "", last};
    QTest::newRow("no date, no occupation")
        << "Paris" << "" << "" << "Likes tea" << L
        << QStringList{"Birth information not available", "", "Occupation is unknown.Likes tea", last};
    // An empty stamp still leaves the blank after "on", so the last element ends in a space.
    QTest::newRow("nothing at all")
        << "" << "" << "" << "" << ""
        << QStringList{"Birth information not available", "", "Occupation is unknown.",
                       "This record was last modified on "};

    // Remarks of several lines are inserted as they are.
    QTest::newRow("multi-line remarks")
        << "" << "1/2/60" << "Pilot" << "Line one\r\nLine two\r\n\r\nLine four" << L
        << QStringList{"Born on 1/2/60", "Occupation: Pilot", "Line one", "Line two", "", "Line four", last};
    // Just the first remarks line joins the full stop; the break inside the remarks then starts a
    // new element.
    QTest::newRow("multi-line remarks without occupation")
        << "" << "" << "" << "Line one\r\nLine two" << L
        << QStringList{"Birth information not available", "", "Occupation is unknown.Line one", "Line two", last};
}

void tst_profiletexts::otherInfoText()
{
    QFETCH(QString, birthPlace);
    QFETCH(QString, birthDate);
    QFETCH(QString, occupation);
    QFETCH(QString, remarks);
    QFETCH(QString, lastModified);
    QFETCH(QStringList, lines);

    // These fields have no place in the other-info text. They are filled so that one slipping into
    // it would fail the comparison.
    ContactRecord r = makeRecord({"Ann", "555-1234", "ann@example.com", "1 Main St", "Troy", "NY", "12180", "USA"});
    r.setBirthPlace(birthPlace);
    r.setBirthDate(birthDate);
    r.setOccupation(occupation);
    r.setRemarks(remarks);
    r.setLastModified(lastModified);

    const QString text = OtherInfoText(r);
    QCOMPARE(text.split("\r\n"), lines);
    // Every break is CR LF and the text ends right after the stamp.
    QCOMPARE(text.count(u'\n'), text.count("\r\n"));
    QCOMPARE(text.count(u'\r'), text.count("\r\n"));
    QVERIFY(text.endsWith("This record was last modified on " + lastModified));
}

void tst_profiletexts::fieldsAreTakenAsTheyAre()
{
    // No trimming, no reformatting, markers and rich-text look-alikes kept.
    ContactRecord r;
    // The blanks round the date add to those of the sentence, which gives two before it and two
    // after it.
    r.setBirthDate(QString(" 07/04/1997 "));
    r.setBirthPlace(QString("<b>Köln</b> \u00BB\u00B6"));
    // Two blanks do not count as empty: the line becomes "Occupation: " plus these two, three
    // blanks in all, and not the wording for an unknown occupation.
    r.setOccupation(QString("  "));
    r.setRemarks(QString("\t\u00BB"));
    r.setLastModified(QString("sometime"));
    QCOMPARE(OtherInfoText(r), QString("Born on  07/04/1997  in <b>Köln</b> \u00BB\u00B6\r\nOccupation:   \r\n\t\u00BB\r\n"
                                        "This record was last modified on sometime"));
}

// Runs without a GUI application, as the text functions need no widgets.
QTEST_GUILESS_MAIN(tst_profiletexts)
#include "tst_profiletexts.moc"
