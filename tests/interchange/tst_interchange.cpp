/*
 * Checks that contacts survive the way out to vCard, CSV and address files and back, and that the
 * readers cope with what other programs write. Most tests compare a field, a whole record or the
 * written bytes with an expected value; others compare two reads that must agree, such as one in
 * pieces and one in a single run. Damaged input must give an exact message with its line or byte
 * and no contacts. Tests that take rows get them from the function of the same name ending in
 * _data. Only the piece setting of the vCard reader lives outside a call, and the test that
 * changes it puts it back.
 */
#include "interchange/ContactCsv.h"
#include "interchange/ContactUid.h"
#include "interchange/Interchange.h"
#include "interchange/Utf8.h"
#include "interchange/VCard.h"
#include "tests/support/RoundTripTable.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>
#include <QTest>

#include <thread>

using namespace oskelo;
using namespace oskelo::testing;

class tst_interchange : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mapping_data();
    void mapping();
    void roundTrip_data();
    void roundTrip();
    void uidFollowsTheContact();
    void byteOrderMarkOpeningAFieldIsKept();
    void utf8OfEveryLength_data();
    void utf8OfEveryLength();
    void utf8Decoded_data();
    void utf8Decoded();
    void foldsAt75OctetsAndNeverInsideACharacter();
    void crCrLfReadsAsCrLf_data();
    void crCrLfReadsAsCrLf();
    void phoneSample();
    void piecesReadAsWhole_data();
    void piecesReadAsWhole();
    void foreignForms_data();
    void foreignForms();
    void cardsReadKeepTheirOwnText();
    void badVCards_data();
    void badVCards();
    void csvHeaderNamesTheFields();
    void csvReadsAnyLineEndWithOrWithoutBom_data();
    void csvReadsAnyLineEndWithOrWithoutBom();
    void badCsv_data();
    void badCsv();
    void addressFileRefusesWhatItCannotHold_data();
    void addressFileRefusesWhatItCannotHold();
    void damagedAddressFilesNameTheByte_data();
    void damagedAddressFilesNameTheByte();
    void readersReportAndStopWhenTold_data();
    void readersReportAndStopWhenTold();
};

// The lines of a vCard text, folds undone.
static QStringList unfoldedLines(const QByteArray &bytes)
{
    QByteArray unfolded = bytes;
    // The fold's line end and its one blank go together, and on the bytes, before decoding: a
    // character whose bytes lay on both sides of a fold would otherwise be lost.
    unfolded.replace("\r\n ", "");
    QStringList lines = QString::fromUtf8(unfolded).split(QStringLiteral("\r\n"));
    // The line end that closes the last line leaves an empty entry after the split, which is no
    // line of the card.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// Puts BEGIN, VERSION and END around the lines as they are: nothing is escaped, folded or added,
// not even an FN or a UID, so a test controls each byte that the reader gets.
static QByteArray card(const QStringList &lines, const QByteArray &version = "4.0")
{
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + lines.join(QStringLiteral("\r\n")).toUtf8()
           + "\r\nEND:VCARD\r\n";
}

void tst_interchange::utf8OfEveryLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8, ten in all. The last one is a
    // surrogate pair in the QString, which has to come out as one four-byte form.
    QTest::newRow("one to four bytes") << QStringLiteral("a\u00E9\u20AC\U0001D11E") << QByteArray("a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E");
    // Half a surrogate pair has no UTF-8 form, so U+FFFD, the bytes EF BF BD, stands in its place.
    // The rows below add a letter after or before it, which must come through unharmed.
    QTest::newRow("lone high surrogate at the end") << QString(QChar(0xD834)) << QByteArray("\xEF\xBF\xBD");
    QTest::newRow("high surrogate before a letter") << QString(QChar(0xD834)) + u'x' << QByteArray("\xEF\xBF\xBDx");
    QTest::newRow("lone low surrogate") << u'x' + QString(QChar(0xDD1E)) << QByteArray("x\xEF\xBF\xBD");
}

void tst_interchange::utf8OfEveryLength()
{
    // The plain writer and the vCard writer, which escapes as it encodes,
    // give the same bytes.
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QByteArray plain;
    appendUtf8(text, plain);
    QCOMPARE(plain, bytes);
    QByteArray vcard;
    QString error;
    QVERIFY(writeContacts(ContactFormat::VCard, std::vector<ContactRecord>{makeRecord({text})}, vcard, error));
    // The line ends on both sides pin the whole line: nothing may stand before or after the
    // expected bytes. The texts are short enough not to be folded.
    QVERIFY2(vcard.contains("\r\nFN:" + bytes + "\r\n"), vcard.constData());
}

void tst_interchange::utf8Decoded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString ascii = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ASCII past sixteen bytes") << ascii.toLatin1() << ascii;
    // The sixteen-byte steps stop at the first byte above ASCII, wherever it is.
    for (int at : {0, 1, 15, 16, 17, 31}) {
        const QString text = ascii.first(at) + QStringLiteral("\u00E9\u20AC\U0001D11E") + ascii;
        QTest::addRow("forms after %d ASCII bytes", at) << text.toUtf8() << text;
    }
    // No byte follows the form, so a decoder that wants more input than the form needs would fail
    // here.
    QTest::newRow("four-byte form at the very end") << QByteArray("ab\xF0\x9D\x84\x9E") << QStringLiteral("ab\U0001D11E");
    // The literal is split around "a" because a is a hex digit and would otherwise be taken into
    // the escape before it. Marks at the start, doubled, and at the end must all come out as
    // U+FEFF.
    QTest::newRow("byte-order marks kept") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a" "\xEF\xBB\xBF")
                                           << QString(2, QChar(0xFEFF)) + u'a' + QChar(0xFEFF);
    // The two bytes left of a three-byte form give one U+FFFD together, not one each.
    QTest::newRow("form cut off by the end") << QByteArray("ab\xE2\x82") << QStringLiteral("ab\uFFFD");
}

void tst_interchange::utf8Decoded()
{
    // The one decoder, alone and inside both readers.
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(utf8Text(bytes), text);
    // A negative result means that the bytes are valid. The row with a cut-off form ends here,
    // because the CSV reader and the vCard 4.0 reader refuse such text instead of replacing it.
    if (firstInvalidUtf8(bytes) >= 0)
        return;
    // The quotes matter for the row with no bytes: a line holding only "" is a record with an
    // empty field, while an empty line would be passed over and give no contact.
    const ImportResult csv = readContactCsv("Remarks\r\n\"" + bytes + "\"\r\n");
    QVERIFY2(csv.ok(), qPrintable(csv.error));
    QCOMPARE(csv.contacts.size(), std::size_t(1));
    QCOMPARE(csv.contacts[0].Remarks(), text);
    const ImportResult vcf = readVCards("BEGIN:VCARD\r\nVERSION:4.0\r\nNOTE:" + bytes + "\r\nEND:VCARD\r\n");
    QVERIFY2(vcf.ok(), qPrintable(vcf.error));
    QCOMPARE(vcf.contacts.size(), std::size_t(1));
    QCOMPARE(vcf.contacts[0].Remarks(), text);
}

void tst_interchange::mapping_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines"); // what the field is written as

    const auto row = [](const char *name, Field f, const QString &text, const QStringList &lines) {
        QTest::newRow(name) << int(f) << text << lines;
    };
    row("name", Field::Name, "Ann Smith", {"FN:Ann Smith", "N:Smith;Ann;;;"});
    // The last word becomes the family name, which N puts first, and all words before it become
    // the given name. FN keeps the text as it was, and the reader takes the name from there.
    row("name in three words", Field::Name, "Anna Maria Smith", {"FN:Anna Maria Smith", "N:Smith;Anna Maria;;;"});
    row("name of one word", Field::Name, "Cher", {"FN:Cher", "N:Cher;;;;"});
    row("phone", Field::Phone, "555-1234 ext. 5", {"TEL:555-1234 ext. 5"});
    // A bare TEL value that starts with tel: is read as a URI and loses that prefix. VALUE=text
    // tells the reader that the prefix belongs to the number.
    row("phone typed as a URI", Field::Phone, "tel:555", {"TEL;VALUE=text:tel:555"});
    row("email", Field::Email, "ann@example.com", {"EMAIL:ann@example.com"});
    // ADR has seven components and the street is the third, hence the two semicolons before it.
    // The comma is escaped so that it stays text of the component.
    row("address", Field::Address, "1 Main St, Apt 4", {"ADR:;;1 Main St\\, Apt 4;;;;"});
    row("city", Field::City, "Springfield", {"ADR:;;;Springfield;;;"});
    row("state", Field::State, "IL", {"ADR:;;;;IL;;"});
    row("zip", Field::Zip, "62701", {"ADR:;;;;;62701;"});
    row("country", Field::Country, "United States", {"ADR:;;;;;;United States"});
    row("birth place", Field::BirthPlace, "Köln", {"BIRTHPLACE:Köln"});
    // The field is month/day/year and BDAY is year, month, day with leading zeros: 3/12/1960
    // becomes 19600312.
    row("birth date", Field::BirthDate, "3/12/1960", {"BDAY:19600312"});
    row("birthday without a year", Field::BirthDate, "2/29", {"BDAY:--0229"});
    // As a date this would come back as 3/12/1960, without the zero. A text that would not return
    // exactly as it was goes out as VALUE=text instead.
    row("birth date with leading zeros", Field::BirthDate, "03/12/1960", {"BDAY;VALUE=text:03/12/1960"});
    row("no such day", Field::BirthDate, "2/30/1960", {"BDAY;VALUE=text:2/30/1960"});
    row("birth date in words", Field::BirthDate, "about 1950", {"BDAY;VALUE=text:about 1950"});
    // Without VALUE=text the reader would take this for a date and give 3/12/1960.
    row("birth date in the form BDAY holds", Field::BirthDate, "19600312", {"BDAY;VALUE=text:19600312"});
    row("occupation", Field::Occupation, "Engineer", {"ROLE:Engineer"});
    row("remarks", Field::Remarks, "a;b,c\\d\r\nsecond line", {"NOTE:a\\;b\\,c\\\\d\\nsecond line"});
    // The blank becomes %20 and the percent sign itself %25; left bare, the sign could be taken
    // for the start of an escape when the path is read back.
    row("picture", Field::PicturePath, "/home/ann/my pic%.bmp", {"PHOTO:file:///home/ann/my%20pic%25.bmp"});
    row("relative picture", Field::PicturePath, "pics/ann.bmp", {"PHOTO:file:pics/ann.bmp"});
    // The drive's colon and the backslashes are escaped too, so that C: is not taken for a URI
    // scheme. The ë is escaped as its two UTF-8 bytes, C3 and AB.
    row("windows picture", Field::PicturePath, "C:\\Pics\\Zoë.bmp", {"PHOTO:file:C%3A%5CPics%5CZo%C3%AB.bmp"});
    row("sound", Field::SoundPath, "/home/ann/hello.wav", {"SOUND:file:///home/ann/hello.wav"});
    row("stamp", Field::LastModified, "7/4/97 02:05 PM", {"REV:19970704T140500"});
    // 12:05 AM is hour 00. The two-digit year 29 means 2029, while 30 in the next row means 1930,
    // so the century changes between these two.
    row("stamp past midnight", Field::LastModified, "12/31/29 12:05 AM", {"REV:20291231T000500"});
    row("stamp at noon", Field::LastModified, "1/1/30 12:30 PM", {"REV:19300101T123000"});
    // The hour lacks its leading zero, so REV would bring back 02:05 PM. The text goes out under a
    // property of its own instead, unchanged.
    row("stamp of another form", Field::LastModified, "7/4/97 2:05 PM", {"X-OSKELO-LAST-MODIFIED:7/4/97 2:05 PM"});
    // The control character is left out of the readable value, and a lone LF would come back as CR
    // LF. The parameter therefore carries the exact text in base64, from which the reader restores
    // both. The literal is split because b is a hex digit.
    row("controls", Field::Occupation, "a\x01" "b\nc",
        {"ROLE;X-OSKELO-EXACT=" + QByteArray("a\x01" "b\nc").toBase64() + ":ab\\nc"});
}

void tst_interchange::mapping()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    ContactRecord r;
    r.set(Field(field), text);

    // Out: each line is there, and the card holds nothing else but its
    // frame and its UID; 3.0 says that a picture or sound is a URI.
    for (const VCardVersion version : {VCardVersion::V4, VCardVersion::V3}) {
        QStringList written = unfoldedLines(writeVCards({&r, 1}, version));
        // FN must be the third line, right after BEGIN and VERSION. The size is tested first so
        // that a short result fails the comparison instead of reading past the list.
        QCOMPARE(written.size() > 2 ? written[2].left(4) : QString(), QStringLiteral("FN:") + r.Name().left(1));
        QCOMPARE(written.filter(QRegularExpression("^UID:urn:uuid:[0-9a-f-]{36}$")).size(), 1);
        // The UID depends on the contact's fields, so it differs from row to row; its form and its
        // count were checked just above, and it would only disturb the comparison below.
        written.removeIf([](const QString &l) { return l.startsWith(u"UID:"); });
        QStringList expected = QStringList{"BEGIN:VCARD", version == VCardVersion::V4 ? "VERSION:4.0" : "VERSION:3.0"};
        // A card without a name still gets an empty FN line.
        if (Field(field) != Field::Name)
            expected << "FN:";
        // PHOTO and SOUND are both five letters long, so position 5 lies just before the colon:
        // PHOTO:file:... becomes PHOTO;VALUE=uri:file:... in the 3.0 card.
        for (const QString &l : lines)
            expected << (version == VCardVersion::V3 && (l.startsWith(u"PHOTO:") || l.startsWith(u"SOUND:"))
                             ? QString(l).insert(5, QStringLiteral(";VALUE=uri"))
                             : l);
        expected << "END:VCARD";
        QCOMPARE(written, expected);
    }

    // In: the same lines give the same field (with the FN every card of
    // ours has: a card without one is named from its e-mail).
    const ImportResult read = readVCards(card(Field(field) == Field::Name ? lines : QStringList{"FN:"} + lines));
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.contacts.size(), std::size_t(1));
    // The whole record is compared, so a value that spilled into a second field fails here too.
    QCOMPARE(read.contacts[0], r);
    QVERIFY(read.notKept.isEmpty());
}

void tst_interchange::roundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QList<ContactRecord>>("contacts");

    QList<ContactRecord> awkward;
    // Characters of one to three bytes that the address file holds too.
    const QString chars = QStringLiteral("aé€‰\r\n»¶;,\\\"");
    QString remarks;
    // The twelve characters repeat 33 times with four left over, which gives a text long enough to
    // be folded at many places. Among them are » and ¶, whose bytes BB and B6 open a record and
    // end the data in an address file but are plain text inside a field.
    for (int i = 0; i < 400; ++i)
        remarks.append(chars[i % chars.size()]);
    // Each text resembles something a format treats specially: a phone with tel:, a birth date in
    // BDAY's own form, blanks at the ends of a name, a backslash before an n, a month 13, lone CRs
    // and LFs, a picture path that begins with file:. Nothing may be trimmed, decoded or tidied on
    // the way.
    awkward << makeRecord({" Ann  Smith ", "tel:+1 555", "a@b", "1 \"Main\" St\r\nBack", "São Paulo", "SP", "01000",
                           "Brasil", "Zürich", "19600312", "Boss, Chief", remarks, "rel/pic.bmp", "C:\\snd\\a.wav",
                           "7/4/97 02:05 PM"})
            << ContactRecord()
            << makeRecord({"Only", {}, {}, {}, {}, {}, {}, {}, {}, "3/12", {}, "\\n is not a line break", "/a/b c",
                           "/", "13/1/97 02:05 PM"})
            << makeRecord({"\u00A0\u2019", {}, {}, {}, {}, {}, {}, {}, {}, "2/29/2000", {}, "\n\r\r\n", "file:x",
                           "//server/share", "12/31/99 11:59 PM"});
    // Three rows for each of the two formats. The table without contacts must read back without an
    // error, with none found.
    for (const auto &[name, format] : {std::pair{"vcf", ContactFormat::VCard}, std::pair{"csv", ContactFormat::Csv}}) {
        QTest::addRow("%s, every character", name) << int(format) << roundTripTable();
        QTest::addRow("%s, awkward texts", name) << int(format) << awkward;
        QTest::addRow("%s, no contacts", name) << int(format) << QList<ContactRecord>();
    }
}

void tst_interchange::roundTrip()
{
    QFETCH(int, format);
    QFETCH(QList<ContactRecord>, contacts);
    const std::vector<ContactRecord> table(contacts.begin(), contacts.end());
    QByteArray bytes;
    QString error;
    QVERIFY(writeContacts(ContactFormat(format), table, bytes, error));
    const ImportResult read = readContacts(ContactFormat(format), bytes);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.contacts.size(), table.size());
    // The sizes were compared just before, so the index is valid in both vectors. Comparing field
    // by field lets a failure point to the text that changed.
    for (std::size_t i = 0; i < table.size(); ++i) {
        for (Field f : AllFields)
            QCOMPARE(read.contacts[i].get(f), table[i].get(f));
    }
    QVERIFY(read.notKept.isEmpty());

    // And through the address file and back, byte for byte.
    QByteArray adr;
    // The contacts read back and the original ones are both written as address files. Equal bytes
    // mean that the detour through the other format changed nothing that such a file records.
    QVERIFY(writeContacts(ContactFormat::AddressFile, read.contacts, adr, error));
    QByteArray direct;
    QVERIFY(writeContacts(ContactFormat::AddressFile, table, direct, error));
    QCOMPARE(adr, direct);

    // A vCard as 4.0 gives the same back, and the same UID a contact.
    if (ContactFormat(format) == ContactFormat::VCard) {
        const QByteArray four = writeVCards(table, VCardVersion::V4);
        const ImportResult readFour = readVCards(four);
        QVERIFY2(readFour.ok(), qPrintable(readFour.error));
        QVERIFY(readFour.notKept.isEmpty());
        QByteArray adrFour;
        QVERIFY(writeContacts(ContactFormat::AddressFile, readFour.contacts, adrFour, error));
        QCOMPARE(adrFour, direct);
        const auto uids = [](const QByteArray &vcf) {
            QList<QByteArray> out;
            // A UID line has 4 + 9 + 36 = 49 characters, below the fold limit of 75, so it is
            // always whole on one line. The CR left at its end by the split is there on both sides
            // of the comparison.
            for (const QByteArray &line : vcf.split('\n')) {
                if (line.startsWith("UID:"))
                    out << line;
            }
            return out;
        };
        QCOMPARE(uids(four), uids(bytes));
        // Two empty lists would be equal as well, so the count shows that each contact has a UID.
        QCOMPARE(uids(four).size(), qsizetype(table.size()));
    }
}

void tst_interchange::uidFollowsTheContact()
{
    // The same for the same fields, in every export; another for any change,
    // text moved from one field to the next included.
    const ContactRecord a = makeRecord({"Ann Smith", "555"});
    const QString uid = contactUid(a);
    // The 5 opening the third group is the UUID version for name-based SHA-1, and the 8, 9, a or b
    // opening the fourth is the standard variant.
    QVERIFY(QRegularExpression("^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                .match(uid)
                .hasMatch());
    QCOMPARE(contactUid(makeRecord({"Ann Smith", "555"})), uid);
    QVERIFY(contactUid(makeRecord({"Ann Smith", "556"})) != uid);
    // Joined without a boundary, both records would read "Ann Smith555". The UID must therefore
    // also depend on where one field ends and the next begins.
    QVERIFY(contactUid(makeRecord({"Ann Smith5", "55"})) != uid);
    // The writer must use this same function's result as it is, on a line of its own.
    QVERIFY(writeVCards({&a, 1}).contains("\r\nUID:" + uid.toLatin1() + "\r\n"));
}

void tst_interchange::byteOrderMarkOpeningAFieldIsKept()
{
    // U+FEFF opening a field: its UTF-8 is what a plain decoder takes for a
    // byte-order mark and drops.
    const std::vector<ContactRecord> table{makeRecord({"\uFEFFAnn", "\uFEFF", "\uFEFF\uFEFFx", {}, {}, {}, {}, {}, {}, {},
                                                       "\uFEFF", "\uFEFF\r\n\uFEFF", {}, {}, {}})};
    // Both formats have to keep the marks, the doubled one and the one after a line break
    // included. In the CSV the first mark stands in a field of the second line, not at the start
    // of the file, where a mark would belong to the encoding.
    for (ContactFormat format : {ContactFormat::VCard, ContactFormat::Csv}) {
        QByteArray bytes;
        QString error;
        QVERIFY(writeContacts(format, table, bytes, error));
        const ImportResult read = readContacts(format, bytes);
        QVERIFY2(read.ok(), qPrintable(read.error));
        QCOMPARE(read.contacts.size(), std::size_t(1));
        for (Field f : AllFields)
            QCOMPARE(read.contacts[0].get(f), table[0].get(f));
    }
}

void tst_interchange::foldsAt75OctetsAndNeverInsideACharacter()
{
    // Characters of one to four bytes, in a run that puts each width across
    // every fold position.
    QString name;
    // The literal has five UTF-16 units, as its last character is a surrogate pair, and taking
    // them in order keeps the pair together. 300 units make 60 runs of 1 + 2 + 3 + 4 = 10 bytes,
    // 600 bytes in all.
    for (int i = 0; i < 300; ++i)
        name.append(QStringView(u"aé€\U0001D11E")[i % 5]);
    const ContactRecord r = makeRecord({name});
    const QByteArray bytes = writeVCards({&r, 1});
    const QList<QByteArray> lines = bytes.split('\n');
    int continuations = 0;
    for (const QByteArray &line : lines) {
        // The split leaves an empty item after the last line end.
        if (line.isEmpty())
            continue;
        QVERIFY(line.endsWith('\r'));
        // The limit of 75 octets leaves out the line end but counts the blank that opens a
        // continuation.
        const QByteArray content = line.chopped(1);
        QVERIFY2(content.size() <= 75, content.constData());
        // Each line must be valid UTF-8 by itself, which it is not if a fold separates the bytes
        // of a character.
        QVERIFY2(content.isValidUtf8(), content.constData());
        continuations += content.startsWith(' ');
    }
    // The name stands in both FN and N, and 600 bytes need at least eight continuations in each. A
    // writer that did not fold would pass the loop's UTF-8 check, so the count shows that folding
    // took place.
    QVERIFY(continuations > 10);
    QCOMPARE(readVCards(bytes).contacts.at(0).Name(), name);

    // A writer that folded inside a character: the bytes are joined before
    // they are decoded, LF-only line ends and a tab as the fold's blank too.
    const QByteArray split = "BEGIN:VCARD\nVERSION:4.0\nFN:J\xC3\r\n \xBCrgen M\xC3\n\t\xBC"
                             "ller\r\nNOTE:\xE2\x82\r\n \xAC\r\nEND:VCARD\n";
    const ImportResult read = readVCards(split);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.contacts.at(0).Name(), QStringLiteral("Jürgen Müller"));
    QCOMPARE(read.contacts.at(0).Remarks(), QStringLiteral("€"));

    // CR CR LF, as a program that made each LF a CR LF again writes, inside
    // a quoted-printable soft break too.
    const ImportResult doubled = readVCards("BEGIN:VCARD\r\r\nVERSION:2.1\r\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:"
                                            "M=C3=BCller;J=\r\r\n=C3=BCrgen\r\r\nTEL;CELL:1\r\r\nEND:VCARD\r\r\n");
    QVERIFY2(doubled.ok(), qPrintable(doubled.error));
    QCOMPARE(doubled.contacts.at(0).Name(), QStringLiteral("Jürgen Müller"));
    QCOMPARE(doubled.contacts.at(0).Phone(), QStringLiteral("1"));

    // Old Macintosh line ends, CR alone.
    const ImportResult mac = readVCards("BEGIN:VCARD\rVERSION:3.0\rFN:Ann\r  Lee\rNOTE:x\rEND:VCARD\r");
    QVERIFY2(mac.ok(), qPrintable(mac.error));
    // Two blanks follow the CR: the first belongs to the fold and disappears, the second is text
    // and separates the words.
    QCOMPARE(mac.contacts.at(0).Name(), QStringLiteral("Ann Lee"));
    QCOMPARE(mac.contacts.at(0).Remarks(), QStringLiteral("x"));
}

void tst_interchange::crCrLfReadsAsCrLf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("throughout, a soft break too")
        << QByteArray("BEGIN:VCARD\r\r\nVERSION:2.1\r\r\nFN;ENCODING=QUOTED-PRINTABLE:J=\r\r\n=C3=BCrgen\r\r\n"
                      "TEL:1\r\r\nEND:VCARD\r\r\n");
    QTest::newRow("among CR LF") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\r\nFN:Ann\r\nNOTE:a\r\r\n b\r\nEND:VCARD\r\n");
    // Replacing CR CR LF once turns CR CR CR LF into CR CR LF, so the text compared against still
    // has a doubled CR of its own. Both must be read as the same line end.
    QTest::newRow("three CRs") << QByteArray("BEGIN:VCARD\r\r\r\nVERSION:3.0\r\nFN:Ann\r\r\r\nEND:VCARD\r\n");
    QTest::newRow("CR CR at the end") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEND:VCARD\r\r");
    // Here a lone CR is a line end in its own right, yet the CR CR LF in the middle must still
    // count as one end and not as two.
    QTest::newRow("among lone CRs") << QByteArray("BEGIN:VCARD\rVERSION:3.0\rFN:Ann\r\r\nNOTE:x\rEND:VCARD\r");
    QTest::newRow("three CRs among lone CRs") << QByteArray("BEGIN:VCARD\rVERSION:3.0\rFN:Ann\r\r\r\nEND:VCARD\r");
    QTest::newRow("lone CRs after a first CR CR LF")
        << QByteArray("BEGIN:VCARD\r\r\nVERSION:3.0\rFN:Ann\rEND:VCARD\r");
    QTest::newRow("soft break among lone CRs")
        << QByteArray("BEGIN:VCARD\rVERSION:2.1\rFN;ENCODING=QUOTED-PRINTABLE:J=\r\r\n=C3=BCrgen\rEND:VCARD\r");
    // "broken" has no colon and is the third line. Line ends counted twice would give another
    // number, and the messages would differ.
    QTest::newRow("error line after them") << QByteArray("BEGIN:VCARD\r\r\nFN:Ann\r\r\nbroken\r\r\nEND:VCARD\r\r\n");
}

// The reader takes CR CR LF as one line end where it finds it; the same
// bytes with each CR CR LF made CR LF first must read alike, errors too.
void tst_interchange::crCrLfReadsAsCrLf()
{
    QFETCH(QByteArray, bytes);
    QByteArray single = bytes;
    single.replace("\r\r\n", "\r\n");
    const ImportResult read = readVCards(bytes);
    const ImportResult expected = readVCards(single);
    // The message holds the line number, so this comparison also checks that lines are counted
    // alike.
    QCOMPARE(read.error, expected.error);
    QCOMPARE(read.contacts.size(), expected.contacts.size());
    for (std::size_t i = 0; i < read.contacts.size(); ++i)
        QCOMPARE(read.contacts[i].packed(), expected.contacts[i].packed());
    QCOMPARE(read.notKept, expected.notKept);
}

void tst_interchange::phoneSample()
{
    // As a phone exports its book: 3.0 and 2.1 cards, grouped properties,
    // quoted-printable with soft line breaks, CHARSET parameters, folded
    // lines, an embedded photo, several numbers, properties we do not keep.
    const QByteArray sample =
        "BEGIN:VCARD\r\n"
        "VERSION:3.0\r\n"
        "PRODID:-//Phone//Contacts 7.1//EN\r\n"
        "N;CHARSET=UTF-8:M\xC3\xBCller;J\xC3\xBCrgen;;;\r\n"
        "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller\r\n"
        "TEL;TYPE=CELL:+49 170 1234567\r\n"
        "TEL;TYPE=HOME,pref:+49 30 123456\r\n"
        "item1.EMAIL;TYPE=INTERNET:juergen@example.de\r\n"
        "item1.X-ABLabel:_$!<Other>!$_\r\n"
        "ADR;TYPE=HOME;CHARSET=ISO-8859-1:;;Hauptstra\xDF" "e 5;K\xF6ln;NRW;50667;Deutschland\r\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Erste Zeile=0D=0AZweite Zeile mit =C3=A4 und ein=\r\n"
        "e sehr lange dritte=0A=\r\n"
        "Zeile\r\n"
        "BDAY:1971-08-21\r\n"
        "TITLE:Ingenieur\r\n"
        "ORG:Acme GmbH;Entwicklung\r\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkI\r\n"
        " CQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQ\r\n"
        "REV:2024-03-01T09:30:00Z\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "N;ENCODING=QUOTED-PRINTABLE:Ngu=E1=BB=85n;Th=E1=BB=8B;;;\r\n"
        "TEL;CELL;PREF:0912 345 678\r\n"
        "NOTE;QUOTED-PRINTABLE:Caf=E9 =\r\n"
        "au lait\r\n"
        "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Bea;1;;;;;;;;;;;;;\r\n"
        "END:VCARD\r\n";
    const ImportResult read = readVCards(sample);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.contacts.size(), std::size_t(2));

    const ContactRecord &j = read.contacts[0];
    QCOMPARE(j.Name(), QStringLiteral("Jürgen Müller"));
    // The mobile number comes first in the card, but the pref on the home number outweighs the
    // order. The mobile one moves to the remarks.
    QCOMPARE(j.Phone(), QStringLiteral("+49 30 123456")); // the preferred number
    QCOMPARE(j.Email(), QStringLiteral("juergen@example.de"));
    // This line is marked ISO-8859-1, so its single byte DF becomes ß, although other lines of the
    // same card are UTF-8.
    QCOMPARE(j.Address(), QStringLiteral("Hauptstraße 5"));
    QCOMPARE(j.City(), QStringLiteral("Köln"));
    QCOMPARE(j.State(), QStringLiteral("NRW"));
    QCOMPARE(j.Zip(), QStringLiteral("50667"));
    QCOMPARE(j.Country(), QStringLiteral("Deutschland"));
    // The numbers and the organisation no field holds follow the note.
    QCOMPARE(j.Remarks(), QStringLiteral("Erste Zeile\r\nZweite Zeile mit ä und eine sehr lange dritte\r\nZeile\r\n"
                                         "Phone (cell): +49 170 1234567\r\nOrganization: Acme GmbH, Entwicklung"));
    // The year moves to the end and the leading zero of the month is dropped: 1971-08-21 gives
    // 8/21/1971.
    QCOMPARE(j.BirthDate(), QStringLiteral("8/21/1971"));
    QCOMPARE(j.Occupation(), QStringLiteral("Ingenieur"));
    // An embedded photo has no path. Its bytes come back in read.pictures, and the field stays
    // empty.
    QCOMPARE(j.PicturePath(), QString());
    QCOMPARE(j.LastModified(), QStringLiteral("3/1/24 09:30 AM")); // TZ=UTC in the tests

    // The 2.1 card: no FN, so the name comes from N; its unmarked text is
    // not UTF-8, so it is the desktop's code page.
    const ContactRecord &t = read.contacts[1];
    // N gives the family name first; the contact's name puts the given name before it.
    QCOMPARE(t.Name(), QStringLiteral("Thị Nguễn"));
    QCOMPARE(t.Phone(), QStringLiteral("0912 345 678"));
    // The byte E9 alone is not valid UTF-8 and is read as é. The blank before the soft break's
    // equals sign is part of the text and keeps the two words apart.
    QCOMPARE(t.Remarks(), QStringLiteral("Café au lait"));
    QCOMPARE(read.namedFromN, 1);
    QCOMPARE(read.unnamed, 0);

    // Names are counted in upper case and without their group, so item1.X-ABLabel is listed as
    // X-ABLABEL. The properties moved to the remarks are not listed, and neither is PRODID.
    const QMap<QString, int> notKept{{"X-ABLABEL", 1}, {"X-ANDROID-CUSTOM", 1}};
    QCOMPARE(read.notKept, notKept);
    // The embedded photo, for the caller to keep as a file.
    QCOMPARE(read.pictures.size(), 1u);
    // The picture refers to its contact by position in read.contacts, so the two lists have to be
    // kept in step.
    QCOMPARE(read.pictures[0].contact, 0);
    QCOMPARE(read.pictures[0].extension, QStringLiteral("jpg"));
    QVERIFY(!read.pictures[0].bytes.isEmpty());
}

void tst_interchange::piecesReadAsWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray ann = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL:1\r\nEND:VCARD\r\n";
    const QByteArray photo = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Pia\r\nPHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=\r\n"
                             "END:VCARD\r\n";
    // The inner END:VCARD closes only the agent's card. Boss is still open after it, so a cut
    // between pieces must not fall there.
    const QByteArray agent = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Boss\r\nAGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\n"
                             "FN:Agent\r\nEND:VCARD\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nFN:Next\r\nEND:VCARD\r\n";
    // Six plain cards and one more, four times over, make 28 contacts, just below the limit of 30
    // that the test reads with.
    QTest::newRow("plain cards, with what is not kept")
        << (ann.repeated(6) + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Org\r\nORG:Acme\r\nX-A:1\r\nEND:VCARD\r\n").repeated(4);
    QTest::newRow("embedded AGENT cards") << (ann + agent).repeated(6);
    // A card's end and the next card's BEGIN as the value of a folded line.
    QTest::newRow("folded lines at the cut")
        << (ann + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Fold\r\nNOTE:a\r\n END:VCARD\r\n BEGIN:VCARD\r\n b\r\nEND:VCARD\r\n")
               .repeated(6);
    // The END:VCARD after x= stands at the start of a line but continues the NOTE, since a soft
    // break comes before it. Whoever looks for a card's end must look at the line before as well.
    QTest::newRow("soft breaks over the cut")
        << (ann + "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:J=\r\n=C3=BCrgen\r\n"
                  "NOTE;ENCODING=QUOTED-PRINTABLE:x=\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:y\r\nEND:VCARD\r\n")
               .repeated(5);
    // Line ends change from card to card, a lone CR stands inside a NOTE, and the last card's
    // BEGIN and END are in lower case. A search for places to cut has to know them all.
    QTest::newRow("mixed line ends")
        << QByteArray("BEGIN:VCARD\nFN:Lf\nEND:VCARD\nBEGIN:VCARD\r\r\nFN:CrCrLf\r\r\nEND:VCARD\r\r\n"
                      "BEGIN:VCARD\r\nFN:CrLf\r\nNOTE:a\rb\r\nEND:VCARD\r\nbegin:vcard\nfn:lower\nend:vcard\n")
               .repeated(6);
    // The pictures belong to contacts 1, 4, 7 and so on. A piece that counts its own contacts from
    // 0 must have the contacts of earlier pieces added to its picture numbers.
    QTest::newRow("pictures in several pieces") << (ann + photo + ann).repeated(8);
    QByteArray broken = ann.repeated(20);
    broken.insert(ann.size() * 7, "BEGIN:VCARD\r\nFN:Bad\r\nno colon here\r\nEND:VCARD\r\n");
    broken += "BEGIN:VCARD\r\nFN:Later\r\nalso broken\r\nEND:VCARD\r\n" + ann.repeated(10);
    QTest::newRow("an error in the third piece and a later one") << broken;
    QTest::newRow("a card without its END in a middle piece")
        << ann.repeated(10) + "BEGIN:VCARD\r\nFN:Open\r\n" + ann.repeated(10);
    // 40 contacts exceed the limit of 30 only when the pieces are added up, so the limit has to be
    // checked across them and reported at the line where a whole read would report it.
    QTest::newRow("more contacts than a book holds") << ann.repeated(40);
    QTest::newRow("a UTF-8 byte-order mark") << "\xEF\xBB\xBF" + ann.repeated(12);
}

// Read in many small pieces (as a large file is on a machine with cores),
// a text gives what one whole read gives: contacts in order, the pictures'
// contacts, the counts, and the first error with its line.
void tst_interchange::piecesReadAsWhole()
{
    QFETCH(QByteArray, bytes);
    const qsizetype limit = 30;
    const ImportResult whole = readVCards(bytes, limit);
    setVCardPieces(0, 7);
    bool elsewhere = false;
    const auto self = std::this_thread::get_id();
    // Reports must arrive on the thread that called readVCards, whichever threads do the reading,
    // so that a caller's function needs no locking. The lambda only notes a breach; the check
    // follows after the read.
    const ImportResult pieces = readVCards(bytes, limit, [&](qint64, qint64) {
        elsewhere = elsewhere || std::this_thread::get_id() != self;
        return true;
    });
    // Told to stop, every piece stops and nothing half-read comes back.
    const ImportResult stopped = readVCards(bytes, limit, [](qint64, qint64) { return false; });
    // Put back before the first check: a failed QVERIFY or QCOMPARE returns from the function at
    // once, and the setting would then remain for the tests after it.
    setVCardPieces(0, 0);
    QVERIFY(!elsewhere);
    QCOMPARE(stopped.error, stoppedOnRequest());
    QVERIFY(stopped.contacts.empty());
    QCOMPARE(pieces.error, whole.error);
    QCOMPARE(pieces.contacts.size(), whole.contacts.size());
    // The sizes are known to be equal by now, so the index holds for both results.
    for (std::size_t i = 0; i < whole.contacts.size(); ++i)
        QCOMPARE(pieces.contacts[i].packed(), whole.contacts[i].packed());
    QCOMPARE(pieces.notKept, whole.notKept);
    QCOMPARE(pieces.namedFromN, whole.namedFromN);
    QCOMPARE(pieces.unnamed, whole.unnamed);
    QCOMPARE(pieces.pictures.size(), whole.pictures.size());
    for (std::size_t i = 0; i < whole.pictures.size(); ++i) {
        QCOMPARE(pieces.pictures[i].contact, whole.pictures[i].contact);
        QCOMPARE(pieces.pictures[i].bytes, whole.pictures[i].bytes);
        QCOMPARE(pieces.pictures[i].extension, whole.pictures[i].extension);
    }
}

void tst_interchange::foreignForms_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("notKept"); // "NAME count" or empty

    const auto row = [](const char *name, const QStringList &lines, Field f, const QString &expected,
                        const QString &notKept = {}) {
        QTest::newRow(name) << lines << int(f) << expected << notKept;
    };
    row("tel URI", {"TEL;VALUE=uri:tel:+1-555-0100"}, Field::Phone, "+1-555-0100");
    row("tel URI with escapes", {"TEL:tel:%2B1%20555"}, Field::Phone, "+1 555");
    // Under PREF a lower number is preferred: 1 beats 2, and both beat a number with no PREF, even
    // one that comes first.
    row("preferred number", {"TEL:111", "TEL;PREF=1:222", "TEL;PREF=2:333"}, Field::Phone, "222");
    // The numbers not chosen follow the note in the order of the card, each with its type. The
    // preferred 222 is in Phone and is not repeated, and the tel: of the last one is dropped.
    row("the other numbers in Remarks", {"NOTE:x", "TEL;TYPE=work:111", "TEL;TYPE=cell,pref:222", "TEL;TYPE=home:tel:333"},
        Field::Remarks, "x\r\nPhone (work): 111\r\nPhone (home): 333");
    row("a line the note holds is not added again", {"NOTE:x\\nPhone (work): 111", "TEL:222", "TEL;TYPE=work:111"},
        Field::Remarks, "x\r\nPhone (work): 111");
    // vCard 2.1 writes its types as bare parameters. With no preference given the first number
    // becomes Phone, which leaves only the second for the remarks.
    row("2.1 kinds", {"TEL;WORK;VOICE:111", "TEL;HOME:222"}, Field::Remarks, "Phone (home): 222");
    row("first of equals", {"EMAIL:a@x", "EMAIL:b@x"}, Field::Email, "a@x");
    row("the other e-mail in Remarks", {"EMAIL:a@x", "EMAIL;TYPE=INTERNET,WORK:b@x"}, Field::Remarks,
        "Email (work): b@x");
    // The second address has no state. Its empty component is passed over, so no double comma
    // appears between Leeds and the postcode.
    row("the other address in Remarks",
        {"ADR;TYPE=home:;;1 Main St;Springfield;IL;62701;USA", "ADR;TYPE=work:;;9 Mill Rd;Leeds;;LS1 4AP;UK"},
        Field::Remarks, "Address (work): 9 Mill Rd, Leeds, LS1 4AP, UK");
    // The note comes last in this card but first in the field, so the added lines follow it
    // whatever the order of the properties.
    row("what no field holds in Remarks",
        {"URL:https://a.example", "ORG:Acme;Sales", "NICKNAME:Annie", "IMPP:xmpp:ann@a.example", "NOTE:first"},
        Field::Remarks,
        "first\r\nWeb: https://a.example\r\nOrganization: Acme, Sales\r\nNickname: Annie\r\nChat: xmpp:ann@a.example");
    // With neither FN nor N the e-mail address names the contact, ahead of the organisation; the
    // next row has only the organisation left to use.
    row("named from the e-mail", {"EMAIL:ann@a.example", "ORG:Acme"}, Field::Name, "ann@a.example");
    row("named from the organisation", {"ORG:Acme\\, Inc.;Sales"}, Field::Name, "Acme, Inc., Sales");
    // What stands between the inner BEGIN and END belongs to another person, so neither its name
    // nor its phone is used. The outer card goes on after it and supplies the number 1.
    row("an agent's card is passed over",
        {"FN:Ann", "AGENT:", "BEGIN:VCARD", "VERSION:2.1", "N:Friday;Fred", "TEL:9", "END:VCARD", "TEL:1"}, Field::Phone,
        "1", "AGENT 1");
    row("the UID is the card's own", {"UID:urn:uuid:0", "FN:Ann"}, Field::Name, "Ann");
    row("extended date", {"BDAY:1960-03-12"}, Field::BirthDate, "3/12/1960");
    // Only the date is used. The time and its zone are dropped without moving the day.
    row("date and time", {"BDAY:1953-10-15T23:10:00Z"}, Field::BirthDate, "10/15/1953");
    row("day without a year", {"BDAY:--0415"}, Field::BirthDate, "4/15");
    row("year only", {"BDAY:1996"}, Field::BirthDate, "1996");
    row("revision in UTC", {"REV:19951031T222710Z"}, Field::LastModified, "10/31/95 10:27 PM");
    // 10:20:30 at one hour ahead of UTC is 09:20:30 UTC, and the stamp has no seconds. The result
    // is in local time, which is UTC in the tests.
    row("revision with an offset", {"REV:2024-01-15T10:20:30+01:00"}, Field::LastModified, "1/15/24 09:20 AM");
    row("revision as a date", {"REV:20240115"}, Field::LastModified, "1/15/24 12:00 AM");
    row("revision not a time", {"REV:yesterday"}, Field::LastModified, "yesterday");
    // REV can only approximate a stamp of another form, so the property that holds the exact text
    // wins, and the REV passed over is counted.
    row("our own text beats REV", {"REV:20240115T000000", "X-OSKELO-LAST-MODIFIED:soon"}, Field::LastModified, "soon",
        "REV 1");
    row("post box and extended address", {"ADR;TYPE=home:PO Box 7;Apt 4;1 Main St;Springfield;IL;62701;USA"},
        Field::Address, "PO Box 7, Apt 4, 1 Main St");
    row("short address", {"ADR:;;1 Main St;Springfield"}, Field::City, "Springfield");
    row("escaped semicolon in an address", {"ADR:;;1 Main St\\; rear;Springfield;;;"}, Field::Address,
        "1 Main St; rear");
    row("address components past the seventh", {"ADR:;;1 Main St;Springfield;IL;62701;USA;Earth"}, Field::Country,
        "USA");
    // Long values are split 16 bytes at a time: an escape across that step,
    // the seventh component closed inside it, a backslash that ends it.
    row("an escape across the split's step", {"ADR:;;1234567890123\\;rear;Springfield;IL;62701;USA"}, Field::Address,
        "1234567890123;rear");
    row("the component after such an escape", {"ADR:;;1234567890123\\;rear;Springfield;IL;62701;USA"}, Field::City,
        "Springfield");
    row("seven long components and more", {"ADR:;;1 Main Street;Springfield Heights;Illinois;62701-1234;United States;Earth"},
        Field::Country, "United States");
    row("a backslash ending a long value", {"ADR:;;1 Main Street;Springfield Heights\\"}, Field::City, "");
    // N lists family, given, additional, prefix and suffix; the name is put together as prefix,
    // given, additional, family, suffix.
    row("name from all of N", {"N:Smith;Ann;Marie;Dr.;Jr."}, Field::Name, "Dr. Ann Marie Smith Jr.");
    row("FN beats N", {"N:Smith;Ann;;;", "FN:Annie"}, Field::Name, "Annie");
    row("title as occupation", {"TITLE:Manager"}, Field::Occupation, "Manager");
    row("role beats title", {"TITLE:Manager", "ROLE:Engineer"}, Field::Occupation, "Engineer");
    row("the title in Remarks", {"TITLE:Manager", "ROLE:Engineer"}, Field::Remarks, "Title: Manager");
    row("embedded picture", {"PHOTO:data:image/png;base64,iVBORw0KGgo="}, Field::PicturePath, "");
    // One embedded picture is kept for a contact. The second is only counted, under PHOTO.
    row("a second embedded picture", {"PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo=", "PHOTO;ENCODING=b:AAAA"},
        Field::PicturePath, "", "PHOTO 1");
    // PicturePath is for files, so a web address goes to the remarks with a label of its own.
    row("web picture", {"PHOTO;VALUE=uri:http://example.com/a.png"}, Field::Remarks, "Photo: http://example.com/a.png");
    row("picture on localhost", {"PHOTO:file://localhost/home/a.bmp"}, Field::PicturePath, "/home/a.bmp");
    // localhost in the row above means this computer and leaves a plain path. A path on another
    // host is not shortened to /a.bmp, which would name a different file, so the property is
    // counted as not kept.
    row("picture on another host", {"PHOTO:file://server/a.bmp"}, Field::PicturePath, "", "PHOTO 1");
    // The group has 17 characters and dots of its own, so the property name starts after the last
    // dot before the colon, beyond the first 16 bytes of the line.
    row("a group longer than 16 bytes", {"a.very.long.group.NOTE:x"}, Field::Remarks, "x");
    row("dots in a value are no group", {"NOTE:x.y.z and more text"}, Field::Remarks, "x.y.z and more text");
    row("group and label", {"item1.EMAIL;type=INTERNET:a@b.c", "item1.X-ABLabel:Other"}, Field::Email, "a@b.c",
        "X-ABLABEL 1");
    row("escapes", {"NOTE:a\\nb\\,c\\;d\\\\e\\:f\\N"}, Field::Remarks, "a\r\nb,c;d\\e:f\r\n");
    // A backslash before a quote is an escape and goes. The one in C:\Pics stands before a P,
    // which forms no escape, and stays.
    row("escaped quotes", {"NOTE:say \\\"hi\\\" \\'x\\' C:\\Pics"}, Field::Remarks, "say \"hi\" 'x' C:\\Pics");
    row("lower-case names", {"fn:Ann", "note;charset=utf-8:x"}, Field::Remarks, "x");
    // Names that share a first letter are told apart by the rest, in any case.
    row("names of one letter apart", {"Tel:1", "tItLe:Boss", "n:Smith;Ann", "nOtE:x"}, Field::Occupation, "Boss");
    row("a name one letter off is no property of ours", {"NOT:x", "NOTES:y", "T:z", "NOTE:w"}, Field::Remarks, "w",
        "NOT 1,NOTES 1,T 1");
    row("our own long name in lower case", {"x-oskelo-last-modified:soon"}, Field::LastModified, "soon");
    // notKept is a map sorted by key, and '-' sorts before '1', which fixes the order of the
    // expected text.
    row("names that start with no letter", {"-NOTE:x", "1NOTE:y", "NOTE:z"}, Field::Remarks, "z", "-NOTE 1,1NOTE 1");
    row("unmarked code page text", {"FN:Müller"}, Field::Name, "Müller");
    row("latin-1 charset", {"FN;CHARSET=ISO-8859-1:Müller"}, Field::Name, "Müller");
}

void tst_interchange::foreignForms()
{
    QFETCH(QStringList, lines);
    QFETCH(int, field);
    QFETCH(QString, expected);
    QFETCH(QString, notKept);
    // Lines are Latin-1 here so that a row can hold bytes that are not UTF-8.
    QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    // A line with ü is sent as Latin-1, where its byte FC cannot be UTF-8. The reader then has to
    // go by the CHARSET, or by the code page if there is none. Other lines go out as UTF-8.
    for (const QString &l : lines)
        bytes += (l.contains(QChar(0xFC)) ? l.toLatin1() : l.toUtf8()) + "\r\n";
    bytes += "END:VCARD\r\n";
    const ImportResult read = readVCards(bytes);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.contacts.size(), std::size_t(1));
    QCOMPARE(read.contacts[0].get(Field(field)), expected);
    QStringList counted;
    for (auto it = read.notKept.cbegin(); it != read.notKept.cend(); ++it)
        counted << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    // An empty expected text means that nothing may be left out, so a row without a fourth value
    // also checks that.
    QCOMPARE(counted.join(u','), notKept);
}

// The contacts of one read share the blocks their texts are made in: a
// change to one leaves the others as they were read, and a card larger than
// a block is read whole.
void tst_interchange::cardsReadKeepTheirOwnText()
{
    // 70000 letters and a two-byte é at the very end, so a note cut short or decoded wrongly at
    // its end does not compare equal.
    const QString longNote = QString(70000, u'x') + u'\u00E9';
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person %1\r\nTEL:%1\r\nEND:VCARD\r\n").arg(i).toUtf8();
    bytes += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Long\r\nNOTE:" + longNote.toUtf8() + "\r\nEND:VCARD\r\n";
    bytes += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Last\r\nEND:VCARD\r\n";
    ImportResult read = readVCards(bytes);
    QVERIFY2(read.ok(), qPrintable(read.error));
    // Persons 0 to 299, then the long note at index 300 and Last at 301; the indexes below rely on
    // this order.
    QCOMPARE(read.contacts.size(), std::size_t(302));
    // The new name is longer than the old, so it does not fit in the old one's place. If it were
    // written there all the same, the neighbour's text checked below would change.
    read.contacts[0].setName(u"Someone with a much longer name than before");
    read.contacts[0].setPhone(u"");
    QCOMPARE(read.contacts[1].Name(), QStringLiteral("Person 1"));
    QCOMPARE(read.contacts[1].Phone(), QStringLiteral("1"));
    QCOMPARE(read.contacts[299].Name(), QStringLiteral("Person 299"));
    QCOMPARE(read.contacts[300].Remarks(), longNote);
    QCOMPARE(read.contacts[301].Name(), QStringLiteral("Last"));
    QCOMPARE(read.contacts[0].Name(), QStringLiteral("Someone with a much longer name than before"));
    QCOMPARE(read.contacts[0].Phone(), QString());
}

void tst_interchange::badVCards_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // The file has three lines, so the error is given at the last one and also names the line
    // where the open contact began.
    QTest::newRow("no END") << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\n")
                            << "line 3: the contact begun on line 1 has no END:VCARD";
    QTest::newRow("BEGIN again before END") << QByteArray("BEGIN:VCARD\nFN:A\nBEGIN:VCARD\nFN:B\nEND:VCARD\n")
                                            << "line 3: BEGIN:VCARD inside the contact begun on line 1, which has no END:VCARD";
    // The length 18 is given because the bytes contain zeros, and a QByteArray made from the
    // pointer alone would end at the first one.
    QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xd8", 18)
                                    << "line 1: not a vCard (BEGIN:VCARD expected)";
    QTest::newRow("text after the last END") << QByteArray("BEGIN:VCARD\nFN:A\nEND:VCARD\nFN:B\n")
                                             << "line 4: not a vCard (BEGIN:VCARD expected)";
    QTest::newRow("line without a colon") << QByteArray("BEGIN:VCARD\nVERSION:4.0\nFN Ann\nEND:VCARD\n")
                                          << "line 3: not a vCard line (no colon after the property name)";
    QTest::newRow("unknown version") << QByteArray("BEGIN:VCARD\r\nVERSION:5.0\r\nEND:VCARD\r\n")
                                     << "line 2: vCard version \"5.0\" is not one this program reads (2.1, 3.0, 4.0)";
    // A quoted value stays on the one line of the message, and short.
    QTest::newRow("version holding a CR") << QByteArray("BEGIN:VCARD\r\nVERSION:4\rC\r\nEND:VCARD\r\n")
                                          << QString::fromUtf8("line 2: vCard version \"4\xef\xbf\xbd" "C\" is not one this "
                                                               "program reads (2.1, 3.0, 4.0)");
    // 60 of the 100 digits are shown, and the dots mark the cut.
    QTest::newRow("long version cut") << QByteArray("BEGIN:VCARD\r\nVERSION:" + QByteArray(100, '9') + "\r\nEND:VCARD\r\n")
                                      << "line 2: vCard version \"" + QString(60, u'9')
                                             + "...\" is not one this program reads (2.1, 3.0, 4.0)";
    // Version 4.0 allows no other encoding, so this is an error here, while the same byte in a 3.0
    // card is read as code page text.
    QTest::newRow("4.0 text not UTF-8") << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:M\xFCller\r\nEND:VCARD\r\n")
                                        << "line 3: the text is not UTF-8";
    QTest::newRow("unknown character set")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=X-NONE:A\r\nEND:VCARD\r\n")
        << "line 3: unknown character set \"X-NONE\"";
    // The equals sign at the end promises another line, but the file is over.
    QTest::newRow("quoted-printable cut off")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:abc=")
        << "line 3: a quoted-printable value ends the file in mid-line";
    QTest::newRow("more contacts than a book holds")
        << QByteArray("BEGIN:VCARD\nEND:VCARD\nBEGIN:VCARD\nEND:VCARD\nBEGIN:VCARD\nEND:VCARD\n")
        << "line 5: more than 2 contacts; an address book holds at most 2";
}

void tst_interchange::badVCards()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const ImportResult read = readVCards(bytes, 2);
    QCOMPARE(read.error, error);
    // Contacts read completely before the error are not handed over either; the caller gets all of
    // them or none.
    QVERIFY(read.contacts.empty());
}

void tst_interchange::csvHeaderNamesTheFields()
{
    const ContactRecord r = makeRecord({"Ann", "555", "a@b", "1 Main", "Springfield", "IL", "62701", "USA", "Köln",
                                        "3/12/1960", "Boss", "Hi", "/p.bmp", "/s.wav", "7/4/97 02:05 PM"});
    // The column order is also the order in which makeRecord takes its values. The text is UTF-8
    // without a byte-order mark, and each row ends in CR LF, the last included.
    QCOMPARE(writeContactCsv({&r, 1}),
             QByteArray("Name,Phone,Email,Address,City,State,Zip,Country,BirthPlace,BirthDate,Occupation,Remarks,"
                        "PicturePath,SoundPath,LastModified\r\n"
                        "Ann,555,a@b,1 Main,Springfield,IL,62701,USA,K\xC3\xB6ln,3/12/1960,Boss,Hi,/p.bmp,/s.wav,"
                        "7/4/97 02:05 PM\r\n"));

    // Read back from another program: columns in its own order, named as
    // the program shows them, with a column of its own.
    const ImportResult read = readContactCsv("Email,Nickname,birth place,Last Review,NAME,St\r\n"
                                             "a@b,Annie,Köln,7/4/97 02:05 PM,Ann,IL\r\n"
                                             "c@d,,,,Bob,\r\n");
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.contacts.size(), std::size_t(2));
    // Columns are matched without regard to case or blanks, so "birth place" and "NAME" find their
    // fields. St is read as State and Last Review as LastModified, the names shown on screen.
    QCOMPARE(read.contacts[0], makeRecord({"Ann", {}, "a@b", {}, {}, "IL", {}, {}, "Köln", {}, {}, {}, {}, {},
                                           "7/4/97 02:05 PM"}));
    QCOMPARE(read.notKept, (QMap<QString, int>{{"Nickname", 1}}));
}

void tst_interchange::csvReadsAnyLineEndWithOrWithoutBom_data()
{
    QTest::addColumn<QByteArray>("bom");
    QTest::addColumn<QByteArray>("lineEnd");
    // Two openings times three line ends give six rows, all read with the same expected result.
    for (const auto &[bomName, bom] : {std::pair{"no BOM", QByteArray()}, std::pair{"BOM", QByteArray("\xEF\xBB\xBF")}}) {
        for (const auto &[endName, end] : {std::pair{"CR LF", QByteArray("\r\n")}, std::pair{"LF", QByteArray("\n")},
                                           std::pair{"CR", QByteArray("\r")}})
            QTest::addRow("%s, %s", bomName, endName) << bom << end;
    }
}

void tst_interchange::csvReadsAnyLineEndWithOrWithoutBom()
{
    QFETCH(QByteArray, bom);
    QFETCH(QByteArray, lineEnd);
    // The CR LF inside the quotes is text and stays as it is, whichever line end the file uses. Of
    // the three quotes that close the field, two stand for one quote and the last ends it. The
    // empty line after Ann's row is passed over and gives no contact.
    const QByteArray bytes = bom + "Name,Remarks" + lineEnd + "Ann,\"two\r\nlines, \"\"quoted\"\"\"" + lineEnd
                             + lineEnd + "Bob," + lineEnd;
    const ImportResult read = readContactCsv(bytes);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.contacts.size(), std::size_t(2));
    QCOMPARE(read.contacts[0].Name(), QStringLiteral("Ann"));
    QCOMPARE(read.contacts[0].Remarks(), QStringLiteral("two\r\nlines, \"quoted\""));
    QCOMPARE(read.contacts[1].Name(), QStringLiteral("Bob"));
}

void tst_interchange::badCsv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing column") << QByteArray("Name,Phone,Email\r\nAnn,555,a@b\r\nBob,555\r\n")
                                    << "line 3: 2 fields where the header row has 3";
    QTest::newRow("extra column") << QByteArray("Name,Phone\r\nAnn,555\r\n\"Bob\r\nJr\",555,x\r\n")
                                  << "line 3: 3 fields where the header row has 2";
    // The quote takes in everything up to the end of the file, so the line where it opened is the
    // useful one to report.
    QTest::newRow("unclosed quote") << QByteArray("Name,Remarks\r\nAnn,ok\r\nBob,\"never\r\nclosed\r\n")
                                    << "line 3: a quoted field opened here is never closed";
    QTest::newRow("text after the closing quote") << QByteArray("Name,Remarks\n\"Ann\"x,ok\n")
                                                  << "line 2: text after the closing quote of a field";
    QTest::newRow("no header") << QByteArray("Ann,555\r\n")
                               << "line 1: the header row names none of the fields (Name, Phone, Email, Address, City, "
                                  "State, Zip, Country, BirthPlace, BirthDate, Occupation, Remarks, PicturePath, "
                                  "SoundPath, LastModified), and is not one of the exports read by their columns "
                                  "(Google CSV, Outlook CSV (English), Thunderbird CSV)";
    QTest::newRow("empty file") << QByteArray() << "line 1: no header row naming the fields";
    QTest::newRow("a field named twice") << QByteArray("Name,Phone,name\r\n") << "line 1: the column \"name\" appears twice";
    // The line break in the column's name is shown as U+FFFD, which keeps the message on one line.
    QTest::newRow("a field named twice, once with a line break")
        << QByteArray("Name,\"Na\nme\"\r\n") << QString::fromUtf8("line 1: the column \"Na\xef\xbf\xbdme\" appears twice");
    QTest::newRow("not UTF-8") << QByteArray("Name\r\nAnn\r\nM\xFCller\r\n") << "line 3: the text is not UTF-8";
    QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xd8", 18)
                                    << "line 1: the text is not UTF-8";
    QTest::newRow("more contacts than a book holds") << QByteArray("Name\nA\nB\nC\n")
                                                     << "line 4: more than 2 contacts; an address book holds at most 2";
}

void tst_interchange::badCsv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const ImportResult read = readContactCsv(bytes, 2);
    QCOMPARE(read.error, error);
    QVERIFY(read.contacts.empty());
}

void tst_interchange::addressFileRefusesWhatItCannotHold_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // The message counts contacts from 1, so index 1 is contact 2, and it adds the name to help
    // find the contact in a long list.
    QTest::newRow("outside the code page") << int(Field::City) << "Gdańsk"
                                           << "contact 2 (\"Bob\"): the field \"City\" holds the character \"ń\" "
                                              "(U+0144), which an address file cannot hold";
    // This character does have a byte in the code page, A4, but the format uses that byte to end a
    // field. Written into one, it would shift all the fields that follow.
    QTest::newRow("the field end") << int(Field::Remarks) << "5 ¤"
                                   << "contact 2 (\"Bob\"): the field \"Remarks\" holds the character ¤, which ends a "
                                      "field in an address file";
}

void tst_interchange::addressFileRefusesWhatItCannotHold()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, error);
    std::vector<ContactRecord> contacts{makeRecord({"Ann"}), makeRecord({"Bob"})};
    // Only the second contact is changed. The first can be written, which shows that the message
    // finds the right contact and that no partial output remains.
    contacts[1].set(Field(field), text);
    // As it comes from a vCard: the check is the address file's own.
    const QByteArray vcf = writeVCards(contacts);
    const ImportResult read = readVCards(vcf);
    QVERIFY(read.ok());
    QByteArray out;
    QString message;
    QVERIFY(!writeContacts(ContactFormat::AddressFile, read.contacts, out, message));
    QCOMPARE(message, error);
    QVERIFY(out.isEmpty());
}

void tst_interchange::damagedAddressFilesNameTheByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // BB opens the record and an A4 ends each of the 15 fields, of which only the name holds text:
    // 1 + 3 + 15 = 19 bytes.
    const QByteArray record = "\xBB" "Ann" + QByteArray(15, '\xA4');
    QTest::newRow("empty") << QByteArray() << "byte 0: the file ends before its data-end byte (not an address file, "
                                              "or a damaged one)";
    // One whole record and six bytes of another make 19 + 6 = 25, the position where the data
    // stops.
    QTest::newRow("cut in a record") << record + record.first(6)
                                     << "byte 25: the file ends before its data-end byte (not an address file, or a "
                                        "damaged one)";
    // Two records take bytes 0 to 37, so the third, one too many, starts at byte 38.
    QTest::newRow("too many") << record + record + record + "\xB6"
                              << "byte 38: more than 2 contacts; an address book holds at most 2";
}

void tst_interchange::damagedAddressFilesNameTheByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const ImportResult read = readAddressContacts(bytes, 2);
    QCOMPARE(read.error, error);
    QVERIFY(read.contacts.empty());
}

void tst_interchange::readersReportAndStopWhenTold_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("bytes");
    std::vector<ContactRecord> three;
    for (const QString &n : {u"Ann"_qs, u"Bo"_qs, u"Cy"_qs})
        three.push_back(makeRecord({n, "555", n.toLower() + "@example.org"}));
    QByteArray adr;
    QString why;
    QVERIFY(writeContacts(ContactFormat::AddressFile, three, adr, why));
    QTest::newRow("vCard") << int(ContactFormat::VCard) << writeVCards(three);
    // FF FE is the byte-order mark of little-endian UTF-16, so the loop below writes the low byte
    // of each unit first. The length is given because plain letters have a zero as their high
    // byte, and the array grows from these two bytes.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : QString::fromUtf8(writeVCards(three)))
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QTest::newRow("vCard in UTF-16") << int(ContactFormat::VCard) << utf16;
    QTest::newRow("CSV") << int(ContactFormat::Csv) << writeContactCsv(three);
    // This header belongs to another program's export, which is recognised by its columns, so its
    // reports and its stopping are tested as well.
    QTest::newRow("Google CSV") << int(ContactFormat::Csv)
                                << QByteArray("Name,Given Name,E-mail 1 - Value\r\nAnn,Ann,a@x\r\nBo,Bo,b@x\r\nCy,Cy,c@x\r\n");
    QTest::newRow("address file") << int(ContactFormat::AddressFile) << adr;
}

void tst_interchange::readersReportAndStopWhenTold()
{
    QFETCH(int, format);
    QFETCH(QByteArray, bytes);
    const auto f = ContactFormat(format);
    const ImportResult whole = readContacts(f, bytes);
    QVERIFY2(whole.ok(), qPrintable(whole.error));
    QCOMPARE(whole.contacts.size(), 3u);

    // Heard: how far, never back, never past the end; the same contacts.
    std::vector<std::pair<qint64, qint64>> heard;
    const ImportResult reported = readContacts(f, bytes, MaxRecordCount, [&](qint64 done, qint64 total) {
        heard.emplace_back(done, total);
        return true;
    });
    QCOMPARE(reported.contacts, whole.contacts);
    QVERIFY(!heard.empty());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        QVERIFY(heard[i].first >= 0 && heard[i].first <= heard[i].second);
        // The total must not change during a read, or the share done could go back even while the
        // count rises.
        QCOMPARE(heard[i].second, heard[0].second);
        if (i > 0)
            QVERIFY(heard[i].first >= heard[i - 1].first);
    }

    // Told to stop at any report: nothing half-read comes back.
    for (std::size_t stopAt = 0; stopAt < heard.size(); ++stopAt) {
        std::size_t calls = 0;
        // Counts the call and then answers: the first stopAt calls say go on, the next one says
        // stop. With stopAt 0 the very first report ends the read.
        const ImportResult stopped =
            readContacts(f, bytes, MaxRecordCount, [&](qint64, qint64) { return calls++ < stopAt; });
        QCOMPARE(stopped.error, stoppedOnRequest());
        QVERIFY(stopped.contacts.empty());
        // The answer to stop has to be the last one asked for. A reader that went on reporting
        // afterwards would make this count larger.
        QCOMPARE(calls, stopAt + 1);
    }
}

QTEST_GUILESS_MAIN(tst_interchange)
#include "tst_interchange.moc"
