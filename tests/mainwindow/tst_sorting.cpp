// The sort order of the contact list, without a window: the fast order
// against the selection sort it stands for.

#include "core/Sorting.h"
#include "tests/support/TestSupport.h"

#include <QRandomGenerator>
#include <QTest>

using namespace oskelo;

namespace {

std::vector<QStringView> views(const QStringList &keys)
{
    std::vector<QStringView> out;
    for (const QString &k : keys)
        out.emplace_back(k);
    return out;
}

QStringList inOrder(const QStringList &keys, const std::vector<std::uint32_t> &order)
{
    QStringList out;
    for (std::uint32_t i : order)
        out << keys.at(qsizetype(i));
    return out;
}

} // namespace

class tst_sorting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void order_data();
    void order();
    void sameOrderAsTheWalk_data();
    void sameOrderAsTheWalk();
    void codeUnitsNotBytes();
    void applyKeepsEntriesAndTheRest();
};

void tst_sorting::order_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<int>>("expected"); // indices into keys, in the sorted order

    QTest::newRow("empty table") << QStringList{} << QList<int>{};
    QTest::newRow("one entry") << QStringList{"x"} << QList<int>{0};
    // The first pass swaps B1 with C, so the two equal keys trade places.
    QTest::newRow("ties are not stable") << QStringList{"x", "x", "w"} << QList<int>{2, 1, 0};
    QTest::newRow("the first smallest is taken") << QStringList{"b", "a", "a", "a"} << QList<int>{1, 2, 3, 0};
    QTest::newRow("equal keys in place stay") << QStringList{"a", "a", "a"} << QList<int>{0, 1, 2};
    QTest::newRow("capitals first") << QStringList{"smith", "Smith", "SMITH"} << QList<int>{2, 1, 0};
    QTest::newRow("Zoe before adam") << QStringList{"adam", "Zoe"} << QList<int>{1, 0};
    QTest::newRow("a prefix is smaller") << QStringList{"Smith", "Smi", "Sm", "S"} << QList<int>{3, 2, 1, 0};
    QTest::newRow("empty text smallest") << QStringList{"a", "", " "} << QList<int>{1, 2, 0};
    QTest::newRow("digits as text") << QStringList{"9", "10", "100", "2"} << QList<int>{1, 2, 3, 0};
    // Stamps are text: 12/5/96 sorts before 9/1/96.
    QTest::newRow("stamps as text") << QStringList{"9/1/96 10:00 AM", "12/5/96 09:00 AM", "1/2/97 01:00 PM"}
                                    << QList<int>{2, 1, 0};
    QTest::newRow("reverse order") << QStringList{"d", "c", "b", "a"} << QList<int>{3, 2, 1, 0};
}

void tst_sorting::order()
{
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, expected);
    const auto v = views(keys);
    const std::vector<std::uint32_t> fast = selectionSortOrder(v);
    const std::vector<std::uint32_t> walked = selectionSortOrderByWalking(v);
    QCOMPARE(QList<int>(fast.begin(), fast.end()), expected);
    QCOMPARE(QList<int>(walked.begin(), walked.end()), expected);
}

void tst_sorting::sameOrderAsTheWalk_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("alphabet"); // how many different keys
    for (int size : {2, 3, 7, 64, 257, 1000}) {
        for (int alphabet : {1, 2, 3, 10, 1000}) {
            const QByteArray name = QByteArray::number(size) + " entries, " + QByteArray::number(alphabet) + " keys";
            QTest::newRow(name.constData()) << size << alphabet;
        }
    }
}

void tst_sorting::sameOrderAsTheWalk()
{
    QFETCH(int, size);
    QFETCH(int, alphabet);
    // Keys that are equal, that differ in case, that are prefixes of each
    // other, and characters from both ends of the code page.
    const QStringList pool{"", "a", "A", "ab", "aB", "b", "ba", "\u00E9", "\u20AC", "\u0178", "Zoe", "zoe", "10", "9"};
    for (quint32 seed = 1; seed <= 20; ++seed) {
        QRandomGenerator rng(seed * 7919u + quint32(size) * 31u + quint32(alphabet));
        QStringList keys;
        for (int i = 0; i < size; ++i) {
            const int k = int(rng.bounded(quint32(alphabet)));
            keys << (k < pool.size() ? pool.at(k) : pool.at(k % pool.size()) + QString::number(k / pool.size()));
        }
        const auto v = views(keys);
        const std::vector<std::uint32_t> fast = selectionSortOrder(v);
        const std::vector<std::uint32_t> walked = selectionSortOrderByWalking(v);
        if (fast != walked)
            QFAIL(qPrintable(QStringLiteral("seed %1: %2 instead of %3")
                                 .arg(seed)
                                 .arg(inOrder(keys, fast).join(u'|'), inOrder(keys, walked).join(u'|'))));
    }
}

void tst_sorting::codeUnitsNotBytes()
{
    // By Windows-1252 byte the euro sign (0x80) and Y with diaeresis (0x9F)
    // would come before every accented letter; by character they come after.
    const QStringList keys{"\u20AC", "\u00FF", "\u0178", "\u00E9", "~"};
    const auto v = views(keys);
    QCOMPARE(inOrder(keys, selectionSortOrder(v)), (QStringList{"~", "\u00E9", "\u00FF", "\u0178", "\u20AC"}));
}

void tst_sorting::applyKeepsEntriesAndTheRest()
{
    std::vector<ContactRecord> table(5); // slot 0, three contacts, one spare slot
    table[1].setName(u"c");
    table[2].setName(u"a");
    table[3].setName(u"b");
    table[4].setName(u"spare");
    const std::uint64_t idA = table[2].identity();
    const std::uint64_t idSlot0 = table[0].identity();
    const std::vector<std::uint32_t> order{1, 2, 0};
    applySortOrder(table, 1, order);
    QCOMPARE(table[1].Name(), QStringLiteral("a"));
    QCOMPARE(table[2].Name(), QStringLiteral("b"));
    QCOMPARE(table[3].Name(), QStringLiteral("c"));
    QCOMPARE(table[4].Name(), QStringLiteral("spare"));
    QCOMPARE(table[1].identity(), idA);
    QCOMPARE(table[0].identity(), idSlot0);
}

QTEST_APPLESS_MAIN(tst_sorting)
#include "tst_sorting.moc"
