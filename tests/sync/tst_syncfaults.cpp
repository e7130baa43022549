// A sync meeting faults: scripted into the requests to a real Radicale (a
// 500 part-way through the uploads, a 412 from a change made meanwhile, an
// address book that offers no sync tokens, a cancel), and the transport
// against a server that drops the connection or never answers.

#include "core/AddressFile.h"
#include "core/DurableWrite.h"
#include "interchange/Interchange.h"
#include "sync/CardText.h"
#include "sync/NetworkTransport.h"
#include "sync/SyncRun.h"
#include "tests/sync/BookFile.h"
#include "tests/sync/Radicale.h"

#include <QTemporaryDir>

#include <sys/stat.h>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// The network transport with a hook before every request: the hook may
// answer in the server's place.
class ScriptedTransport : public HttpTransport
{
public:
    using Hook = std::function<std::optional<HttpResponse>(const HttpRequest &)>;
    ScriptedTransport() { restart(); }
    // A transport of its own for each server: the credentials go to the
    // server of its first request only.
    void restart() { real_.emplace(RadicaleUser, RadicalePassword, std::chrono::seconds(30)); }
    HttpResponse send(const HttpRequest &request, const std::function<void(QByteArrayView)> &onBody,
                      QString &error) override
    {
        ++sent;
        methods << QString::fromLatin1(request.method);
        if (hook)
            if (auto answer = hook(request)) {
                if (onBody && answer->status == 207) // streamed, as the real one streams it
                    onBody(std::exchange(answer->body, {}));
                return *answer;
            }
        return real_->send(request, onBody, error);
    }
    Hook hook;
    int sent = 0;
    QStringList methods;

private:
    std::optional<NetworkTransport> real_;
};

HttpResponse answer(int status, const QByteArray &body = {})
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

} // namespace

class TestSyncFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void serverErrorPartWay();
    void changedOnTheServerMeanwhile();
    void noSyncTokens();
    void cardLeftOutOfAnAnswer();
    void nothingChangedIsOneRequest();
    void cancelled();
    void droppedConnectionIsRetriedOnce_data();
    void droppedConnectionIsRetriedOnce();
    void timeLimit();

private:
    SyncOutcome sync();
    std::vector<ContactRecord> book();
    void setBook(const std::vector<ContactRecord> &contacts);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Radicale> server_;
    std::unique_ptr<Phone> phone_;
    ScriptedTransport transport_;
    SyncState state_;
    SyncOptions options_;
    QString bookPath_;
};

void TestSyncFaults::init()
{
    const QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (test == u"droppedConnectionIsRetriedOnce" || test == u"timeLimit")
        return;
    if (!radicaleInstalled())
        QSKIP("Radicale is not installed (Debian package radicale)");
    dir_ = std::make_unique<QTemporaryDir>();
    bookPath_ = dir_->filePath(QStringLiteral("Book.adr"));
    server_ = std::make_unique<Radicale>();
    QVERIFY2(server_->start(dir_->path()), "Radicale did not start");
    phone_ = std::make_unique<Phone>(QStringLiteral("http://127.0.0.1:%1").arg(server_->port));
    state_ = SyncState{};
    options_ = SyncOptions{};
    options_.addressBook = QUrl(server_->url() + QStringLiteral("ann/book/"));
    options_.writeBatch = 2;
    transport_.hook = {};
    transport_.restart();
}

void TestSyncFaults::cleanup()
{
    server_.reset();
    phone_.reset();
    dir_.reset();
}

SyncOutcome TestSyncFaults::sync()
{
    transport_.sent = 0;
    transport_.methods.clear();
    return runSync(transport_, bookPath_, state_, options_);
}

std::vector<ContactRecord> TestSyncFaults::book()
{
    return readBookFile(bookPath_);
}

void TestSyncFaults::setBook(const std::vector<ContactRecord> &contacts)
{
    writeBookFile(bookPath_, contacts);
}

// A 500 in the middle of the uploads: the sync fails, what went up is in
// the state, and the next sync sends the rest, none twice.
void TestSyncFaults::serverErrorPartWay()
{
    std::vector<ContactRecord> contacts;
    for (int i = 0; i < 5; ++i)
        contacts.push_back(contact(QStringLiteral("New %1").arg(i), QString::number(i)));
    setBook(contacts);
    int puts = 0;
    transport_.hook = [&](const HttpRequest &r) -> std::optional<HttpResponse> {
        if (r.method == "PUT" && ++puts == 4)
            return answer(500);
        return std::nullopt;
    };
    SyncOutcome out = sync();
    QVERIFY(!out.ok);
    QVERIFY2(out.error.contains(u"500"), qPrintable(out.error));
    QCOMPARE(phone_->cards().size(), 3);
    SyncState written;
    QString error;
    QVERIFY(readSyncState(syncStatePath(bookPath_), written, error));
    QCOMPARE(written.cards.size(), std::size_t(3));
    QVERIFY(written.bookDigest.isEmpty()); // the rest still to go up: the book must be read again

    transport_.hook = {};
    out = sync();
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(out.counts.wentUp, 2);
    QCOMPARE(phone_->cards().size(), 5);
    QCOMPARE(book().size(), std::size_t(5));
}

// The card changes on the server between our listing and our PUT: the 412
// brings the new version in, and ours is kept as a conflict copy.
void TestSyncFaults::changedOnTheServerMeanwhile()
{
    QCOMPARE(phone_->put(QStringLiteral("bob.vcf"), phoneCard(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("1"))), 201);
    QVERIFY(sync().ok);
    setBook({contact(QStringLiteral("Bob"), QStringLiteral("2 here"))});
    bool changed = false;
    transport_.hook = [&](const HttpRequest &r) -> std::optional<HttpResponse> {
        if (r.method == "PUT" && !changed) {
            changed = true;
            phone_->put(QStringLiteral("bob.vcf"), phoneCard(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("3 there")));
        }
        return std::nullopt;
    };
    const SyncOutcome out = sync();
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(out.counts.conflicts, QStringList{"Bob"});
    QCOMPARE(out.counts.changedThere, 0);
    const auto contacts = book();
    QCOMPARE(contacts.size(), std::size_t(2));
    QCOMPARE(contacts[0].Phone(), QStringLiteral("3 there"));
    QCOMPARE(contacts[1].Phone(), QStringLiteral("2 here"));
    QCOMPARE(contactOfCard(phone_->get(QStringLiteral("bob.vcf")))->Phone(), QStringLiteral("3 there"));
    QCOMPARE(phone_->cards().size(), 2);
}

// A card changed on the server but left out of the multiget's answer is
// not taken for deleted there (which would delete it here): the sync
// fails, and the next one brings the change.
void TestSyncFaults::cardLeftOutOfAnAnswer()
{
    QCOMPARE(phone_->put(QStringLiteral("ann.vcf"), phoneCard(QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("1"))), 201);
    QCOMPARE(phone_->put(QStringLiteral("bob.vcf"), phoneCard(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("1"))), 201);
    QVERIFY(sync().ok);
    QCOMPARE(book().size(), std::size_t(2));
    phone_->put(QStringLiteral("bob.vcf"), phoneCard(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("2 there")));
    transport_.hook = [](const HttpRequest &r) -> std::optional<HttpResponse> {
        if (r.method == "REPORT" && r.body.contains("addressbook-multiget"))
            return answer(207, "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"/>");
        return std::nullopt;
    };
    SyncOutcome out = sync();
    QVERIFY(!out.ok);
    QVERIFY2(out.error.contains(u"left out"), qPrintable(out.error));
    QCOMPARE(book().size(), std::size_t(2));

    transport_.hook = {};
    out = sync();
    QVERIFY2(out.ok, qPrintable(out.error));
    const auto contacts = book();
    QCOMPARE(contacts.size(), std::size_t(2));
    const auto bob = std::find_if(contacts.begin(), contacts.end(), [](const ContactRecord &c) { return c.Name() == u"Bob"; });
    QVERIFY(bob != contacts.end());
    QCOMPARE(bob->Phone(), QStringLiteral("2 there"));
    QCOMPARE(phone_->cards().size(), 2);
}

// An address book without sync-collection: the listing of ETags and
// multiget take over, every time.
void TestSyncFaults::noSyncTokens()
{
    transport_.hook = [](const HttpRequest &r) -> std::optional<HttpResponse> {
        if (r.method == "REPORT" && r.body.contains("sync-collection"))
            return answer(403, "<error xmlns=\"DAV:\"><supported-report/></error>");
        return std::nullopt;
    };
    QCOMPARE(phone_->put(QStringLiteral("a.vcf"), phoneCard(QStringLiteral("a"), QStringLiteral("Ann"), QStringLiteral("1"))), 201);
    setBook({contact(QStringLiteral("Bob"), QStringLiteral("2"))});
    SyncOutcome out = sync();
    QVERIFY2(out.ok, qPrintable(out.error));
    QVERIFY(transport_.methods.contains(u"PROPFIND"));
    QCOMPARE(out.counts.cameIn, 1);
    QCOMPARE(out.counts.wentUp, 1);
    QVERIFY(state_.syncToken.isEmpty());
    QCOMPARE(phone_->put(QStringLiteral("a.vcf"), phoneCard(QStringLiteral("a"), QStringLiteral("Ann"), QStringLiteral("11"))), 201);
    QCOMPARE(phone_->remove(QStringLiteral("a.vcf")) == 200 ? 0 : 1, 0);
    QCOMPARE(phone_->put(QStringLiteral("c.vcf"), phoneCard(QStringLiteral("c"), QStringLiteral("Cy"), QStringLiteral("3"))), 201);
    out = sync();
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(out.counts.cameIn, 1);
    QCOMPARE(out.counts.deletedHere, 1);
    QStringList names;
    for (const ContactRecord &c : book())
        names << c.Name();
    QCOMPARE(names, (QStringList{"Bob", "Cy"}));
}

void TestSyncFaults::nothingChangedIsOneRequest()
{
    QCOMPARE(phone_->put(QStringLiteral("a.vcf"), phoneCard(QStringLiteral("a"), QStringLiteral("Ann"), QStringLiteral("1"))), 201);
    setBook({contact(QStringLiteral("Bob"), QStringLiteral("2"))});
    QVERIFY(sync().ok);
    SyncOutcome out = sync();
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(transport_.methods, QStringList{"REPORT"});

    // That sync took the token that follows our own upload; from then on
    // nothing is written either: a durable write (a new file renamed over
    // the old) gives the file a new inode and time, though a second may
    // reuse the first one's inode.
    auto written = [](const QString &path) {
        struct stat st{};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return QString();
        return QStringLiteral("%1 %2.%3").arg(st.st_ino).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
    };
    const QString stateBefore = written(syncStatePath(bookPath_)), bookBefore = written(bookPath_);
    QVERIFY(!stateBefore.isEmpty() && !bookBefore.isEmpty());
    QTest::qWait(20); // past the file system's clock tick
    out = sync();
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(transport_.methods, QStringList{"REPORT"});
    QCOMPARE(written(syncStatePath(bookPath_)), stateBefore);
    QCOMPARE(written(bookPath_), bookBefore);

    // A user name given anew is remembered, though nothing else changed.
    options_.user = QStringLiteral("ann@example.org");
    out = sync();
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(transport_.methods, QStringList{"REPORT"});
    SyncState onDisk;
    QString error;
    QVERIFY(readSyncState(syncStatePath(bookPath_), onDisk, error));
    QCOMPARE(onDisk.user, QStringLiteral("ann@example.org"));

    // Those syncs did not read the book, which was as the last one left it;
    // edited since (to the same size), it is read, and the edit goes up.
    QVERIFY(!state_.bookDigest.isEmpty());
    setBook({contact(QStringLiteral("Ann"), QStringLiteral("1")), contact(QStringLiteral("Bob"), QStringLiteral("3"))});
    out = sync();
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(out.counts.changedThere, 1);
    QStringList phones;
    for (const QByteArray &card : phone_->cards())
        phones << contactOfCard(card)->Phone();
    phones.sort();
    QCOMPARE(phones, (QStringList{"1", "3"}));
}

// Cancelled between requests: the sync stops there, and the next completes it.
void TestSyncFaults::cancelled()
{
    std::vector<ContactRecord> contacts;
    for (int i = 0; i < 4; ++i)
        contacts.push_back(contact(QStringLiteral("New %1").arg(i), QString::number(i)));
    setBook(contacts);
    int asked = 0;
    options_.cancelled = [&] { return ++asked > 3; }; // the listing, then two PUTs
    SyncOutcome out = sync();
    QVERIFY(!out.ok);
    QVERIFY2(out.error.contains(u"cancelled"), qPrintable(out.error));
    QCOMPARE(phone_->cards().size(), 2);
    options_.cancelled = {};
    out = sync();
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(phone_->cards().size(), 4);
    QCOMPARE(book().size(), std::size_t(4));
}

void TestSyncFaults::droppedConnectionIsRetriedOnce_data()
{
    QTest::addColumn<int>("drops");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("sent"); // by the transport; Qt itself reconnects once on a fresh connection
    QTest::newRow("dropped once") << 1 << 207 << 1;
    QTest::newRow("dropped twice") << 2 << 207 << 2;
    QTest::newRow("always dropped") << 1000 << 0 << 2;
}

// A server that closes the connection without an answer: sent again
// once, and given up after that.
void TestSyncFaults::droppedConnectionIsRetriedOnce()
{
    QFETCH(int, drops);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            const bool drop = ++connections <= drops;
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, drop] {
                if (!s->readAll().contains("\r\n\r\n") && !drop)
                    return;
                if (drop) {
                    s->close();
                    return;
                }
                const QByteArray body = "<multistatus xmlns=\"DAV:\"/>";
                s->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
        }
    });
    NetworkTransport transport(QString(), QString(), std::chrono::seconds(10));
    QString error;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/book/").arg(server.serverPort()));
    const HttpResponse r = transport.send(carddav::listETags(url), {}, error);
    QTEST(r.status, "status");
    QTEST(transport.requestsSent(), "sent");
    QVERIFY(connections <= 4); // never resent without end
    QCOMPARE(error.isEmpty(), r.status != 0);
}

// A server that takes the request and never answers: the time limit ends it.
void TestSyncFaults::timeLimit()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    NetworkTransport transport(QString(), QString(), std::chrono::milliseconds(300));
    QString error;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/book/").arg(server.serverPort()));
    const HttpResponse r = transport.send(carddav::syncCollection(url, QString()), {}, error);
    QCOMPARE(r.status, 0);
    QVERIFY2(error.contains(u"had no answer within 0.3 s"), qPrintable(error));
    QCOMPARE(transport.requestsSent(), 1);
}

QTEST_GUILESS_MAIN(TestSyncFaults)
#include "tst_syncfaults.moc"
