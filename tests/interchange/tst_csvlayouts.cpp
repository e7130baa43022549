/*
 * Runs small CSV exports of Google Contacts, Outlook and Thunderbird through the contact reader
 * and compares the contact that comes out. Each sample is a header and one record;
 * readContactCsv() turns it into an ImportResult, and filled() flattens the contact into
 * "Field=text" lines for one comparison. The samples fix which of several phones, addresses and
 * e-mails gets the field, and in what order and with which labels the rest goes into Remarks.
 * Birth dates are also tested alone, through birthDateOfExport().
 */
#include "interchange/ContactCsv.h"
#include "interchange/CsvLayouts.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using namespace oskelo;
using namespace oskelo::testing;

// The CSV files other address books export, written here after their
// exporters' documented headers, read by their column names.
class tst_csvlayouts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exporterRows_data();
    void exporterRows();
    void exporterDates_data();
    void exporterDates();
};

namespace {

// The filled fields of `r`, "Field=text", line breaks shown as "|".
QStringList filled(const ContactRecord &r)
{
    QStringList out;
    // Goes in the order of AllFields and leaves out empty fields, so an unexpected value shows up
    // as an extra line and not only as a wrong one.
    for (Field f : AllFields) {
        if (!r.view(f).isEmpty())
            out << csvColumnName(f) + u'=' + r.get(f).replace(QStringLiteral("\r\n"), QStringLiteral("|"));
    }
    return out;
}

} // namespace

// The Outlook row has three phones and two addresses: the mobile number and the home address get
// the fields, and the others go to Remarks with their labels. The Thunderbird row has only a work
// phone and a work address, so these move up into the fields. Its birth date is put together from
// three columns, 1980, 2 and 29, into 2/29/1980.
void tst_csvlayouts::exporterRows_data()
{
    QTest::addColumn<QByteArray>("csv");
    // In the older Google row all the name columns are empty, so the organization "Bo's Garage"
    // serves as the name and is still noted in Remarks. Its birthday --07-04 has no year and
    // becomes 7/4.
    QTest::addColumn<QStringList>("fields");

    // Google Contacts' "Google CSV" as it is exported today.
    const QByteArray googleHeader =
        "First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,Phonetic Last Name,Name Prefix,"
        "Name Suffix,Nickname,File As,Organization Name,Organization Title,Organization Department,Birthday,Notes,"
        "Photo,Labels,E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,E-mail 2 - Value,Phone 1 - Label,"
        "Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Address 1 - Label,Address 1 - Formatted,Address 1 - Street,"
        "Address 1 - City,Address 1 - PO Box,Address 1 - Region,Address 1 - Postal Code,Address 1 - Country,"
        "Address 1 - Extended Address,Website 1 - Label,Website 1 - Value\r\n";
    // One cell can hold several values, parted by " ::: ". The first mobile number becomes the
    // Phone and the second a line in Remarks, ahead of the work number. Of the labels only
    // "Friends" is kept, as "* myContacts" is a group of Google's own. The formatted address
    // repeats the separate address columns and is not noted again. The line break inside its
    // quotes must not end the record.
    QTest::newRow("Google CSV")
        << googleHeader
               + "Ann,B.,Smith,,,,Dr.,,Annie,,Acme,Engineer,,1960-03-12,\"Met at, the fair\",https://p.example/a.jpg,"
                 "* myContacts ::: Friends,* Home,ann@example.com,Work,ann@acme.example,Mobile,+1 555 0100 ::: +1 555 0101,"
                 "Work,555 0200,Home,\"1 Main St\nSpringfield\",1 Main St,Springfield,,IL,62701,USA,,,https://ann.example\r\n"
        << QStringList{"Name=Dr. Ann B. Smith",
                       "Phone=+1 555 0100",
                       "Email=ann@example.com",
                       "Address=1 Main St",
                       "City=Springfield",
                       "State=IL",
                       "Zip=62701",
                       "Country=USA",
                       "BirthDate=3/12/1960",
                       "Occupation=Engineer",
                       "Remarks=Met at, the fair|Email (Work): ann@acme.example|Phone (Mobile): +1 555 0101|"
                       "Phone (Work): 555 0200|Web: https://ann.example|Labels: Friends|Nickname: Annie|"
                       "Organization Name: Acme|Photo: https://p.example/a.jpg"};
    // The older Google header.
    QTest::newRow("Google CSV, older")
        << QByteArray("Name,Given Name,Additional Name,Family Name,Birthday,Notes,Group Membership,E-mail 1 - Type,"
                      "E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Organization 1 - Type,Organization 1 - Name,"
                      "Organization 1 - Title\r\n"
                      ",,,,--07-04,,* myContacts,* Other,bo@example.com,,,,Bo's Garage,\r\n")
        << QStringList{"Name=Bo's Garage", "Email=bo@example.com", "BirthDate=7/4",
                       "Remarks=Organization 1 - Name: Bo's Garage"};
    // Outlook's CSV export in English (a part of its 92 columns suffices:
    // the reader goes by names, not places).
    QTest::newRow("Outlook CSV")
        << QByteArray("Title,First Name,Middle Name,Last Name,Suffix,Company,Department,Job Title,Business Street,"
                      "Business City,Business State,Business Postal Code,Business Country/Region,Home Street,"
                      "Home Street 2,Home City,Home State,Home Postal Code,Home Country/Region,Business Phone,"
                      "Home Phone,Mobile Phone,Anniversary,Birthday,E-mail Address,E-mail Type,E-mail Display Name,"
                      "E-mail 2 Address,E-mail 2 Type,E-mail 2 Display Name,Gender,Notes,Priority,Private,Sensitivity,"
                      "Web Page\r\n"
                      ",Cy,,Dee,Jr.,Dee & Co,Sales,Manager,9 Mill Rd,Leeds,,LS1 4AP,United Kingdom,2 Elm St,Flat 3,"
                      "York,,YO1 7HH,United Kingdom,0113 496 0000,01904 496000,07700 900123,0/0/00,5/6/1970,"
                      "cy@dee.example,SMTP,Cy Dee (cy@dee.example),cy@home.example,SMTP,Cy,Unspecified,,Normal,False,"
                      "Normal,dee.example\r\n")
        << QStringList{"Name=Cy Dee Jr.",
                       "Phone=07700 900123",
                       "Email=cy@dee.example",
                       "Address=2 Elm St, Flat 3",
                       "City=York",
                       "Zip=YO1 7HH",
                       "Country=United Kingdom",
                       "BirthDate=5/6/1970",
                       "Occupation=Manager",
                       "Remarks=Home Phone: 01904 496000|Business Phone: 0113 496 0000|"
                       "E-mail 2 Address: cy@home.example|"
                       "Address (Business): 9 Mill Rd, Leeds, LS1 4AP, United Kingdom|"
                       "Company: Dee & Co|Department: Sales|Web Page: dee.example"};
    // Thunderbird's export.
    QTest::newRow("Thunderbird CSV")
        << QByteArray("First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,Work Phone,"
                      "Home Phone,Fax Number,Pager Number,Mobile Number,Home Address,Home Address 2,Home City,"
                      "Home State,Home ZipCode,Home Country,Work Address,Work Address 2,Work City,Work State,"
                      "Work ZipCode,Work Country,Job Title,Department,Organization,Web Page 1,Web Page 2,Birth Year,"
                      "Birth Month,Birth Day,Custom 1,Custom 2,Custom 3,Custom 4,Notes,\r\n"
                      "Eve,Ek,Eve Ek,,eve@example.org,eve2@example.org,,08-123,,08-999,,,,,,,,,Storgatan 1,,"
                      "Stockholm,,111 22,Sweden,Chemist,,Lab AB,,,1980,2,29,,,,,\"line 1\nline 2\",\r\n")
        << QStringList{"Name=Eve Ek",
                       "Phone=08-123",
                       "Email=eve@example.org",
                       "Address=Storgatan 1",
                       "City=Stockholm",
                       "Zip=111 22",
                       "Country=Sweden",
                       "BirthDate=2/29/1980",
                       "Occupation=Chemist",
                       "Remarks=line 1|line 2|Secondary Email: eve2@example.org|Fax Number: 08-999|Organization: Lab AB"};
}

void tst_csvlayouts::exporterRows()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, fields);
    const ImportResult read = readContactCsv(csv);
    // Comes first so that a failed read reports the reader's own message, and so that contacts[0]
    // below is not touched when there is no contact.
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.contacts.size(), 1u);
    QCOMPARE(filled(read.contacts[0]), fields);
    // Cells such as Outlook's Priority "Normal" or Anniversary "0/0/00" appear neither in a field
    // nor in Remarks, and the reader must not report them as lost either.
    QVERIFY(read.notKept.isEmpty()); // what has no field of its own is in Remarks
}

// A date that can be read becomes month/day/year without leading zeros. Anything else must come
// back unchanged, so that no text is lost.
void tst_csvlayouts::exporterDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("iso") << "1960-03-12" << "3/12/1960";
    // February 29 has to be accepted without a year, though it does not exist in every year.
    QTest::newRow("no year") << "--02-29" << "2/29";
    QTest::newRow("us") << "03/12/1960" << "3/12/1960";
    // It has the shape of an ISO date but no such month, so it stays as text and is not turned
    // into some other date.
    QTest::newRow("no month 13") << "1960-13-01" << "1960-13-01";
    QTest::newRow("words stay") << "spring 1960" << "spring 1960";
}

void tst_csvlayouts::exporterDates()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(birthDateOfExport(text), expected);
}

QTEST_GUILESS_MAIN(tst_csvlayouts)
#include "tst_csvlayouts.moc"
