// The sync's security against real servers: Radicale behind TLS with the
// certificates of a test authority made by openssl (tests/comms'
// make_test_certs.sh), a scripted server that demands Digest, and one that
// redirects to another origin. The test authority stands in the system's
// store only inside this test process; oskelo-sync, run as a program, has
// the system's store alone.

#include "sync/CardDav.h"
#include "sync/NetworkTransport.h"
#include "sync/SyncRun.h"
#include "sync/SyncState.h"
#include "tests/sync/BookFile.h"
#include "tests/sync/Radicale.h"
#include "tests/sync/TestCertificates.h"
#include "tls/CertificateTrust.h"

#include <QSslSocket>
#include <QTemporaryDir>

#include <optional>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

QString sourceFile(const QString &path) { return qEnvironmentVariable("OSKELO_SOURCE_DIR") + u'/' + path; }

// A scripted server of dav_test_server.py; stopped when destroyed.
class ScriptedServer
{
public:
    ~ScriptedServer()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
    bool start(const QStringList &args)
    {
        process.start(QStringLiteral("/usr/bin/python3"), QStringList{sourceFile(QStringLiteral("tests/sync/dav_test_server.py"))} + args);
        if (!process.waitForStarted(5000))
            return false;
        while (!process.canReadLine())
            if (!process.waitForReadyRead(10000))
                return false;
        const QStringList words = QString::fromLatin1(process.readLine()).split(u' ', Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < words.size(); ++i)
            ports << words[i].trimmed().toUShort();
        return words.value(0) == u"PORT" && !ports.isEmpty();
    }
    QString output()
    {
        process.waitForReadyRead(500);
        return QString::fromLatin1(process.readAll());
    }
    QProcess process;
    QList<quint16> ports;
};

// The columns of the refusal tables: the certificate Radicale shows, the
// name it is reached by, and what the refusal says of it.
void addRefusalColumns()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason");
}

struct Refusal
{
    QString certificate, host, reason;
};

} // namespace

class TestSyncTls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void authorityTheSystemTrusts();
    void refused_data();
    void refused();
    void trustedByFingerprint();
    void refusedByTheProgram_data();
    void refusedByTheProgram();
    void digest_data();
    void digest();
    void redirectToAnotherOrigin();
    void passwordInTheAddress();

private:
    struct Run
    {
        int exit = -1;
        QString out, err;
    };
    Run sync(const QString &url, const QStringList &extra = {}, const QString &passwordFile = {});
    bool startRadicale(const QString &certificate);
    void startRadicaleForRefusal(std::optional<Refusal> &row);
    QString fingerprintOf(const QString &name) const { return certs_.fingerprint(name); }

    TestCertificates certs_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Radicale> server_;
    QString bookPath_;
};

void TestSyncTls::initTestCase()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    QVERIFY2(certs_.make(), "openssl could not make the test certificates");
    certs_.trustAuthority();
}

void TestSyncTls::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    bookPath_ = dir_->filePath(QStringLiteral("Book.adr"));
}

void TestSyncTls::cleanup()
{
    server_.reset();
    dir_.reset();
}

bool TestSyncTls::startRadicale(const QString &certificate)
{
    if (!server_)
        server_ = std::make_unique<Radicale>();
    return startRadicaleTls(*server_, dir_->path(), certs_, certificate);
}

// The current row of a refusal table, once Radicale shows its certificate;
// left empty when the test was skipped or failed here.
void TestSyncTls::startRadicaleForRefusal(std::optional<Refusal> &row)
{
    if (!radicaleInstalled())
        QSKIP("Radicale is not installed (Debian package radicale)");
    QFETCH(QString, certificate);
    QFETCH(QString, host);
    QFETCH(QString, reason);
    QVERIFY2(startRadicale(certificate), "Radicale did not start");
    row = Refusal{certificate, host, reason};
}

TestSyncTls::Run TestSyncTls::sync(const QString &url, const QStringList &extra, const QString &passwordFile)
{
    QStringList args{QStringLiteral("--url"), url, QStringLiteral("--user"), RadicaleUser, QStringLiteral("--password-file"),
                     passwordFile.isEmpty() ? dir_->filePath(QStringLiteral("password")) : passwordFile};
    args << extra << bookPath_;
    QProcess p;
    p.start(QStringLiteral(OSKELO_SYNC_PROGRAM), args);
    p.waitForFinished(60000);
    Run r{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
          QString::fromLocal8Bit(p.readAllStandardError())};
    QFile state(bookPath_ + QStringLiteral(".sync"));
    const QByteArray kept = state.open(QIODevice::ReadOnly) ? state.readAll() : QByteArray();
    if (kept.contains(RadicalePassword.toUtf8()) || r.out.contains(RadicalePassword) || r.err.contains(RadicalePassword))
        qFatal("the password was written out");
    return r;
}

// A certificate the system's store accepts needs no trust of the person's.
void TestSyncTls::authorityTheSystemTrusts()
{
    if (!radicaleInstalled())
        QSKIP("Radicale is not installed (Debian package radicale)");
    QVERIFY2(startRadicale(QStringLiteral("good")), "Radicale did not start");
    writeBookFile(bookPath_, {contact(QStringLiteral("Ann Smith"), QStringLiteral("1"))});
    NetworkTransport transport(RadicaleUser, RadicalePassword, std::chrono::seconds(30));
    SyncState state;
    SyncOptions options;
    options.addressBook = QUrl(server_->url() + QStringLiteral("ann/book/"));
    const SyncOutcome outcome = runSync(transport, bookPath_, state, options);
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(outcome.counts.wentUp, 1);
    QVERIFY(!transport.refusal());
    QVERIFY(state.trustedCertificates.empty());
}

// Each certificate the system does not accept: refused with its reason and
// fingerprint and sent no further; trusted by exactly that fingerprint for
// that server and port, taken.
void TestSyncTls::refused_data()
{
    addRefusalColumns();
    QTest::newRow("self-signed") << "selfsigned" << "localhost" << "it is self-signed";
    QTest::newRow("expired") << "expired" << "localhost" << "it expired on 2021-01-01T00:00:00Z";
    QTest::newRow("not yet valid") << "future" << "localhost" << "it is not valid before";
    QTest::newRow("wrong host") << "good" << "127.0.0.1" << "it was issued for another name (localhost), not for 127.0.0.1";
    QTest::newRow("unknown authority") << "stranger" << "localhost" << "it was issued by an unknown issuer (Nobody's authority)";
}

void TestSyncTls::refused()
{
    std::optional<Refusal> row;
    startRadicaleForRefusal(row);
    if (!row)
        return;
    const auto &[certificate, host, reason] = *row;
    const QUrl book(QStringLiteral("https://%1:%2/ann/book/").arg(host).arg(server_->port));
    const QString fingerprint = fingerprintOf(certificate);

    const QString another = fingerprintOf(certificate == u"selfsigned" ? QStringLiteral("stranger") : QStringLiteral("selfsigned"));
    NetworkTransport transport(RadicaleUser, RadicalePassword, std::chrono::seconds(30));
    // Trusted for another port, or another certificate trusted here: refused.
    transport.setTrustedCertificates({{host, server_->port + 1, fingerprint}, {host, server_->port, another}});
    QString error;
    HttpResponse r = transport.send(carddav::listETags(book), {}, error);
    QCOMPARE(r.status, 0);
    QCOMPARE(transport.requestsSent(), 1);
    QVERIFY(transport.refusal());
    QCOMPARE(transport.refusal()->server, host);
    QCOMPARE(transport.refusal()->port, int(server_->port));
    QCOMPARE(transport.refusal()->fingerprint, fingerprint);
    QVERIFY2(transport.refusal()->reasons.join(u';').contains(reason), qPrintable(transport.refusal()->reasons.join(u';')));
    QVERIFY2(error.contains(fingerprint) && error.contains(reason), qPrintable(error));

    // Trusted when asked, the same transport tries again.
    transport.setTrustedCertificates({{host, server_->port, fingerprint}});
    error.clear();
    r = transport.send(carddav::listETags(book), {}, error);
    QVERIFY2(r.status == 207, qPrintable(error));
    QVERIFY(!transport.refusal());
}

// oskelo-sync refuses a certificate the system does not accept, saying how
// to trust it; trusted by its fingerprint it syncs and remembers the trust
// in the book's account; a changed certificate is refused again.
void TestSyncTls::trustedByFingerprint()
{
    if (!radicaleInstalled())
        QSKIP("Radicale is not installed (Debian package radicale)");
    QVERIFY2(startRadicale(QStringLiteral("selfsigned")), "Radicale did not start");
    writeBookFile(bookPath_, {contact(QStringLiteral("Ann Smith"), QStringLiteral("1"))});
    const QString url = server_->url();
    const QString fingerprint = fingerprintOf(QStringLiteral("selfsigned"));

    Run r = sync(url);
    QCOMPARE(r.exit, 1);
    QVERIFY2(r.err.contains(QStringLiteral("the certificate of localhost:%1 is not accepted: it is self-signed").arg(server_->port)),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("oskelo-sync --trust-certificate %1 %2").arg(fingerprint, bookPath_)), qPrintable(r.err));
    QVERIFY(!QFile::exists(bookPath_ + QStringLiteral(".sync")));

    // Another certificate's fingerprint trusts nothing.
    const QString other = fingerprintOf(QStringLiteral("stranger"));
    r = sync(url, {QStringLiteral("--trust-certificate"), other});
    QCOMPARE(r.exit, 1);
    QVERIFY2(r.err.contains(u"It is not the certificate given with --trust-certificate"), qPrintable(r.err));
    QVERIFY(!QFile::exists(bookPath_ + QStringLiteral(".sync")));

    // As openssl prints it, lower case without colons too.
    r = sync(url, {QStringLiteral("--trust-certificate"), fingerprint.toLower().remove(u':')});
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(u"1 went up"), qPrintable(r.out));
    SyncState state;
    QString error;
    QVERIFY(readSyncState(bookPath_ + QStringLiteral(".sync"), state, error));
    QCOMPARE(state.trustedCertificates,
             (std::vector<TrustedCertificate>{{QStringLiteral("localhost"), int(server_->port), fingerprint}}));

    r = sync(url);
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    const std::vector<TrustedCertificate> trusted = state.trustedCertificates;

    QVERIFY2(startRadicale(QStringLiteral("stranger")), "Radicale did not start again");
    r = sync(url);
    QCOMPARE(r.exit, 1);
    QVERIFY2(r.err.contains(u"unknown issuer") && r.err.contains(other), qPrintable(r.err));
    QVERIFY(readSyncState(bookPath_ + QStringLiteral(".sync"), state, error));
    QCOMPARE(state.trustedCertificates, trusted);
}

// oskelo-sync has the system's store alone: the test authority is unknown
// to it, and each refusal says why, with the fingerprint and how to trust.
void TestSyncTls::refusedByTheProgram_data()
{
    addRefusalColumns();
    QTest::newRow("the test authority") << "good" << "localhost" << "it was issued by an unknown issuer (Oskelo test authority)";
    QTest::newRow("wrong host") << "selfsigned" << "127.0.0.1" << "it was issued for another name (localhost), not for 127.0.0.1";
    QTest::newRow("expired") << "expired" << "localhost" << "it expired on 2021-01-01T00:00:00Z";
}

void TestSyncTls::refusedByTheProgram()
{
    std::optional<Refusal> row;
    startRadicaleForRefusal(row);
    if (!row)
        return;
    const auto &[certificate, host, reason] = *row;
    const Run r = sync(QStringLiteral("https://%1:%2/").arg(host).arg(server_->port));
    QCOMPARE(r.exit, 1);
    QVERIFY2(r.err.contains(QStringLiteral("the certificate of %1:%2 is not accepted: ").arg(host).arg(server_->port))
                 && r.err.contains(reason),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("--trust-certificate %1").arg(fingerprintOf(certificate))),
             qPrintable(r.err));
    QVERIFY(!QFile::exists(bookPath_ + QStringLiteral(".sync")));
}

// Digest, as a server that speaks nothing else asks for it, over loopback.
void TestSyncTls::digest_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("says");
    QTest::newRow("right password") << RadicalePassword.toUtf8() << 0 << "";
    QTest::newRow("wrong password") << QByteArray("nope") << 1 << "refused the user name or password";
}

void TestSyncTls::digest()
{
    ScriptedServer server;
    QVERIFY2(server.start({QStringLiteral("digest"), RadicaleUser, RadicalePassword}), "the Digest server did not start");
    QFETCH(QByteArray, password);
    QFile file(dir_->filePath(QStringLiteral("pw")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(password + '\n');
    file.close();
    const Run r = sync(QStringLiteral("http://127.0.0.1:%1/book/").arg(server.ports[0]), {}, file.fileName());
    QFETCH(int, exit);
    QFETCH(QString, says);
    QVERIFY2(r.exit == exit, qPrintable(r.err));
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
}

// A redirect to another origin is followed without the credentials, and
// the server there that asks for them is named, not answered.
void TestSyncTls::redirectToAnotherOrigin()
{
    ScriptedServer server;
    QVERIFY2(server.start({QStringLiteral("redirect")}), "the redirecting server did not start");
    QFile file(dir_->filePath(QStringLiteral("password")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(RadicalePassword.toUtf8() + '\n');
    file.close();
    const Run r = sync(QStringLiteral("http://127.0.0.1:%1/book/").arg(server.ports[0]));
    QCOMPARE(r.exit, 1);
    QVERIFY2(r.err.contains(QStringLiteral("http://127.0.0.1:%1 asks for the password, but it is not the server named")
                                .arg(server.ports[1])),
             qPrintable(r.err));
    const QString seen = server.output();
    QVERIFY2(seen.contains(u"PLAIN") && !seen.contains(u"AUTHORIZATION"), qPrintable(seen));
    QVERIFY(!QFile::exists(bookPath_ + QStringLiteral(".sync")));
}

// A password in the address would be remembered with it: refused, unsaid.
void TestSyncTls::passwordInTheAddress()
{
    QFile file(dir_->filePath(QStringLiteral("password")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(RadicalePassword.toUtf8() + '\n');
    file.close();
    const Run r = sync(QStringLiteral("https://ann:%1@dav.example.org/").arg(RadicalePassword));
    QCOMPARE(r.exit, 2);
    QVERIFY2(r.err.contains(u"holds a password; give the password with --password-file"), qPrintable(r.err));
    QVERIFY(!QFile::exists(bookPath_ + QStringLiteral(".sync")));
}

QTEST_GUILESS_MAIN(TestSyncTls)
#include "tst_synctls.moc"
