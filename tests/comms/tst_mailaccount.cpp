// The mail composer with a mail account, driven offscreen through real
// servers in the test's private network: Exim (STARTTLS on 587, TLS on 465,
// AUTH PLAIN and LOGIN only once encrypted, a certificate from a test
// authority made with openssl), aiosmtpd for the certificates the system
// must refuse and for a server without STARTTLS, scripted servers for a
// failing handshake and for sign-in on a connection that is not encrypted,
// and GNOME Keyring on a private D-Bus for the password.
//
// The run has a home and a temporary folder of its own, so that the search
// for the password in every file it wrote covers them whole.

#include "tests/comms/MailParser.h"
#include "tests/comms/NetworkTestSupport.h"

#include "comms/CommsCommands.h"
#include "comms/MailAccount.h"
#include "core/Keyring.h"
#include "comms/frmMail.h"
#include "comms/frmMailAccount.h"
#include "keyring/QtKeychainStore.h"
#include "core/ProgramState.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <memory>

#include <cstdlib>

#include <sys/stat.h>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

const QString User = QStringLiteral("ann");
const QString Elsewhere = QStringLiteral("192.0.2.10"); // on the loopback device, but not a loopback address

// Finds the helper scripts through OSKELO_SOURCE_DIR, which has to be set in the environment of
// the run; without it the path would start at the root folder.
QString sourceFile(const QString &name)
{
    return QString::fromLocal8Bit(qgetenv("OSKELO_SOURCE_DIR")) + QStringLiteral("/tests/comms/") + name;
}

// True when the program started, ended by itself within a minute and returned 0. Its output goes
// to the test's own, so the reason for a failure can be read there. The input channel is closed
// after writing, as a program that reads to the end would otherwise wait until the limit.
bool run(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return false;
    p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The mails in a maildir, read and removed.
QList<QByteArray> takeMails(const QString &box)
{
    QList<QByteArray> mails;
    // In a maildir a mail is moved into "new" when it is completely written, so no half mail is
    // read here. A folder that does not exist yet gives an empty list.
    const QDir dir(box + QStringLiteral("/new"));
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            mails << f.readAll();
        // Removing each mail makes the next call return new arrivals alone, which is how the tests
        // count what one send delivered.
        f.remove();
    }
    return mails;
}

// Every regular file under `folder` that holds one of `needles`.
QStringList filesHolding(const QString &folder, const QList<QByteArray> &needles)
{
    QStringList found;
    // Hidden files are asked for by name because settings and keyrings usually live in folders
    // that start with a dot. Symbolic links are left out, so the search stays inside the folder.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        for (const QByteArray &n : needles) {
            if (bytes.contains(n)) {
                found << path;
                // One match is enough; a file with several forms is listed once.
                break;
            }
        }
    }
    return found;
}

// A mail server that offers what `ehlo` says, takes every password and
// records every line.
class SignInServer : public ScriptedServer
{
public:
    // In an SMTP reply "250-" announces more lines and "250 " marks the last. A test that offers
    // something else sets this before the composer connects.
    QByteArray ehlo = "250-elsewhere\r\n250 AUTH PLAIN LOGIN\r\n";
    SignInServer()
    {
        onConnect = [](QTcpSocket *s) { s->write("220 elsewhere ready\r\n"); };
        // Works as a small state machine over all bytes received so far: offset_ marks where the
        // unread part begins, inData_ tells mail text from commands, and tlsAsked_ ends the
        // reading of lines altogether.
        onData = [this](QTcpSocket *s, const QByteArray &all) {
            if (tlsAsked_) {
                // The client's hello, answered with plain text.
                s->write("this is no TLS record at all\r\n");
                return;
            }
            while (true) {
                // A line that has not fully arrived is left alone; offset_ stays where it is, and
                // the next call finds the line whole.
                const qsizetype end = all.indexOf("\r\n", offset_);
                if (end < 0)
                    return;
                const QByteArray line = all.mid(offset_, end - offset_);
                offset_ = end + 2;
                // Mail text is swallowed up to the lone dot, so that a text line such as "QUIT" is
                // not taken for a command and gets no reply.
                if (inData_) {
                    if (line == ".") {
                        inData_ = false;
                        s->write("250 taken\r\n");
                    }
                    continue;
                }
                if (line.startsWith("EHLO"))
                    s->write(ehlo);
                else if (line.startsWith("AUTH"))
                    s->write("235 welcome\r\n");
                else if (line == "DATA") {
                    inData_ = true;
                    s->write("354 go\r\n");
                } else if (line == "QUIT") {
                    s->write("221 bye\r\n");
                    s->disconnectFromHost();
                    return;
                } else if (line == "STARTTLS") {
                    // Says yes, then answers the handshake with plain text.
                    s->write("220 go ahead\r\n");
                    // Set for the next call: whatever follows is the start of a handshake, not
                    // lines of SMTP.
                    tlsAsked_ = true;
                    return;
                } else
                    s->write("250 OK\r\n");
            }
        };
    }
    // For a second connection to the same server: lines are read from the first byte again,
    // outside any mail text.
    void reset() { offset_ = 0; inData_ = false; }

private:
    bool tlsAsked_ = false;
    qsizetype offset_ = 0;
    bool inData_ = false;
};

} // namespace

// Sends mails from the composer through servers that initTestCase() sets up for the whole run:
// Exim, a private session bus and the test's certificates. init() gives each test fresh settings,
// an empty password memory and the same keyring store, so nothing but what lies in the keyring
// carries over. Tests queue the answers to the dialogs first, then send, then check the status,
// what was asked and what the server saw. The order of the slots matters: the keyring is started
// in the last test but one, and the search of the files comes last, when the others have written
// theirs.
class tst_mailaccount : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void accountDialogAndSettings();
    void noAccountKeepsThePlainDialogue();
    void sendThroughExim_data();
    void sendThroughExim();
    void wrongPasswordAsksAgain();
    void refusedCertificate_data();
    void refusedCertificate();
    void changedCertificateAsksAgain();
    void startTlsMissing();
    void failingHandshake();
    void signInInClear();
    void passwordInTheKeyring();
    void passwordInNoFile();

private:
    frmMail *openComposer();
    // The composer with a subject and a text, ready to send.
    void openWithMessage();
    template <class T = QWidget>
    T *find(const char *name) const
    {
        return controlIn<T>(frmMail::openWindow(), name);
    }
    // The user name is always User, the one Exim's configuration knows. A test that needs another
    // calls writeMailAccount itself.
    void setAccount(const QString &server, int port, SmtpSecurity security, bool signIn = true);
    // Sends, and waits until the dialogue has ended (the status says how).
    QString sendAndWait();
    void startFaultServer(const QString &cert, bool tls = true);

    std::unique_ptr<ProgramFixture> fixture;
    // Holds the files of the servers for the whole run. It is declared before them and so
    // destroyed after them, as members go in reverse order.
    QTemporaryDir work;
    // "Pw", a random 64-bit number in hexadecimal and "x9". Letters and digits alone need no
    // escaping in Exim's configuration, and a random value cannot turn up in a file by chance.
    QString password;
    QString certs, eximBox, faultBox, faultRecord;
    std::unique_ptr<ServerProcess> exim, faultServer, bus;
    QProcess keyringDaemon;
    // Empty when the servers may be used. Otherwise it holds the reason, and init() skips each
    // test with it.
    QString setupFailure;
    std::unique_ptr<QtKeychainStore> keyring;
    QList<QString> statuses;
    // Each value the progress bar took during sendAndWait(), over all sends of one test; init()
    // empties it.
    QList<int> progressValues;
};

void tst_mailaccount::initTestCase()
{
    if (!privateNetworkMissing().isEmpty()) {
        setupFailure = privateNetworkMissing();
        return;
    }
    QVERIFY(work.isValid());
    // QTemporaryDir makes a folder for its owner alone, but Exim runs as a user of its own and has
    // to reach its spool and the certificates in here.
    QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                           | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    // A password of this run, found nowhere else.
    password = QStringLiteral("Pw") + QString::number(QRandomGenerator::system()->generate64(), 16) + QStringLiteral("x9");
    certs = work.filePath(QStringLiteral("certs"));
    QDir().mkpath(certs);
    QVERIFY2(run(QStringLiteral("/bin/sh"), {sourceFile(QStringLiteral("make_test_certs.sh")), certs}),
             "openssl could not make the test certificates");
    // The test authority stands in the system's store, as a provider's
    // authority does.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // A TLS socket takes the default configuration when it is made, so the authority has to be
    // added before the first composer opens.
    tls.addCaCertificates(QSslCertificate::fromPath(certs + QStringLiteral("/ca.crt")));
    QSslConfiguration::setDefaultConfiguration(tls);
    // Lets a scripted server listen on an address that is reachable without any network and yet
    // does not begin with 127, which is what the test of signing in without encryption needs.
    QVERIFY(run(QStringLiteral("ip"), {"addr", "add", Elsewhere + "/32", "dev", "lo"}));

    // Exim, with a configuration of the test's own.
    const QString spool = work.filePath(QStringLiteral("spool"));
    eximBox = work.filePath(QStringLiteral("exim-box"));
    for (const QString &d : {spool, eximBox})
        QDir().mkpath(d);
    // Exim drops its rights to Debian-exim and must be able to write its spool and the maildir.
    QVERIFY(run(QStringLiteral("chown"), {"-R", "Debian-exim:Debian-exim", spool, eximBox}));
    const QString config = work.filePath(QStringLiteral("exim.conf"));
    QFile conf(config);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // Port 465 speaks TLS from the first byte, while 587 starts in clear. AUTH is offered once a
    // cipher is in use, and a recipient is accepted after sign-in alone. PLAIN sends three
    // strings, of which the user and the password are the second and third, hence $auth2 and
    // $auth3; LOGIN's two prompts fill $auth1 and $auth2. One call of arg() fills in all five
    // values, so a filled-in value is not searched for further markers.
    conf.write(QStringLiteral(R"(primary_hostname = localhost
exim_user = Debian-exim
exim_group = Debian-exim
keep_environment =
spool_directory = %1
log_file_path = %1/%slog
local_interfaces = 127.0.0.1
daemon_smtp_ports = 587 : 465
tls_on_connect_ports = 465
tls_advertise_hosts = *
tls_certificate = %2/good.crt
tls_privatekey = %2/good.key
auth_advertise_hosts = ${if eq{$tls_in_cipher}{}{}{*}}
host_lookup =
rfc1413_hosts =
acl_smtp_rcpt = acl_rcpt
begin acl
acl_rcpt:
  accept authenticated = *
  deny message = sign in first
begin routers
everything:
  driver = accept
  transport = box
begin transports
box:
  driver = appendfile
  directory = %3
  maildir_format
  create_directory
  user = Debian-exim
  group = Debian-exim
  mode = 0644
begin authenticators
plain:
  driver = plaintext
  public_name = PLAIN
  server_prompts = :
  server_condition = ${if and {{eq{$auth2}{%4}}{eq{$auth3}{%5}}}}
  server_set_id = $auth2
login:
  driver = plaintext
  public_name = LOGIN
  server_prompts = "Username:: : Password::"
  server_condition = ${if and {{eq{$auth1}{%4}}{eq{$auth2}{%5}}}}
  server_set_id = $auth1
)")
                   .arg(spool, certs, eximBox, User, password)
                   .toUtf8());
    conf.close();
    // "-bdf" keeps the daemon in the foreground, so the process started here is the one that is
    // stopped at the end.
    exim = std::make_unique<ServerProcess>(QStringLiteral("/usr/sbin/exim4"), QStringList{"-bdf", "-C", config});
    QVERIFY2(exim->started(), "cannot start exim4");
    QVERIFY2(waitForListener(QStringLiteral("127.0.0.1"), 587), "Exim does not listen on port 587");
    QVERIFY2(waitForListener(QStringLiteral("127.0.0.1"), 465), "Exim does not listen on port 465");

    // A private session bus, without service activation, so that no
    // keyring starts unless the test starts one.
    const QString busConfig = work.filePath(QStringLiteral("bus.conf"));
    QFile bc(busConfig);
    QVERIFY(bc.open(QIODevice::WriteOnly));
    bc.write(QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1/bus</listen>"
                            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                 .arg(work.path())
                 .toUtf8());
    bc.close();
    bus = std::make_unique<ServerProcess>(QStringLiteral("dbus-daemon"),
                                          QStringList{"--nofork", "--config-file=" + busConfig});
    QVERIFY2(bus->started(), "cannot start dbus-daemon");
    // The socket file appears when the bus is ready to be spoken to. The loop waits up to five
    // seconds, 100 times 50 ms.
    for (int i = 0; i < 100 && !QFile::exists(work.filePath(QStringLiteral("bus"))); ++i)
        QTest::qWait(50);
    // Must come before the first use of the session bus, as Qt keeps the connection it has once
    // made. The keyring store is therefore created after it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + work.filePath(QStringLiteral("bus")).toLocal8Bit());
    keyring = std::make_unique<QtKeychainStore>();
    faultBox = work.filePath(QStringLiteral("fault-box"));
    faultRecord = work.filePath(QStringLiteral("fault-record"));
}

void tst_mailaccount::cleanupTestCase()
{
    faultServer.reset();
    exim.reset();
    // The keyring daemon goes before the bus it is connected to.
    stopProcess(keyringDaemon);
    bus.reset();
}

void tst_mailaccount::init()
{
    if (!setupFailure.isEmpty())
        QSKIP(qPrintable(QStringLiteral("needs the test servers: ") + setupFailure));
    fixture = std::make_unique<ProgramFixture>();
    // Replaces the dialogue's pauses by nothing, so that the tests do not wait for them.
    oskelo::testing::setSmtpPause([](std::chrono::milliseconds) {});
    oskelo::testing::setKeyring(keyring.get());
    // Passwords are remembered for the length of a run, and all the tests share one process.
    // Without this a test would not be asked for a password an earlier one had typed.
    oskelo::testing::forgetMailPasswords();
    // The settings lie in the fixture's folder, so accounts, trusted certificates and
    // confirmations of one test are gone in the next.
    state().SettingsPath = fixture->path(QStringLiteral("oskelo.ini"));
    setTable({makeRecord({"Bob", "555-1234", "bob@example.org"})});
    state().CurrentRecord = 1;
    state().Settings.Name = QStringLiteral("Ann Smith");
    state().Settings.EmailAddress = QStringLiteral("ann@example.org");
    // Takes away mails left by the test before, which would spoil the counts.
    takeMails(eximBox);
    statuses.clear();
    progressValues.clear();
}

void tst_mailaccount::cleanup()
{
    // Frees port 2587 for the next test that starts the server.
    faultServer.reset();
    deleteAllWindows();
    oskelo::testing::setSmtpPause({});
    // The store itself lives on in the class; what is taken back here is the program's pointer to
    // it.
    oskelo::testing::setKeyring(nullptr);
    fixture.reset();
}

frmMail *tst_mailaccount::openComposer()
{
    ShowMailComposer();
    return onScreen(frmMail::openWindow());
}

void tst_mailaccount::openWithMessage()
{
    openComposer();
    find<QLineEdit>("Text4")->setText(QStringLiteral("Plans"));
    find<QPlainTextEdit>("Text5")->setPlainText(QStringLiteral("Noon."));
}

void tst_mailaccount::setAccount(const QString &server, int port, SmtpSecurity security, bool signIn)
{
    writeMailAccount({server, port, security, signIn, User});
}

// Needs an open composer. It clicks the send button and runs the event loop until the dialogue has
// ended or 20 seconds are over. It returns the status as it then is, so a dialogue that hangs
// shows up in the caller's comparison with the step it hung at.
QString tst_mailaccount::sendAndWait()
{
    frmMail *w = frmMail::openWindow();
    auto *bar = find<QProgressBar>("ProgressBar1");
    const QMetaObject::Connection watch =
        connect(bar, &QProgressBar::valueChanged, this, [this](int v) { progressValues << v; });
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    // Three statuses mean the end by themselves. For other texts the socket has to be closed too,
    // and the status must not name a step under way, because the socket is also unconnected just
    // after the click, before the connection begins.
    const auto ended = [&] {
        const QString s = w->statusText();
        return s == u"Message sent!" || s.startsWith(u"Error") || s.startsWith(u"Not sent")
               || (!w->socket()->isOpen() && w->socket()->state() == QAbstractSocket::UnconnectedState
                   && !s.startsWith(u"Connect") && !s.startsWith(u"Securing") && !s.startsWith(u"Signing")
                   && !s.startsWith(u"Sending"));
    };
    QElapsedTimer t;
    t.start();
    while (!ended() && t.elapsed() < 20000)
        QTest::qWait(10);
    // Lets the last signals come through, such as the progress bar's return to 0, before the watch
    // on it ends.
    QTest::qWait(50);
    disconnect(watch);
    return w->statusText();
}

void tst_mailaccount::startFaultServer(const QString &cert, bool tls)
{
    // The record then holds nothing but what this server sees, also when a test starts a second
    // one.
    QFile::remove(faultRecord);
    QStringList args{sourceFile(QStringLiteral("smtp_tls_server.py")),
                     "--port",
                     "2587",
                     "--password",
                     password,
                     "--record",
                     faultRecord,
                     "--box",
                     faultBox};
    if (tls)
        args << "--cert" << certs + "/" + cert + ".crt" << "--key" << certs + "/" + cert + ".key";
    else
        args << "--no-tls";
    faultServer = std::make_unique<ServerProcess>(QStringLiteral("/usr/bin/python3"), args);
    QVERIFY(faultServer->started());
    QVERIFY2(waitForListener(QStringLiteral("127.0.0.1"), 2587), "aiosmtpd does not listen");
    QFile::remove(faultRecord); // the listener probe's own connection
}

// ---- the account dialog

void tst_mailaccount::accountDialogAndSettings()
{
    // The file starts with a section of its own, so that the comparison after OK also shows that
    // existing lines are kept and the account is added behind them.
    fixture->writeFile(QStringLiteral("oskelo.ini"), "[User]\r\nName=Ann Smith\r\n");
    openComposer();
    find<QAction>("mnuMailAccount")->trigger();
    frmMailAccount *d = frmMailAccount::openDialog();
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->windowTitle(), QStringLiteral("Mail account"));
    // No account yet: the usual submission set-up is offered.
    QCOMPARE(d->findChild<QSpinBox *>("txtPort")->value(), 587);
    QCOMPARE(d->findChild<QComboBox *>("cboSecurity")->currentText(), QStringLiteral("STARTTLS"));
    QVERIFY(d->findChild<QCheckBox *>("chkSignIn")->isChecked());
    d->findChild<QLineEdit *>("txtServer")->setText(QStringLiteral("smtp.example.org"));
    // The usual port follows the security; one set by hand stays.
    d->findChild<QComboBox *>("cboSecurity")->setCurrentIndex(2);
    QCOMPARE(d->findChild<QSpinBox *>("txtPort")->value(), 465);
    d->findChild<QSpinBox *>("txtPort")->setValue(2465);
    // Back to STARTTLS. The port is now 2465, no usual port of any choice, so it must not be
    // replaced by 587.
    d->findChild<QComboBox *>("cboSecurity")->setCurrentIndex(1);
    QCOMPARE(d->findChild<QSpinBox *>("txtPort")->value(), 2465);
    d->findChild<QLineEdit *>("txtUser")->setText(QStringLiteral("ann@example.org"));
    QTest::mouseClick(d->findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    QTRY_VERIFY(!frmMailAccount::openDialog());
    QCOMPARE(fixture->readFile(QStringLiteral("oskelo.ini")),
             QByteArray("[User]\r\nName=Ann Smith\r\n[Mail account]\r\nServer=smtp.example.org\r\nPort=2465\r\n"
                        "Security=STARTTLS\r\nSign in=1\r\nUser name=ann@example.org\r\n"));
    QCOMPARE(frmMail::openWindow()->statusText(), QStringLiteral("Server: smtp.example.org"));

    // Read back as written, and shown again by the next opening.
    const MailAccount expected{QStringLiteral("smtp.example.org"), 2465, SmtpSecurity::StartTls, true,
                               QStringLiteral("ann@example.org")};
    QCOMPARE(readMailAccount(), std::optional<MailAccount>(expected));
    find<QAction>("mnuMailAccount")->trigger();
    d = frmMailAccount::openDialog();
    QCOMPARE(d->account(), expected);
    // Two changes and then Cancel: the account read back afterwards must still be the one stored.
    d->findChild<QCheckBox *>("chkSignIn")->setChecked(false);
    d->findChild<QComboBox *>("cboSecurity")->setCurrentIndex(0);
    QTest::mouseClick(d->findChild<QPushButton *>("cmdCancel"), Qt::LeftButton);
    QCOMPARE(readMailAccount(), std::optional<MailAccount>(expected));
}

void tst_mailaccount::noAccountKeepsThePlainDialogue()
{
    // An empty server is no account: the composer asks for the SMTP server
    // as it always has.
    setAccount(QString(), 587, SmtpSecurity::StartTls);
    QCOMPARE(readMailAccount(), std::nullopt);
    openWithMessage();
    // With the plain dialogue's own server empty as well, the click ends in that dialogue's
    // message, which shows that the account's path was not taken.
    state().Settings.SmtpServer.clear();
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(fixture->dialogs.messages(), QStringList{"Please enter mail server from the options menu!"});
}

// ---- sends through Exim

void tst_mailaccount::sendThroughExim_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("security");
    QTest::newRow("STARTTLS on 587") << 587 << int(SmtpSecurity::StartTls);
    QTest::newRow("TLS on 465") << 465 << int(SmtpSecurity::Tls);
}

void tst_mailaccount::sendThroughExim()
{
    QFETCH(int, port);
    QFETCH(int, security);
    // The server is named "localhost" and not by its number, as the certificate is checked against
    // the name that was asked for.
    setAccount(QStringLiteral("localhost"), port, SmtpSecurity(security));
    frmMail *w = openComposer();
    find<QLineEdit>("Text4")->setText(QStringLiteral("Grüße aus Köln"));
    // A line that starts with a dot is sent with a second one in SMTP, since a lone dot ends the
    // mail. The server takes it off again, so the mail must arrive with exactly one.
    find<QPlainTextEdit>("Text5")->setPlainText(QStringLiteral("Hello Bob,\n.hidden dot line\nÀ bientôt — Ann"));
    fixture->dialogs.answerInput(password);
    QCOMPARE(sendAndWait(), QStringLiteral("Message sent!"));
    // The keyring had nothing: the password was asked, masked.
    QCOMPARE(fixture->dialogs.shown().size(), 1);
    QCOMPARE(fixture->dialogs.shown().constFirst().text, QStringLiteral("Password of ann on localhost:"));
    // The bar passes through 10 and is back at 0 when the mail has gone.
    QCOMPARE(progressValues.last(), 0);
    QVERIFY(progressValues.contains(10));
    QVERIFY(progressValues.contains(3)); // the handshake's step
    QVERIFY(progressValues.contains(4)); // the sign-in's
    QVERIFY(w->dialogue().isEncrypted());

    QList<QByteArray> mails;
    // Exim accepts a mail first and delivers it a moment later, so the box is looked at
    // repeatedly. takeMails() removes what it reads, hence the adding up: a mail found in one
    // round would be missing in the next.
    QTRY_VERIFY_WITH_TIMEOUT(!(mails += takeMails(eximBox)).isEmpty(), 10000);
    QCOMPARE(mails.size(), 1);
    const QJsonObject mail = parseMail(mails.constFirst());
    QCOMPARE(mail["To"].toString(), QStringLiteral("bob@example.org"));
    QCOMPARE(mail["From.name"].toString(), QStringLiteral("Ann Smith"));
    QCOMPARE(mail["From.address"].toString(), QStringLiteral("ann@example.org"));
    QCOMPARE(mail["Subject"].toString(), QStringLiteral("Grüße aus Köln"));
    QCOMPARE(mail["body"].toString(), QStringLiteral("Hello Bob,\n.hidden dot line\nÀ bientôt — Ann\n"));
    QCOMPARE(mail["defects"].toArray().size(), 0);

    // The password stays for the run: the next send asks nothing.
    fixture->dialogs.clear();
    QCOMPARE(sendAndWait(), QStringLiteral("Message sent!"));
    QVERIFY(fixture->dialogs.shown().isEmpty());
}

void tst_mailaccount::wrongPasswordAsksAgain()
{
    setAccount(QStringLiteral("localhost"), 587, SmtpSecurity::StartTls);
    openWithMessage();
    // The wrong password is all that is prepared; no "yes" is queued for the question that follows
    // the refusal.
    fixture->dialogs.answerInput(QStringLiteral("wrong"));
    // First refused: no new password. Then asked again, and right.
    QCOMPARE(sendAndWait(), QStringLiteral("Error while sending message!"));
    QCOMPARE(fixture->dialogs.questions().size(), 1);
    QVERIFY(fixture->dialogs.questions().constFirst().startsWith(
        u"The server refused the user name or password.\n\n535 Incorrect authentication data"));
    QVERIFY(fixture->dialogs.questions().constFirst().endsWith(u"Enter the password again?"));
    QVERIFY(takeMails(eximBox).isEmpty());

    fixture->dialogs.clear();
    fixture->dialogs.answerYes();
    fixture->dialogs.answerInput(password);
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(frmMail::openWindow()->statusText(), QStringLiteral("Message sent!"), 20000);
    // One question again: this send began with the wrong password still remembered, was refused,
    // and asked for the right one after the "yes".
    QCOMPARE(fixture->dialogs.questions().size(), 1);
    QList<QByteArray> mails;
    QTRY_VERIFY_WITH_TIMEOUT(!(mails += takeMails(eximBox)).isEmpty(), 10000);
    QCOMPARE(mails.size(), 1);
}

// ---- certificates

void tst_mailaccount::refusedCertificate_data()
{
    QTest::addColumn<QString>("cert");
    QTest::addColumn<QString>("reason");
    QTest::newRow("expired") << "expired" << "it expired on 2021-01-01T00:00:00Z";
    QTest::newRow("not yet valid") << "future" << "it is not valid before";
    QTest::newRow("self-signed") << "selfsigned" << "it is self-signed";
    QTest::newRow("another name") << "other" << "it was issued for another name (other.example), not for localhost";
    QTest::newRow("unknown issuer") << "stranger" << "it was issued by an unknown issuer (Nobody's authority)";
}

void tst_mailaccount::refusedCertificate()
{
    QFETCH(QString, cert);
    QFETCH(QString, reason);
    startFaultServer(cert);
    setAccount(QStringLiteral("localhost"), 2587, SmtpSecurity::StartTls);
    openWithMessage();
    fixture->dialogs.answerInput(password);
    fixture->dialogs.answerNo();
    QCOMPARE(sendAndWait(), QStringLiteral("Error while sending message!"));
    const QSslCertificate served = QSslCertificate::fromPath(certs + "/" + cert + ".crt").value(0);
    // The form the program shows and stores: SHA-256 as pairs of capital hexadecimal digits with
    // colons between them, so the bytes 0a ff become "0A:FF".
    const QString fingerprint = QString::fromLatin1(served.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    QCOMPARE(fixture->dialogs.questions().size(), 1);
    const QString question = fixture->dialogs.questions().constFirst();
    QVERIFY2(question.startsWith(u"The certificate of localhost is not accepted: "), qPrintable(question));
    QVERIFY2(question.contains(reason), qPrintable(question));
    QVERIFY(question.contains(u"Nothing was sent."));
    QVERIFY(question.contains(fingerprint));
    // Leaves the server time to write down anything that might still come after the refusal.
    QTest::qWait(200);
    QFile record(faultRecord);
    QVERIFY(record.open(QIODevice::ReadOnly));
    // The dialogue stopped at STARTTLS: no sign-in, no sender and no recipient reached the server.
    QCOMPARE(record.readAll(), QByteArray("EHLO\nSTARTTLS\n"));
    QCOMPARE(trustedCertificate(QStringLiteral("localhost"), 2587), QString());

    // Trusted: stored by fingerprint, and the mail goes.
    fixture->dialogs.clear();
    fixture->dialogs.answerYes();
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(frmMail::openWindow()->statusText(), QStringLiteral("Message sent!"), 20000);
    QCOMPARE(trustedCertificate(QStringLiteral("localhost"), 2587), fingerprint);
    // The key holds the port besides the host, so the trust counts for this one service and not
    // for the whole machine.
    QVERIFY(fixture->readFile(QStringLiteral("oskelo.ini")).contains("Certificate localhost:2587=" + fingerprint.toLatin1()));
    // Asked no more for that certificate.
    fixture->dialogs.clear();
    QCOMPARE(sendAndWait(), QStringLiteral("Message sent!"));
    QVERIFY(fixture->dialogs.questions().isEmpty());
}

void tst_mailaccount::changedCertificateAsksAgain()
{
    startFaultServer(QStringLiteral("selfsigned"));
    setAccount(QStringLiteral("localhost"), 2587, SmtpSecurity::StartTls);
    const QSslCertificate old = QSslCertificate::fromPath(certs + "/selfsigned.crt").value(0);
    trustCertificate(QStringLiteral("localhost"), 2587,
                     QString::fromLatin1(old.digest(QCryptographicHash::Sha256).toHex(':').toUpper()));
    // The first server has to be gone before the second starts, as both use port 2587. Assigning
    // the new one would start it while the old one still ran.
    faultServer.reset();
    startFaultServer(QStringLiteral("stranger"));
    openWithMessage();
    fixture->dialogs.answerInput(password);
    fixture->dialogs.answerNo();
    QCOMPARE(sendAndWait(), QStringLiteral("Error while sending message!"));
    QCOMPARE(fixture->dialogs.questions().size(), 1);
    QVERIFY(fixture->dialogs.questions().constFirst().contains(u"unknown issuer"));
}

// ---- no way round the protection

void tst_mailaccount::startTlsMissing()
{
    startFaultServer(QString(), false);
    setAccount(QStringLiteral("localhost"), 2587, SmtpSecurity::StartTls);
    openWithMessage();
    fixture->dialogs.answerInput(password);
    QCOMPARE(sendAndWait(), QStringLiteral("Error while sending message!"));
    // This is a message and not a question: the user is offered no way to go on without
    // encryption.
    QCOMPARE(fixture->dialogs.messages(),
             QStringList{"The server does not offer STARTTLS, so the connection cannot be encrypted. Nothing was "
                         "sent, and no password."});
    QTest::qWait(200);
    QFile record(faultRecord);
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QByteArray lines = record.readAll();
    QVERIFY2(!lines.contains("AUTH"), lines.constData());
    QVERIFY(!lines.contains("MAIL"));
}

void tst_mailaccount::failingHandshake()
{
    SignInServer server;
    // Offers STARTTLS, which the server's usual greeting lacks. Its answer to the handshake is
    // plain text, so the handshake fails after the server has agreed to it.
    server.ehlo = "250-elsewhere\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n";
    QVERIFY(server.listen(QStringLiteral("127.0.0.1"), 2588));
    setAccount(QStringLiteral("localhost"), 2588, SmtpSecurity::StartTls);
    openWithMessage();
    fixture->dialogs.answerInput(password);
    QCOMPARE(sendAndWait(), QStringLiteral("Error while sending message!"));
    QCOMPARE(fixture->dialogs.messages().size(), 1);
    QVERIFY2(fixture->dialogs.messages().constFirst().startsWith(
                 u"The secure connection to localhost could not be set up: "),
             qPrintable(fixture->dialogs.messages().constFirst()));
    // A failed handshake must not fall back to signing in on the open connection.
    QVERIFY(!server.received().contains("AUTH"));
}

void tst_mailaccount::signInInClear()
{
    SignInServer server;
    QVERIFY(server.listen(Elsewhere, 2525));
    setAccount(Elsewhere, 2525, SmtpSecurity::None);
    openWithMessage();

    // Refused: nothing goes to the server at all.
    fixture->dialogs.answerNo();
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    // Compared right after the click, since the question is asked before any connection is made.
    QCOMPARE(frmMail::openWindow()->statusText(), QStringLiteral("Not sent: the password would travel in clear."));
    QCOMPARE(fixture->dialogs.questions().size(), 1);
    QVERIFY(fixture->dialogs.questions().constFirst().startsWith(
        u"The connection to 192.0.2.10 is not encrypted: your password would travel in clear"));
    // A connection opened in spite of the "no" would have time to show itself in these 100 ms.
    QTest::qWait(100);
    QVERIFY(server.received().isEmpty());
    QVERIFY(!clearSignInConfirmed(*readMailAccount()));

    // Confirmed once: the password goes, and the question is not asked again.
    fixture->dialogs.clear();
    fixture->dialogs.answerYes();
    fixture->dialogs.answerInput(password);
    QCOMPARE(sendAndWait(), QStringLiteral("Message sent!"));
    QVERIFY(server.received().contains("AUTH PLAIN"));
    QVERIFY(clearSignInConfirmed(*readMailAccount()));
    fixture->dialogs.clear();
    // The next send is a new connection, and its lines have to be read from the start.
    server.reset();
    QCOMPARE(sendAndWait(), QStringLiteral("Message sent!"));
    QVERIFY(fixture->dialogs.shown().isEmpty());

    // Another user on that server is another account: asked again.
    writeMailAccount({Elsewhere, 2525, SmtpSecurity::None, true, QStringLiteral("cy")});
    fixture->dialogs.answerNo();
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(fixture->dialogs.questions().size(), 1);

    // On the loopback the password never leaves the machine: not asked.
    fixture->dialogs.clear();
    SignInServer local;
    QVERIFY(local.listen(QStringLiteral("127.0.0.1"), 2526));
    setAccount(QStringLiteral("127.0.0.1"), 2526, SmtpSecurity::None);
    fixture->dialogs.answerInput(password);
    QCOMPARE(sendAndWait(), QStringLiteral("Message sent!"));
    QVERIFY(fixture->dialogs.questions().isEmpty());
    QVERIFY(local.received().contains("AUTH PLAIN"));
}

// ---- the keyring

void tst_mailaccount::passwordInTheKeyring()
{
    // No keyring answers yet (none runs on the session bus): the password
    // is asked and kept for the run only.
    std::optional<std::optional<QString>> read;
    // The outer optional tells whether the store has answered at all, the inner one whether it had
    // a password. An answer without a password is what is expected here.
    keyring->read(QStringLiteral("probe"), [&](std::optional<QString> p) { read = p; });
    QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 30000);
    QCOMPARE(*read, std::nullopt);

    setAccount(QStringLiteral("localhost"), 465, SmtpSecurity::Tls);
    openWithMessage();
    fixture->dialogs.answerInput(password);
    QCOMPARE(sendAndWait(), QStringLiteral("Message sent!"));
    oskelo::testing::forgetMailPasswords(); // a new run
    fixture->dialogs.answerInput(password);
    QCOMPARE(sendAndWait(), QStringLiteral("Message sent!"));
    // Asked twice, once for each run: without a keyring nothing survived forgetMailPasswords().
    QCOMPARE(fixture->dialogs.shown().size(), 2);

    // GNOME Keyring, unlocked, on the private bus.
    // Its login keyring is made and unlocked with the password read from
    // standard input.
    keyringDaemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs in the child before the daemon starts and asks the kernel to end it when its parent
    // dies, so a crash of the test leaves no daemon behind.
    keyringDaemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    keyringDaemon.start(QStringLiteral("gnome-keyring-daemon"), {"--foreground", "--unlock", "--components=secrets"});
    QVERIFY2(keyringDaemon.waitForStarted(5000), "cannot start gnome-keyring-daemon");
    keyringDaemon.write("keyring of the test");
    // The daemon reads the password up to the end of its input, so the channel has to be closed
    // before it can unlock the keyring.
    keyringDaemon.closeWriteChannel();
    QTest::qWait(1000);
    bool wrote = false;
    bool answered = false;
    // A trial write tells whether the keyring is usable here. If the daemon answers but takes
    // nothing, the rest is skipped and not counted as a failure.
    keyring->write(QStringLiteral("probe"), QStringLiteral("x"), [&](bool ok) {
        wrote = ok;
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
    if (!wrote)
        QSKIP("GNOME Keyring did not take a password on the private bus");

    // The first send asks and keeps the password in the keyring; a new run
    // reads it from there and asks nothing.
    oskelo::testing::forgetMailPasswords();
    fixture->dialogs.clear();
    fixture->dialogs.answerInput(password);
    QCOMPARE(sendAndWait(), QStringLiteral("Message sent!"));
    QCOMPARE(fixture->dialogs.shown().size(), 1);
    // The password is stored in the background, and may still be on its way when the mail is
    // already sent.
    QTest::qWait(500);
    oskelo::testing::forgetMailPasswords();
    fixture->dialogs.clear();
    QCOMPARE(sendAndWait(), QStringLiteral("Message sent!"));
    QVERIFY(fixture->dialogs.shown().isEmpty());
    // Without this the old answer would still be there, and the wait below would end at once.
    read.reset();
    keyring->read(mailPasswordKey(*readMailAccount()), [&](std::optional<QString> p) { read = p; });
    QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 30000);
    QCOMPARE(*read, std::optional<QString>(password));
}

void tst_mailaccount::passwordInNoFile()
{
    // Whatever the cases before wrote (the settings, the keyring's own
    // files, the servers' spools and logs), no file holds the password, in
    // the clear or as the sign-in carries it.
    const QByteArray pw = password.toUtf8();
    const QList<QByteArray> forms = {pw, pw.toBase64(), ("\0" + User.toUtf8() + "\0" + pw).toBase64()};
    // Home and temporary folder are those that main() made for this run, so the search covers no
    // files of the user's own.
    QStringList folders = {QDir::homePath(), QDir::tempPath(), work.path()};
    if (fixture)
        folders << fixture->dir();
    // Exim's configuration, written by this test, is the server's own user
    // list and holds it by design.
    const QString eximConfig = work.filePath(QStringLiteral("exim.conf"));
    for (const QString &folder : folders) {
        QStringList found = filesHolding(folder, forms);
        found.removeAll(eximConfig);
        QCOMPARE(found, QStringList());
    }
}

// The run's own home and temporary folder, made before anything starts.
int main(int argc, char **argv)
{
    // Comes before the application object and the folders, so that all that is started or written
    // belongs to the private network's process.
    oskelo::testing::enterPrivateNetwork(argc, argv);
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    // mkdtemp replaces the six X's in place by a name not in use, which is why it gets data() and
    // not constData().
    QByteArray home = base + "/oskelo-mailaccount-XXXXXX";
    if (mkdtemp(home.data())) {
        const QByteArray tmp = home + "/tmp";
        // The servers run as their own users and read their files here.
        chmod(home.constData(), 0755);
        mkdir(tmp.constData(), 0755);
        // Set before QApplication and the test object exist: the object's temporary folder is made
        // in its constructor and has to land in here.
        setenv("HOME", home.constData(), 1);
        setenv("TMPDIR", tmp.constData(), 1);
        const QByteArray runtime = home + "/run";
        // Open to its owner alone, as programs expect of XDG_RUNTIME_DIR.
        mkdir(runtime.constData(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
        // Without these two, data and settings go to their default places under HOME, that is,
        // into the folder searched for the password.
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }
    QApplication app(argc, argv);
    tst_mailaccount tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int result = QTest::qExec(&tc, argc, argv);
    // Waits until all tests are done, as the search for the password needs the files; the servers
    // were stopped by cleanupTestCase().
    QDir(QString::fromLocal8Bit(home)).removeRecursively();
    return result;
}

#include "tst_mailaccount.moc"
