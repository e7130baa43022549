/*
 * Checks how planImport sorts the contacts of a read into those to add, those already held and
 * those an address file cannot keep, and how importSummary puts that plan into words. contact()
 * and readOf() build a reader's result in memory and a plain vector stands for the book, so
 * nothing is parsed and no file is touched. Further cases cover a book with too little room and a
 * check that is told to stop.
 */
#include "core/AddressFormat.h"
#include "interchange/ImportPlan.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using namespace oskelo;
using namespace oskelo::testing;

// What an import would do, decided before anything is written.
class tst_importplan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void leavesOutWhatTheBookHoldsAndWhatItCannotKeep();
    void tooManyImportsNone();
    void stopsWhenTold();
    void summary_data();
    void summary();
};

namespace {

ContactRecord contact(const QString &name, const QString &phone = {}, const QString &remarks = {})
{
    ContactRecord r;
    r.setName(name);
    r.setPhone(phone);
    r.setRemarks(remarks);
    return r;
}

ImportResult readOf(std::vector<ContactRecord> contacts)
{
    ImportResult read;
    read.contacts = std::move(contacts);
    return read;
}

} // namespace

void tst_importplan::leavesOutWhatTheBookHoldsAndWhatItCannotKeep()
{
    const std::vector<ContactRecord> table = {contact("Ann", "1"), contact("Bob", "2")};
    const ImportResult read = readOf({
        contact("Ann", "1"),             // the book holds it
        contact("Ann", "1 "),            // one field differs: new
        contact("Cy", "3"),              // new
        contact("Cy", "3"),              // the file held it a line before
        contact("Dee \u5C71", "4"),      // no Windows-1252 byte for it
        contact("Eve", "5", "a\u00A4b"), // ends a field in the address file
        contact("Zoë", "6"),             // Windows-1252 holds it
        contact("Fay", "7", "20 \u20AC"), // and its byte 0x80
        ContactRecord(),                 // an empty card is a contact too
    });
    const ImportPlan plan = planImport(read, table);
    QCOMPARE(plan.read, 9);
    QStringList added;
    for (const ContactRecord &r : plan.toAdd)
        added << r.Name() + u'|' + r.Phone();
    // The order is that of the read. "Ann|1 " stays because a trailing blank makes the phone
    // differ, and the bare "|" is the empty record, which has neither name nor phone.
    QCOMPARE(added, QStringList({"Ann|1 ", "Cy|3", "Zoë|6", "Fay|7", "|"}));
    // The bytes the check made are those of the contacts it adds, and only
    // theirs: the write after the import takes them as they are.
    QByteArray encoded;
    QVERIFY(!encodeAddressBytes(plan.toAdd, encoded));
    // The plan's bytes carry no data-end byte, while encodeAddressBytes closes its output with
    // one, so it has to go before the two are compared.
    encoded.chop(1); // the data end
    QCOMPARE(plan.addressBytes, encoded);
    // One is Ann, equal to a contact of the table; the other is the second Cy, equal to a contact
    // earlier in the same read.
    QCOMPARE(plan.alreadyHeld, 2);
    QCOMPARE(plan.unholdable.size(), 2u);
    // The index counts from 0 in the contacts read, not among the refused ones: Dee is the fifth
    // of nine.
    QCOMPARE(plan.unholdable[0].index, 4);
    QCOMPARE(plan.unholdable[0].field, Field::Name);
    QCOMPARE(plan.unholdable[0].character, QChar(0x5C71));
    QCOMPARE(plan.unholdable[1].field, Field::Remarks);
    QCOMPARE(plan.unholdable[1].character, QChar(0x00A4));
    QVERIFY(!plan.tooMany());
}

void tst_importplan::tooManyImportsNone()
{
    std::vector<ContactRecord> table;
    for (int i = 0; i < 8; ++i)
        table.push_back(contact(QString::number(i)));
    const ImportResult read = readOf({contact("a"), contact("b"), contact("0")});
    // The eight held plus "a" and "b" make 10, the limit itself, which is still allowed.
    QVERIFY(!planImport(read, table, 10).tooMany()); // "0" is held already: two fit exactly
    const ImportPlan plan = planImport(read, table, 9);
    QVERIFY(plan.tooMany());
    // Room is the limit less what the book holds, 9 - 8 = 1, and two new contacts need places.
    QCOMPARE(plan.room, 1);
    QCOMPARE(importSummary(plan, "in.vcf", "/b/book.adr"),
             "Import of \"in.vcf\" into /b/book.adr:\n\n"
             "The book holds 8 contacts and takes at most 9, so only 1 of the 2 contacts to import fit. "
             "Nothing is imported.");
}

void tst_importplan::stopsWhenTold()
{
    std::vector<ContactRecord> many;
    // Enough contacts for a report to come partway through; the check on last below depends on it.
    for (int i = 0; i < 3000; ++i)
        many.push_back(contact(QString::number(i)));
    const ImportResult read = readOf(many);
    const std::vector<ContactRecord> table{contact(u"Ann"_qs)};
    const ImportPlan whole = planImport(read, table);
    QCOMPARE(whole.toAdd.size(), 3000u);

    qint64 last = -1;
    const ImportPlan heard = planImport(read, table, MaxRecordCount, [&](qint64 done, qint64 total) {
        last = done;
        return done <= total;
    });
    QCOMPARE(heard.toAdd, whole.toAdd);
    // The last report must come after some contacts were checked but before all 3000 were.
    QVERIFY(last > 0 && last < 3000);

    // Stopped after some were checked: none of them is to be added.
    const ImportPlan stopped = planImport(read, table, MaxRecordCount, [](qint64 done, qint64) { return done == 0; });
    QVERIFY(stopped.toAdd.empty());
}

void tst_importplan::summary_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("unholdable");
    QTest::addColumn<QString>("expected");

    const QString head = "Import of \"in.vcf\" into /b/book.adr:\n\n";
    QTest::newRow("one") << 1 << 0 << 0 << head + "1 contact will be added to the book.";
    QTest::newRow("all held") << 0 << 3 << 0
                              << head + "Nothing is added: of the 3 contacts in the file, none is new to the book.\n"
                                        "3 contacts left out: the book already holds the same (every field equal).";
    // Five contacts are named and the rest only counted: 7 - 5 = 2 more.
    QTest::newRow("named then counted")
        << 2 << 0 << 7
        << head + "2 contacts will be added to the book.\n"
                  "7 contacts left out, not altered: they hold characters an address file cannot keep: "
                  "\"n0 \u5C71\" (Name: \"\u5C71\", U+5C71), \"n1 \u5C71\" (Name: \"\u5C71\", U+5C71), "
                  "\"n2 \u5C71\" (Name: \"\u5C71\", U+5C71), \"n3 \u5C71\" (Name: \"\u5C71\", U+5C71), "
                  "\"n4 \u5C71\" (Name: \"\u5C71\", U+5C71) and 2 more.";
}

void tst_importplan::summary()
{
    QFETCH(int, added);
    QFETCH(int, held);
    QFETCH(int, unholdable);
    QFETCH(QString, expected);
    std::vector<ContactRecord> table, file;
    // These go into both the book and the read, so that every field is equal and the plan counts
    // them as held.
    for (int i = 0; i < held; ++i) {
        table.push_back(contact(QStringLiteral("h%1").arg(i)));
        file.push_back(table.back());
    }
    for (int i = 0; i < added; ++i)
        file.push_back(contact(QStringLiteral("a%1").arg(i)));
    // U+5C71 has no byte in an address file, so each of these must end among the unholdable.
    for (int i = 0; i < unholdable; ++i)
        file.push_back(contact(QStringLiteral("n%1 \u5C71").arg(i)));
    QCOMPARE(importSummary(planImport(readOf(file), table), "in.vcf", "/b/book.adr"), expected);
}

QTEST_GUILESS_MAIN(tst_importplan)
#include "tst_importplan.moc"
