// The groups of likely duplicates, rule by rule, and the merge of a group.

#include "finding/Duplicates.h"

#include <QTest>

#include <vector>

using namespace oskelo;

namespace {

// Contacts given as "name|phone|email".
std::vector<ContactRecord> contacts(const QStringList &rows)
{
    std::vector<ContactRecord> out;
    for (const QString &row : rows) {
        // Empty parts are kept, so "||" is a contact with three empty fields. value() gives an
        // empty string for a part that is left off.
        const QStringList f = row.split(u'|');
        ContactRecord r;
        r.setName(f.value(0));
        r.setPhone(f.value(1));
        r.setEmail(f.value(2));
        out.push_back(r);
    }
    return out;
}

// Groups written as "1 3 4:phone", indices from 1.
QStringList described(const std::vector<DuplicateGroup> &groups)
{
    QStringList out;
    for (const DuplicateGroup &g : groups) {
        QStringList members;
        for (int i : g.records)
            members << QString::number(i);
        // The reasons belong to the whole group and do not tell which pair of contacts they link.
        out << members.join(u' ') + u':' + reasonText(g.reasons);
    }
    return out;
}

ContactRecord record(const QStringList &fields)
{
    ContactRecord r;
    // Fields are filled in the order of AllFields. A short list leaves the later fields empty, and
    // texts beyond FieldCount are ignored.
    for (int i = 0; i < fields.size() && i < FieldCount; ++i)
        r.set(AllFields[std::size_t(i)], fields[i]);
    return r;
}

} // namespace

class tst_duplicates : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void groups_data();
    void groups();
    void merge_data();
    void merge();
    void mergeKeepsTheEntry();
};

// The expected groups are compared as a list, so their order counts: by their first contact, with
// the members ascending.
void tst_duplicates::groups_data()
{
    QTest::addColumn<QStringList>("book");
    QTest::addColumn<QStringList>("expected");

    // The third address also ends in a blank, which must not keep it apart from the first.
    QTest::newRow("e-mail, case not counting")
        << QStringList{"Ann|111111|ann@x.org", "Bob|222222|bob@x.org", "A. Smith|333333|ANN@X.ORG "}
        << QStringList{"1 3:same e-mail"};
    // Contacts 1, 3 and 4 all come down to the digits 301234567, without 49 or the trunk 0. Bob's
    // number stays different.
    QTest::newRow("phone, country code and trunk prefix not counting")
        << QStringList{"Ann|+49 30 1234567|", "Bob|555 0100|", "Office|030/123 45 67|", "Home|0049 30 1234567|"}
        << QStringList{"1 3 4:same phone"};
    QTest::newRow("name, case, accents, blanks and order not counting")
        << QStringList{"Smith, John||", "Jörg Müller||", "john  SMITH||", "Mueller, Jorg||", "Jorg Muller||"}
        << QStringList{"1 3:same name", "2 4 5:same name"};
    // Contacts 1 and 2 share the phone, 2 and 3 the e-mail, while 1 and 3 share nothing. They
    // still form one group, which carries both reasons.
    QTest::newRow("linked through a third contact")
        << QStringList{"Ann Smith|555 010 9999|", "A. Smith|+1 555 010 9999|ann@x.org", "Annie|777777|ann@x.org"}
        << QStringList{"1 2 3:same e-mail, same phone"};
    QTest::newRow("several reasons in one group")
        << QStringList{"Ann Smith|5550109999|ann@x.org", "ann smith|555-010-9999|ann@x.org"}
        << QStringList{"1 2:same e-mail, same phone, same name"};
    // Blank names, the name " , " and numbers of two or four digits give no key to compare. If
    // empty keys counted as equal, all the incomplete contacts would fall into one group.
    QTest::newRow("empty fields and short numbers link nothing")
        << QStringList{"||", "||", "Ann|12|", "Bob|12|", " , |1234|", " , |1234|"} << QStringList{};
    QTest::newRow("no duplicates") << QStringList{"Ann|111111|a@x", "Bob|222222|b@x"} << QStringList{};
    QTest::newRow("empty book") << QStringList{} << QStringList{};
}

void tst_duplicates::groups()
{
    QFETCH(QStringList, book);
    QFETCH(QStringList, expected);
    QCOMPARE(described(findDuplicateGroups(contacts(book))), expected);
}

// The first contact of a group has precedence: its filled fields stay, its empty ones are taken
// from the others, and what differs becomes a labelled line in Remarks.
void tst_duplicates::merge_data()
{
    QTest::addColumn<QList<QStringList>>("group");
    QTest::addColumn<QStringList>("expected");

    // Both names count as the same in the search for duplicates, but their texts differ, so the
    // second is noted in Remarks.
    QTest::newRow("empty fields are filled from the others")
        << QList<QStringList>{{"Ann Smith", "", "ann@x.org"}, {"Smith, Ann", "555-0100", "", "12 Oak St", "Ottawa"}}
        << QStringList{"Ann Smith", "555-0100", "ann@x.org", "12 Oak St", "Ottawa", "", "", "", "", "", "",
                       "Name: Smith, Ann"};
    // The notes follow the order of the fields, after the first contact's own Remarks. The two
    // paths fill empty fields and so need no note.
    QTest::newRow("values that differ go into Remarks, labelled")
        << QList<QStringList>{{"Ann", "555-0100", "ann@x.org", "", "", "ON", "", "", "", "", "", "Likes tea"},
                              {"Ann", "555-0199", "ann@x.org", "", "", "QC", "", "", "", "", "", "Met 1997\r\nat work",
                               "/pics/ann.bmp", "/snd/ann.wav"}}
        << QStringList{"Ann", "555-0100", "ann@x.org", "", "", "ON", "", "", "", "", "",
                       "Likes tea\r\nPhone: 555-0199\r\nSt: QC\r\nRemarks: Met 1997\r\nat work", "/pics/ann.bmp",
                       "/snd/ann.wav"};
    // Phone 1 is kept, the first 2 is noted, the second 2 is already noted, and the last 1 equals
    // the kept value.
    QTest::newRow("a value twice is noted once")
        << QList<QStringList>{{"Ann", "1"}, {"Ann", "2"}, {"Ann", "2"}, {"Ann", "1"}}
        << QStringList{"Ann", "1", "", "", "", "", "", "", "", "", "", "Phone: 2"};
    QTest::newRow("a line Remarks already holds is not added again")
        << QList<QStringList>{{"Ann", "1", "", "", "", "", "", "", "", "", "", "Phone: 2"}, {"Ann", "2"}}
        << QStringList{"Ann", "1", "", "", "", "", "", "", "", "", "", "Phone: 2"};
    // Here the Remarks fill an empty field like any other, so they carry no "Remarks:" label.
    QTest::newRow("Remarks taken when the first has none")
        << QList<QStringList>{{"Ann"}, {"Ann", "", "", "", "", "", "", "", "", "", "", "Two\r\nlines"}}
        << QStringList{"Ann", "", "", "", "", "", "", "", "", "", "", "Two\r\nlines"};
}

void tst_duplicates::merge()
{
    QFETCH(QList<QStringList>, group);
    QFETCH(QStringList, expected);
    std::vector<ContactRecord> records;
    for (const QStringList &fields : group)
        records.push_back(record(fields));
    const ContactRecord merged = mergeContacts(records, QStringLiteral("7/4/97 02:05 PM"));
    QStringList got;
    for (const Field f : AllFields) {
        // The time of the merge is passed in and not taken from a contact, so it is left out here
        // and checked by itself below.
        if (f != Field::LastModified)
            got << merged.get(f);
    }
    // Lets the rows leave off trailing empty fields. The 1 taken off stands for LastModified,
    // which is not in the list.
    while (expected.size() < FieldCount - 1)
        expected << QString();
    QCOMPARE(got, expected);
    QCOMPARE(merged.LastModified(), QStringLiteral("7/4/97 02:05 PM"));

    // Nothing is lost: every value of every contact is in the merged one,
    // as its field or in Remarks.
    for (const ContactRecord &r : records) {
        for (const Field f : AllFields) {
            const QString v = r.get(f);
            // Empty values have nothing to lose, and the old modification times are replaced by
            // the new one.
            if (f == Field::LastModified || v.isEmpty())
                continue;
            QVERIFY2(merged.get(f) == v || merged.Remarks().contains(v), qPrintable(fieldLabel(f) + ": " + v));
        }
    }
}

void tst_duplicates::mergeKeepsTheEntry()
{
    const std::vector<ContactRecord> records{record({"Ann", "1"}), record({"Ann", "2"})};
    // The merged contact must carry on as the first entry, not as a new one with the same
    // contents.
    QCOMPARE(mergeContacts(records, {}).identity(), records[0].identity());
}

// Nothing here needs a window, so the guiless main is enough and runs without a display.
QTEST_GUILESS_MAIN(tst_duplicates)
#include "tst_duplicates.moc"
