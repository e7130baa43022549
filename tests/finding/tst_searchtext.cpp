// The folded forms a search compares, and the keys of the duplicate rules.

#include "finding/FieldSearch.h"
#include "finding/SearchText.h"

#include <QTest>

#include <random>

using namespace oskelo;

class tst_searchtext : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fold_data();
    void fold();
    void phoneKey_data();
    void phoneKey();
    void nameKeys_data();
    void nameKeys();
    void narrowing_data();
    void narrowing();
    void hitsAsDefined();
};

// Each text has two folded forms. Plain drops the accents, and Umlauts writes ä, ö and ü as ae, oe
// and ue, so "Müller" gives "muller" and "mueller".
void tst_searchtext::fold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("umlauts");
    QTest::newRow("ascii") << "Ann SMITH 42" << "ann smith 42" << "ann smith 42";
    QTest::newRow("umlauts") << "Jörg Müller Ärger" << "jorg muller arger" << "joerg mueller aerger";
    QTest::newRow("sharp s") << "Straße" << "strasse" << "strasse";
    QTest::newRow("ligatures") << "Æsop Œuvre" << "aesop oeuvre" << "aesop oeuvre";
    // These letters do not fall apart into a base letter and an accent under Unicode, so
    // normalizing alone would leave them. Ø is a plain "o" in both forms, unlike ö.
    QTest::newRow("letters without a decomposition") << "Øre Łódź Þór Ðan" << "ore lodz thor dan" << "ore lodz thor dan";
    // The dots on ë and ÿ do not make them umlauts, so both forms are the same.
    QTest::newRow("accents of Windows-1252") << "Zoë Ÿves Šárka Žofie ç" << "zoe yves sarka zofie c"
                                             << "zoe yves sarka zofie c";
    // A compatibility decomposition would break ½ into digits. The sign must come through whole.
    QTest::newRow("signs stay") << "½ € ¤ @" << "½ € ¤ @" << "½ € ¤ @";
    QTest::newRow("Greek and Cyrillic lower case") << "ΆΝΝΑ Ёлка" << "αννα елка" << "αννα елка";
}

void tst_searchtext::fold()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QFETCH(QString, umlauts);
    QCOMPARE(folded(text, Spelling::Plain), plain);
    QCOMPARE(folded(text, Spelling::Umlauts), umlauts);
}

// The key is the national number without country code and trunk 0, so that the ways to write one
// number agree. An empty key means that there is nothing to compare.
void tst_searchtext::phoneKey_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("key");
    QTest::newRow("national with trunk 0") << "030 1234567" << "301234567";
    QTest::newRow("plus and country code") << "+49 30 1234567" << "301234567";
    QTest::newRow("00 and country code") << "0049 (30) 123-45-67" << "301234567";
    // Both the 44 and the bracketed 0 after it go, which leaves the same key as the UK national
    // form in the next row.
    QTest::newRow("bracketed trunk after the code") << "+44 (0)20 7946 0000" << "2079460000";
    QTest::newRow("UK national") << "020 7946 0000" << "2079460000";
    QTest::newRow("North American, 1 in front") << "1-555-010-9999" << "5550109999";
    QTest::newRow("North American, +1") << "+1 (555) 010-9999" << "5550109999";
    QTest::newRow("North American, bare") << "555.010.9999" << "5550109999";
    // Codes differ in length: 353 is dropped here, 49 and 44 above and 7 below. Cutting a fixed
    // number of digits would spoil the key.
    QTest::newRow("three-digit country code") << "+353 1 234 5678" << "12345678";
    QTest::newRow("Irish national") << "01 234 5678" << "12345678";
    QTest::newRow("one-digit code 7") << "+7 495 123-45-67" << "4951234567";
    // Four digits are too few to tell two people apart, so the key is empty.
    QTest::newRow("too short") << "12-34" << "";
    QTest::newRow("no digits") << "ask at the desk" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_searchtext::phoneKey()
{
    QFETCH(QString, number);
    QFETCH(QString, key);
    QCOMPARE(nationalPhoneKey(number), key);
}

// One key for a name in either order. Written-out umlauts are shortened here, so "Joerg Mueller"
// and "Müller, Jörg" both give "jorgmuller".
void tst_searchtext::nameKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("first last") << "John Smith" << "johnsmith";
    QTest::newRow("last, first") << "Smith, John" << "johnsmith";
    QTest::newRow("blanks and case") << "  JOHN   smith " << "johnsmith";
    QTest::newRow("accents") << "Müller, Jörg" << "jorgmuller";
    QTest::newRow("umlauts written out") << "Joerg Mueller" << "jorgmuller";
    QTest::newRow("only blanks and a comma") << "  , " << "";
}

void tst_searchtext::nameKeys()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(nameKey(name), key);
}

// Typing on may scan only what the text before found; anything else must
// scan the whole book, or it would miss contacts.
void tst_searchtext::narrowing_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("narrows");
    QTest::newRow("one more letter") << "mu" << "mul" << true;
    // "mü" folds to "mu" and "mue", and both still contain the "m" of the text before.
    QTest::newRow("an umlaut typed") << "m" << "mü" << true;
    QTest::newRow("a letter taken back") << "mul" << "mu" << false;
    QTest::newRow("another text") << "ann" << "bob" << false;
    // "(" holds no digits, so it finds only fields with a bracket. "(0" also searches the phone
    // digits for 0 and can hit "030", which the first query did not find.
    QTest::newRow("digits after a bracket") << "(" << "(0" << false;
    QTest::newRow("digits after digits") << "(0" << "(03" << true;
    // An empty query finds nothing, so there are no earlier hits to search within.
    QTest::newRow("from nothing") << "" << "a" << false;
}

void tst_searchtext::narrowing()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, narrows);
    QCOMPARE(SearchQuery::fromText(after).narrows(SearchQuery::fromText(before)), narrows);
}

// The index's scans (of the whole book, and of the hits so far as one types
// on) against the definition, field by field, over a book of short random
// texts from a small alphabet, so that hits fall at every place of a field
// and of the buffer, its ends included.
void tst_searchtext::hitsAsDefined()
{
    const QString alphabet = QStringLiteral("abeuüöÖ 0-1(");
    // The fixed seed makes a failure repeatable. The generator's numbers are set by the C++
    // standard, while those of its distributions vary between libraries, hence the plain remainder
    // below.
    std::mt19937 rng(7);
    const auto text = [&](int longest) {
        QString t;
        // The length is drawn once, from 0 to longest, so empty fields and empty queries occur
        // too.
        for (int n = int(rng() % std::uint32_t(longest + 1)); n > 0; --n)
            t += alphabet[qsizetype(rng() % std::uint32_t(alphabet.size()))];
        return t;
    };
    std::vector<ContactRecord> book(300);
    for (ContactRecord &r : book) {
        for (const Field f : AllFields)
            r.set(f, text(f == Field::Remarks ? 40 : 6));
    }
    // The slow reference: it goes through every contact and searched field with no index and no
    // memory of earlier queries. A change to what counts as a hit must be made here as well.
    const auto expected = [&](const QString &query) {
        const SearchQuery q = SearchQuery::fromText(query);
        std::vector<SearchHit> out;
        if (q.plain.isEmpty())
            return out;
        for (std::size_t i = 0; i < book.size(); ++i) {
            for (const Field f : AllFields) {
                if (!isSearchedField(f))
                    continue;
                const QString v = book[i].get(f);
                bool holds = false;
                for (const Spelling sp : {Spelling::Plain, Spelling::Umlauts}) {
                    const QString fv = folded(v, sp);
                    // Either form of the query may match either form of the field. An empty umlaut
                    // form has to be skipped, because contains() is true for an empty string.
                    holds = holds || fv.contains(q.plain) || (!q.umlauts.isEmpty() && fv.contains(q.umlauts));
                }
                holds = holds || (f == Field::Phone && !q.digits.isEmpty() && phoneDigits(v).contains(q.digits));
                if (holds) {
                    out.push_back({int(i + 1), f});
                    // One hit for each contact, in the first field that holds the query.
                    break;
                }
            }
        }
        return out;
    };

    FieldSearchIndex index;
    index.build(book);
    for (int round = 0; round < 200; ++round) {
        const QString query = text(5);
        // Typed key by key, every prefix narrowing the one before.
        for (qsizetype k = 1; k <= query.size(); ++k) {
            // For "ab0" this asks for "a", "ab" and "ab0" in turn, so the index may reuse the hits
            // of the step before.
            const QString typed = query.left(k);
            QCOMPARE(index.find(typed), expected(typed));
        }
        // Without this the same text would follow itself, and the scan of the whole book would not
        // be tested.
        index.forgetLastQuery();
        QCOMPARE(index.find(query), expected(query));
    }
}

QTEST_GUILESS_MAIN(tst_searchtext)
#include "tst_searchtext.moc"
