// The CardDAV classes fed recorded answers: the multistatus reader, in
// pieces of every size, and discovery through its steps.

#include "sync/CardDav.h"

#include <QTest>

using namespace oskelo;

namespace {

// Three responses that differ in kind: a card with only its ETag, a card gone (a status right
// under the response), and a card with its text and a second propstat of 404. The line ends of the
// vCard are written &#13; because an XML parser turns a bare CR LF into LF, and the CR would be
// lost.
const QByteArray SyncAnswer = R"(<?xml version="1.0" encoding="utf-8"?>
<multistatus xmlns="DAV:" xmlns:CR="urn:ietf:params:xml:ns:carddav">
  <response><href>/ann/book/a%20b.vcf</href><propstat><prop><getetag>"e1"</getetag></prop>
    <status>HTTP/1.1 200 OK</status></propstat></response>
  <response><href>/ann/book/gone.vcf</href><status>HTTP/1.1 404 Not Found</status></response>
  <response><href>/ann/book/c.vcf</href><propstat><prop><getetag>"e3"</getetag>
    <CR:address-data>BEGIN:VCARD&#13;
VERSION:3.0&#13;
FN:Zoë &amp; Co&#13;
END:VCARD&#13;
</CR:address-data></prop><status>HTTP/1.1 200 OK</status></propstat>
    <propstat><prop><displayname/></prop><status>HTTP/1.1 404 Not Found</status></propstat></response>
  <sync-token>http://radicale.org/ns/sync/42</sync-token>
</multistatus>
)";

// The body goes in as it is and no header is set, so whoever reads this answer has only the status
// 207 and the XML to go by.
HttpResponse multistatus(const QByteArray &body)
{
    HttpResponse r;
    r.status = 207;
    r.body = body;
    return r;
}

// Both arguments are pasted in unescaped: props must be well-formed XML and may use the prefixes D
// and C alone, the two the root declares.
QByteArray probeAnswer(const QByteArray &href, const QByteArray &props)
{
    return "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">"
           "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props
         + "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
}

} // namespace

// QTest runs the private slots in the order declared and calls a slot's namesake ending in _data
// first, for its rows. No member is shared, so each test builds its own reader, request or
// discovery and can be run alone.
class TestCardDav : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAsItArrives_data();
    void readsAsItArrives();
    void refusesWhatIsNotAMultistatus_data();
    void refusesWhatIsNotAMultistatus();
    void conditionalWrites();
    void discovery_data();
    void discovery();
};

void TestCardDav::readsAsItArrives_data()
{
    // Rows are cast to int because QFETCH asks for the column's exact type. At one byte a piece,
    // the two bytes of ë and the references &#13; and &amp; are split too.
    QTest::addColumn<int>("piece");
    QTest::newRow("a byte at a time") << 1;
    QTest::newRow("7 bytes") << 7;
    QTest::newRow("whole") << int(SyncAnswer.size());
}

void TestCardDav::readsAsItArrives()
{
    QFETCH(int, piece);
    QList<DavResponse> got;
    int seenBeforeEnd = 0;
    // The reader hands each response over by rvalue during addData. The list is captured by
    // reference, so it is declared before the reader and outlives it.
    MultistatusReader reader([&](DavResponse &&r) { got.append(std::move(r)); });
    const qsizetype end = SyncAnswer.indexOf("<sync-token>");
    for (qsizetype i = 0; i < SyncAnswer.size(); i += piece) {
        // The last piece is cut to what is left: sliced() must not reach past the end, which a
        // piece of 7 otherwise could.
        reader.addData(QByteArrayView(SyncAnswer).sliced(i, std::min<qsizetype>(piece, SyncAnswer.size() - i)));
        // Counted only while what was fed stops short of <sync-token>. A byte at a time, the last
        // count falls right before that tag, with three responses closed. The whole answer in one
        // piece passes the tag at once and leaves the count at 0, so the check below is for pieces
        // of one byte.
        if (i + piece <= end)
            seenBeforeEnd = int(got.size());
    }
    // finish() comes after the last piece and gives the verdict on the whole document; the sync
    // token is asked for after it.
    QVERIFY2(reader.finish(), qPrintable(reader.error()));
    QCOMPARE(got.size(), 3);
    if (piece == 1)
        QCOMPARE(seenBeforeEnd, 3); // each response handed on before the answer ends
    // The href stays percent-encoded as the server sent it, and the ETag keeps its quotes, which
    // belong to the value and go back with it in If-Match.
    QCOMPARE(got[0].href, QStringLiteral("/ann/book/a%20b.vcf"));
    QCOMPARE(got[0].etag, QByteArray("\"e1\""));
    QCOMPARE(got[0].propStatus, 200);
    // A response's own status and that of its propstat are separate fields: the card gone has the
    // first, the two cards that exist have the second.
    QCOMPARE(got[1].status, 404);
    QCOMPARE(got[2].propStatus, 200); // the 404 of a property asked for is not the card's
    QCOMPARE(got[2].addressData, QString::fromUtf8("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zoë & Co\r\nEND:VCARD\r\n").toUtf8());
    QCOMPARE(reader.syncToken(), QStringLiteral("http://radicale.org/ns/sync/42"));
    // The key is the decoded path without the host, a%20b.vcf becoming "a b.vcf", so that two
    // spellings of one href compare equal.
    QCOMPARE(carddav::hrefKey(got[0].href, QUrl(QStringLiteral("http://h/ann/book/"))), QStringLiteral("/ann/book/a b.vcf"));
}

void TestCardDav::refusesWhatIsNotAMultistatus_data()
{
    QTest::addColumn<QByteArray>("body");
    // The rows fail for different reasons: well-formed XML with another root, a multistatus that
    // never closes, text that is no XML, and no bytes at all.
    QTest::newRow("html") << QByteArray("<html><body>Login</body></html>");
    QTest::newRow("cut short") << SyncAnswer.left(SyncAnswer.size() / 2);
    QTest::newRow("not xml") << QByteArray("BEGIN:VCARD");
    QTest::newRow("empty") << QByteArray();
}

void TestCardDav::refusesWhatIsNotAMultistatus()
{
    MultistatusReader reader([](DavResponse &&) {});
    QFETCH(QByteArray, body);
    // Nothing is checked after addData: a cut answer may look right up to its last byte, so
    // refusal is asked of finish(), together with a message for the user.
    reader.addData(body);
    QVERIFY(!reader.finish());
    QVERIFY(!reader.error().isEmpty());
}

void TestCardDav::conditionalWrites()
{
    // The ETag given to put() decides the condition. An empty one means the card must not exist
    // yet (If-None-Match: *), any other that it must still be that version (If-Match). The two
    // headers never come together.
    const QUrl card(QStringLiteral("http://127.0.0.1:5232/ann/book/x.vcf"));
    const HttpRequest created = carddav::put(card, "BEGIN:VCARD", {});
    QCOMPARE(created.header("If-None-Match"), QByteArray("*"));
    QVERIFY(created.header("If-Match").isEmpty());
    const HttpRequest changed = carddav::put(card, "BEGIN:VCARD", "\"e1\"");
    QCOMPARE(changed.header("If-Match"), QByteArray("\"e1\""));
    QVERIFY(changed.header("If-None-Match").isEmpty());
    // Asked for in lower case, since the names of HTTP headers do not depend on case.
    QCOMPARE(carddav::remove(card, "\"e2\"").header("if-match"), QByteArray("\"e2\""));
    HttpResponse invalid;
    // Both refusals are a 403 and only the body tells them apart: a token no longer valid calls
    // for a sync without one, a report not supported for a listing by other means.
    invalid.status = 403;
    invalid.body = "<error xmlns=\"DAV:\"><valid-sync-token/></error>";
    QVERIFY(carddav::syncTokenInvalid(invalid));
    QVERIFY(!carddav::syncCollectionRefused(invalid));
    invalid.body = "<error xmlns=\"DAV:\"><supported-report/></error>";
    QVERIFY(carddav::syncCollectionRefused(invalid));
}

// Each step: the path asked, then the answer given ("301 /x" redirects,
// "404", or a multistatus of the props).
void TestCardDav::discovery_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QList<HttpResponse>>("answers");
    QTest::addColumn<QStringList>("books"); // empty: discovery fails
    HttpResponse moved;
    moved.status = 301;
    // The Location is a bare path, to be resolved against the URL that was asked.
    moved.location = "/";
    HttpResponse missing;
    missing.status = 404;
    const auto principal = multistatus(probeAnswer("/", "<D:current-user-principal><D:href>/ann/</D:href></D:current-user-principal>"));
    const auto home = multistatus(probeAnswer("/ann/", "<C:addressbook-home-set><D:href>/ann/</D:href></C:addressbook-home-set>"));
    // Three collections, one of them an address book: the home itself and the calendar must be
    // passed over. The book's href has no slash at its end, while the rows expect /ann/book/ with
    // one.
    const auto listing = multistatus(
        "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">"
        "<D:response><D:href>/ann/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
        "<D:response><D:href>/ann/book</D:href><D:propstat><D:prop><D:resourcetype><D:collection/><C:addressbook/></D:resourcetype>"
        "<D:displayname>Book</D:displayname></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"
        "<D:response><D:href>/ann/cal/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>");
    const auto isBook = multistatus(probeAnswer("/ann/book/", "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype>"));
    const auto nothing = multistatus(probeAnswer("/x/", "<D:resourcetype><D:collection/></D:resourcetype>"));

    // /ann/ is asked twice: first as the principal, for its address book home, then as that home,
    // for the collections in it.
    QTest::newRow("well-known, principal, home") << "http://127.0.0.1:5232"
                                                 << QStringList{"/.well-known/carddav", "/", "/ann/", "/ann/"}
                                                 << QList<HttpResponse>{moved, principal, home, listing}
                                                 << QStringList{"http://127.0.0.1:5232/ann/book/"};
    // A 404 at the well-known path is no failure: discovery goes on at / just as after the
    // redirect.
    QTest::newRow("no well-known entry") << "http://127.0.0.1:5232/"
                                         << QStringList{"/.well-known/carddav", "/", "/ann/", "/ann/"}
                                         << QList<HttpResponse>{missing, principal, home, listing}
                                         << QStringList{"http://127.0.0.1:5232/ann/book/"};
    // A start URL with a path is asked itself first. When it is an address book, that one answer
    // ends discovery.
    QTest::newRow("the address book itself") << "http://127.0.0.1:5232/ann/book/" << QStringList{"/ann/book/"}
                                             << QList<HttpResponse>{isBook}
                                             << QStringList{"http://127.0.0.1:5232/ann/book/"};
    // The plain collection at /x/ names neither a principal nor a home, so there is nowhere to go
    // on to and no book is found.
    QTest::newRow("no address book there") << "http://127.0.0.1:5232/x/" << QStringList{"/x/"}
                                           << QList<HttpResponse>{nothing} << QStringList{};
}

void TestCardDav::discovery()
{
    QFETCH(QString, start);
    QFETCH(QStringList, asked);
    QFETCH(QList<HttpResponse>, answers);
    // Braces, because with parentheses this line would declare a function that takes a QUrl named
    // start.
    CardDavDiscovery d{QUrl(start)};
    QStringList paths;
    for (const HttpResponse &answer : answers) {
        // next() and feed() take turns, one answer for each request. If discovery ends too early,
        // the check stops the test before the empty optional is used.
        const auto request = d.next();
        QVERIFY(request);
        QCOMPARE(request->method, QByteArray("PROPFIND"));
        paths << request->url.path();
        d.feed(answer);
    }
    QCOMPARE(paths, asked);
    // With the answers used up it must want no further request; only then are the books read.
    QVERIFY(!d.next());
    QStringList books;
    for (const auto &b : d.addressBooks())
        books << b.url.toString();
    QTEST(books, "books");
    QCOMPARE(d.failed(), books.isEmpty());
}

// The test runs with a QCoreApplication, so it needs no display. The moc file is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCardDav)
#include "tst_carddav.moc"
