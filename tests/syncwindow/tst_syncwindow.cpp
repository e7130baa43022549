// The sync window through Tools > "Sync..." of a real main window, against
// Radicale (tests/sync/Radicale.h) on a loopback port with a second client
// changing the address book as a phone would: discovery and the choice of
// an address book, a sync that brings contacts in and shows the result and
// its progress, Cancel (and closing) in the middle of a sync, the book
// written before and read back after, the password kept in the keyring, and
// the question whether to trust a certificate the system does not accept
// (Radicale behind TLS, tests/sync/TestCertificates.h).

#include "core/AddressFile.h"
#include "core/BookLock.h"
#include "core/Keyring.h"
#include "core/UndoSteps.h"
#include "keyring/QtKeychainStore.h"
#include "core/UnwrittenEntries.h"
#include "sync/NetworkTransport.h"
#include "sync/SyncAccount.h"
#include "sync/SyncState.h"
#include "syncwindow/frmSync.h"
#include "tests/comms/ProcessTestSupport.h"
#include "tests/mainwindow/MainWindowHarness.h"
#include "tests/sync/BookFile.h"
#include "tests/sync/Radicale.h"
#include "tests/sync/TestCertificates.h"
#include "widgets/QtDialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProcess>
#include <QSignalSpy>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// A keyring in memory, answering later as a real one does.
class MemoryKeyring final : public Keyring
{
public:
    void read(const QString &key, std::function<void(std::optional<QString>)> done) override
    {
        std::optional<QString> found;
        if (answers && kept.contains(key))
            found = kept.value(key);
        QTimer::singleShot(0, [done = std::move(done), found] { done(found); });
    }
    void write(const QString &key, const QString &password, std::function<void(bool)> done) override
    {
        if (answers)
            kept.insert(key, password);
        QTimer::singleShot(0, [done = std::move(done), ok = answers] { done(ok); });
    }
    bool answers = true;
    QHash<QString, QString> kept;
};

// The network's transport, each request held back a little, so that a test
// can act in the middle of a sync; counts what it sent.
class SlowTransport final : public HttpTransport
{
public:
    SlowTransport(const QString &user, const QString &password, std::atomic<int> &sent)
        : inner_(user, password, std::chrono::seconds(20)), sent_(sent)
    {
    }
    HttpResponse send(const HttpRequest &request, const std::function<void(QByteArrayView)> &onBody,
                      QString &error) override
    {
        QThread::msleep(40);
        ++sent_;
        return inner_.send(request, onBody, error);
    }

private:
    NetworkTransport inner_;
    std::atomic<int> &sent_;
};

// The real question box, for a person to look at: grabbed into `file`,
// then answered as the scripted dialogs answer (and record) it.
class PhotographedQuestions final : public Dialogs
{
public:
    PhotographedQuestions(ScriptedDialogs &inner, QString file) : inner_(inner), file_(std::move(file)) {}
    void message(const QString &text) override { inner_.message(text); }
    bool askYesNo(const QString &text) override
    {
        const bool yes = inner_.askYesNo(text);
        QTimer::singleShot(500, [yes, file = file_] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                box->grab().save(file);
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            }
        });
        QtDialogs(QStringLiteral("Oskelo")).askYesNo(text);
        return yes;
    }
    QString inputBox(const QString &prompt, const QString &title, const QString &preset) override
    {
        return inner_.inputBox(prompt, title, preset);
    }
    std::optional<QString> chooseFile(const FileRequest &request) override { return inner_.chooseFile(request); }

private:
    ScriptedDialogs &inner_;
    QString file_;
};

QList<ContactRecord> people(int count, const QString &prefix = QStringLiteral("Person"))
{
    QList<ContactRecord> out;
    for (int i = 1; i <= count; ++i)
        out << makeRecord({QStringLiteral("%1 %2").arg(prefix).arg(i, 3, 10, QChar(u'0')), "555-0100", ""});
    return out;
}

} // namespace

class tst_syncwindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // As the program does at its start.
    void initTestCase() { enableBookLocks(); }
    void cleanupTestCase()
    {
        stopProcess(keyringDaemon);
        stopProcess(bus);
    }
    void init();
    void cleanup();
    void discoveryAndChoice_data();
    void discoveryAndChoice();
    void syncBringsContactsIn();
    void cancelMidSync_data();
    void cancelMidSync();
    void passwordKept_data();
    void passwordKept();
    void keyringSharedWithOskeloSync();
    void oskeloSyncRefusedWhileOpen();
    void openWaitsForARunningSync();
    void certificateAsked();

private:
    frmSync *openSyncWindow();
    void fill(frmSync *w, const QString &server);
    void waitIdle(frmSync *w);
    template <class T>
    static T *control(frmSync *w, const char *name)
    {
        T *c = w->findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    static QString bookUrl(quint16 port, const QString &book = QStringLiteral("book"))
    {
        return QStringLiteral("http://127.0.0.1:%1/ann/%2/").arg(port).arg(book);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Radicale> server_;
    std::unique_ptr<Phone> phone_;
    std::unique_ptr<MainWindowHarness> h_;
    QTemporaryDir keyringHome_;
    std::unique_ptr<TestCertificates> certificates_; // made on first use
    MemoryKeyring keyring_;
    // The private session bus and GNOME Keyring, once started: to the end,
    // since this process's connection to the bus ends it when the bus goes.
    QProcess bus, keyringDaemon;
};

void tst_syncwindow::init()
{
    if (!radicaleInstalled())
        QSKIP("Radicale is not installed (Debian package radicale)");
    dir_ = std::make_unique<QTemporaryDir>();
    // A second address book, for the choice.
    const QString work = dir_->filePath(QStringLiteral("store/collection-root/ann/work"));
    QDir().mkpath(work);
    QFile props(work + QStringLiteral("/.Radicale.props"));
    QVERIFY(props.open(QIODevice::WriteOnly));
    props.write(R"({"tag": "VADDRESSBOOK", "D:displayname": "Work"})");
    props.close();
    server_ = std::make_unique<Radicale>();
    QVERIFY2(server_->start(dir_->path()), "Radicale did not start");
    phone_ = std::make_unique<Phone>(QStringLiteral("http://127.0.0.1:%1").arg(server_->port));
    keyring_.kept.clear();
    keyring_.answers = true;
    oskelo::testing::setKeyring(&keyring_);
    oskelo::testing::forgetSyncPasswords();
    h_ = std::make_unique<MainWindowHarness>();
}

void tst_syncwindow::cleanup()
{
    if (frmSync *w = frmSync::openWindow()) {
        w->cmdCancel_Click();
        QTRY_VERIFY_WITH_TIMEOUT(!w->busy(), 30000);
        w->close();
    }
    releaseBookLock(); // its folder goes with the test
    h_.reset();
    oskelo::testing::setSyncTransport({});
    oskelo::testing::setKeyring(nullptr);
    server_.reset();
    phone_.reset();
    dir_.reset();
}

frmSync *tst_syncwindow::openSyncWindow()
{
    h_->item("mnuSync")->trigger();
    frmSync *w = frmSync::openWindow();
    if (w)
        w->show();
    return w;
}

void tst_syncwindow::fill(frmSync *w, const QString &server)
{
    auto type = [&](const char *name, const QString &text) {
        auto *box = control<QLineEdit>(w, name);
        box->selectAll();
        QTest::keyClicks(box, text);
    };
    type("txtServer", server);
    type("txtUser", RadicaleUser);
    type("txtPassword", RadicalePassword);
}

void tst_syncwindow::waitIdle(frmSync *w) { QTRY_VERIFY_WITH_TIMEOUT(!w->busy(), 60000); }

void tst_syncwindow::discoveryAndChoice_data()
{
    QTest::addColumn<bool>("two");
    QTest::newRow("one address book: taken at once") << false;
    QTest::newRow("two: the person chooses") << true;
}

void tst_syncwindow::discoveryAndChoice()
{
    QFETCH(bool, two);
    if (!two)
        QVERIFY(QDir(dir_->filePath(QStringLiteral("store/collection-root/ann/work"))).removeRecursively());
    QVERIFY(phone_->put(QStringLiteral("a.vcf"), phoneCard(QStringLiteral("uid-a"), "Ann Lee", "555 0101")) < 300);
    h_->showWithTable({});
    frmSync *w = openSyncWindow();
    QVERIFY(w);
    QVERIFY(w->isModal());
    auto *books = control<QComboBox>(w, "cboBook");
    QCOMPARE(books->count(), 0);
    fill(w, server_->url());
    QTest::mouseClick(control<QPushButton>(w, "cmdFind"), Qt::LeftButton);
    waitIdle(w);
    const QString status = control<QLabel>(w, "lblStatus")->text();
    if (!two) {
        QCOMPARE(books->count(), 1);
        QCOMPARE(books->currentData().toUrl().toString(), bookUrl(server_->port));
        QVERIFY2(status.startsWith("Found the address book"), qPrintable(status));
    } else {
        QCOMPARE(books->count(), 2);
        QCOMPARE(books->currentIndex(), -1);
        QVERIFY2(status.contains("offers 2 address books: choose one"), qPrintable(status));
        books->setCurrentIndex(books->findData(QUrl(bookUrl(server_->port))));
        QVERIFY(books->currentIndex() >= 0);
    }
    QTest::mouseClick(control<QPushButton>(w, "cmdSync"), Qt::LeftButton);
    waitIdle(w);
    QVERIFY2(control<QPlainTextEdit>(w, "txtResult")->toPlainText().startsWith("1 came in"),
             qPrintable(control<QPlainTextEdit>(w, "txtResult")->toPlainText()));
    QCOMPARE(h_->listNames(), QStringList{"Ann Lee"});
    // For a person to look at (run under xvfb-run -a with QT_QPA_PLATFORM=xcb).
    if (const QString shots = qEnvironmentVariable("OSKELO_SCREENSHOTS"); !shots.isEmpty())
        QVERIFY(w->grab().save(QStringLiteral("%1/sync-%2.png").arg(shots, two ? "two" : "one")));
    // Remembered beside the book as oskelo-sync remembers it.
    SyncState kept;
    QString error;
    QVERIFY(readSyncState(syncStatePath(state().CurrentFilePath), kept, error));
    QCOMPARE(kept.url, bookUrl(server_->port));
    QCOMPARE(kept.user, RadicaleUser);
}

void tst_syncwindow::syncBringsContactsIn()
{
    QVERIFY(phone_->put(QStringLiteral("a.vcf"), phoneCard(QStringLiteral("uid-a"), "Ann Lee", "555 0101")) < 300);
    QVERIFY(phone_->put(QStringLiteral("b.vcf"), phoneCard(QStringLiteral("uid-b"), "Bo Chan", "555 0102")) < 300);
    // The book on show: Cy in its file; Dee added but not written (a write
    // that failed), which the sync must write first and send.
    h_->showWithTable(people(0));
    const QString book = state().CurrentFilePath;
    writeBookFile(book, {contact(QStringLiteral("Cy Diaz"), QStringLiteral("555 0103"))});
    QVERIFY(ReadAddressFile(book));
    RefreshContactList();
    recordUndoStep(UndoKind::Add, QStringLiteral("Dee Ekk"));
    state().Records.push_back(contact(QStringLiteral("Dee Ekk"), QStringLiteral("555 0104")));
    state().RecordCount = 2;
    noteTableNotWritten(book);
    state().CurrentRecord = 1; // Cy
    RefreshContactList();

    QVERIFY(h_->item("mnuUndo")->isEnabled());
    frmSync *w = openSyncWindow();
    QVERIFY(w);
    fill(w, bookUrl(server_->port));
    auto *bar = control<QProgressBar>(w, "ProgressBar1");
    QList<std::pair<int, int>> shown;
    connect(bar, &QProgressBar::valueChanged, w, [&](int v) { shown << std::pair(v, bar->maximum()); });
    QTest::mouseClick(control<QPushButton>(w, "cmdSync"), Qt::LeftButton);
    QVERIFY(w->busy());
    QVERIFY(control<QPushButton>(w, "cmdCancel")->isEnabled());
    QVERIFY(!control<QPushButton>(w, "cmdSync")->isEnabled());
    waitIdle(w);
    const QString result = control<QPlainTextEdit>(w, "txtResult")->toPlainText();
    QVERIFY2(result.startsWith("2 came in, 2 went up, 0 changed here"), qPrintable(result));
    // Progress of both phases was shown: the download of 2, the upload of 2.
    QVERIFY2(shown.contains(std::pair(2, 2)), qPrintable(QString::number(shown.size())));
    // The table is the file as the sync left it, Cy still the current one.
    QStringList names = h_->listNames();
    names.sort();
    QCOMPARE(names, (QStringList{"Ann Lee", "Bo Chan", "Cy Diaz", "Dee Ekk"}));
    QCOMPARE(state().RecordCount, 4);
    QCOMPARE(state().currentRecord().Name(), QStringLiteral("Cy Diaz"));
    QCOMPARE(phone_->cards().size(), 4);
    // The undo steps told of the table before the sync: gone.
    QVERIFY(!h_->item("mnuUndo")->isEnabled());
}

void tst_syncwindow::cancelMidSync_data()
{
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("Cancel") << false;
    QTest::newRow("closing the window") << true;
}

void tst_syncwindow::cancelMidSync()
{
    QFETCH(bool, byClosing);
    std::atomic<int> sent = 0;
    oskelo::testing::setSyncTransport([&sent](const QString &user, const QString &password) {
        return std::make_unique<SlowTransport>(user, password, sent);
    });
    h_->showWithTable({});
    const QList<ContactRecord> forty = people(40);
    writeBookFile(state().CurrentFilePath, std::vector<ContactRecord>(forty.begin(), forty.end()));
    QVERIFY(ReadAddressFile(state().CurrentFilePath));
    RefreshContactList();
    frmSync *w = openSyncWindow();
    QVERIFY(w);
    const QPointer<frmSync> alive(w);
    fill(w, bookUrl(server_->port));
    auto *bar = control<QProgressBar>(w, "ProgressBar1");
    QTest::mouseClick(control<QPushButton>(w, "cmdSync"), Qt::LeftButton);
    // In the middle of the uploads, the window still answers.
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() == 40 && bar->value() >= 5, 30000);
    if (byClosing) {
        w->close();
        QVERIFY(alive && alive->isVisible()); // not before the sync has stopped
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 30000);
    } else {
        QTest::mouseClick(control<QPushButton>(w, "cmdCancel"), Qt::LeftButton);
        waitIdle(w);
        const QString result = control<QPlainTextEdit>(w, "txtResult")->toPlainText();
        QVERIFY2(result.contains("cancelled"), qPrintable(result));
        w->close();
        QTRY_VERIFY(!alive);
    }
    const int up = int(phone_->cards().size());
    QVERIFY2(up > 0 && up < 40, qPrintable(QString::number(up)));
    // Nothing lost: the next sync completes it, without duplicates.
    oskelo::testing::setSyncTransport({});
    w = openSyncWindow();
    QVERIFY(w);
    QCOMPARE(control<QLineEdit>(w, "txtServer")->text(), bookUrl(server_->port));
    QCOMPARE(control<QLineEdit>(w, "txtUser")->text(), RadicaleUser);
    control<QLineEdit>(w, "txtPassword")->setText(RadicalePassword);
    QTest::mouseClick(control<QPushButton>(w, "cmdSync"), Qt::LeftButton);
    waitIdle(w);
    QVERIFY2(control<QPlainTextEdit>(w, "txtResult")->toPlainText().startsWith(
                 QStringLiteral("0 came in, %1 went up").arg(40 - up)),
             qPrintable(control<QPlainTextEdit>(w, "txtResult")->toPlainText()));
    QCOMPARE(phone_->cards().size(), 40);
    QCOMPARE(state().RecordCount, 40);
}

void tst_syncwindow::passwordKept_data()
{
    QTest::addColumn<bool>("keyringAnswers");
    QTest::newRow("in the keyring") << true;
    QTest::newRow("no keyring: for the session") << false;
}

void tst_syncwindow::passwordKept()
{
    QFETCH(bool, keyringAnswers);
    keyring_.answers = keyringAnswers;
    h_->showWithTable({});
    frmSync *w = openSyncWindow();
    QVERIFY(w);
    fill(w, bookUrl(server_->port));
    QTest::mouseClick(control<QPushButton>(w, "cmdSync"), Qt::LeftButton);
    waitIdle(w);
    QVERIFY2(control<QLabel>(w, "lblStatus")->text().startsWith("Synced"),
             qPrintable(control<QLabel>(w, "lblStatus")->text()));
    const QString key = syncPasswordKey(RadicaleUser, bookUrl(server_->port));
    QCOMPARE(keyring_.kept.value(key), keyringAnswers ? RadicalePassword : QString());
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A new run (the session's memory gone) finds it in the keyring; without
    // a keyring, the same run still has it.
    if (keyringAnswers)
        oskelo::testing::forgetSyncPasswords();
    w = openSyncWindow();
    QVERIFY(w);
    QTRY_COMPARE(control<QLineEdit>(w, "txtPassword")->text(), RadicalePassword);
    QCOMPARE(control<QLineEdit>(w, "txtPassword")->echoMode(), QLineEdit::Password);
}

// The password the window keeps goes to the desktop's keyring (GNOME
// Keyring on a private session bus, its files in a folder of the test's),
// where oskelo-sync, given no --password-file, finds it.
void tst_syncwindow::keyringSharedWithOskeloSync()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        QSKIP("needs dbus-daemon and gnome-keyring-daemon");
    const QString home = keyringHome_.path();
    QVERIFY(QDir().mkpath(home + QStringLiteral("/run")));
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                             | QFileDevice::ExeOwner);
    const QString socket = home + QStringLiteral("/bus");
    QFile conf(home + QStringLiteral("/bus.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen><policy "
                              "context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow "
                              "eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                   .arg(socket)
                   .toUtf8());
    conf.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + socket);
    auto daemon = [&](QProcess &p, const QString &program, const QStringList &args) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A session of their own: what they signal at their end is theirs.
        p.setChildProcessModifier([] {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            setsid();
        });
        p.start(program, args);
        return p.waitForStarted(5000);
    };
    QVERIFY(daemon(bus, QStringLiteral("dbus-daemon"), {"--nofork", "--config-file=" + conf.fileName()}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 5000);
    QVERIFY(daemon(keyringDaemon, QStringLiteral("gnome-keyring-daemon"),
                   {"--foreground", "--unlock", "--components=secrets"}));
    keyringDaemon.write("keyring of the test");
    keyringDaemon.closeWriteChannel();
    QTest::qWait(1000);
    qputenv("DBUS_SESSION_BUS_ADDRESS", env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).toLocal8Bit());
    QtKeychainStore store;
    oskelo::testing::setKeyring(&store);
    std::optional<bool> probe;
    store.write(QStringLiteral("probe"), QStringLiteral("x"), [&](bool ok) { probe = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(probe.has_value(), 30000);
    if (!*probe)
        QSKIP("GNOME Keyring did not take a password on the private bus");

    h_->showWithTable({});
    const QString book = state().CurrentFilePath;
    frmSync *w = openSyncWindow();
    QVERIFY(w);
    fill(w, bookUrl(server_->port));
    QTest::mouseClick(control<QPushButton>(w, "cmdSync"), Qt::LeftButton);
    waitIdle(w);
    QVERIFY(control<QLabel>(w, "lblStatus")->text().startsWith("Synced"));
    w->close();
    QTest::qWait(500); // the keyring's write
    QVERIFY(phone_->put(QStringLiteral("a.vcf"), phoneCard(QStringLiteral("uid-a"), "Ann Lee", "555 0101")) < 300);
    QProcess sync;
    sync.setProcessEnvironment(env);
    sync.start(QStringLiteral(OSKELO_SYNC_PROGRAM), {book});
    QVERIFY(sync.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(sync.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(sync.readAllStandardError());
    oskelo::testing::setKeyring(&keyring_);
    QVERIFY2(sync.exitCode() == 0, qPrintable(err));
    QVERIFY2(out.startsWith("1 came in"), qPrintable(out));
}

// The window holds its open book locked: oskelo-sync refuses it, saying
// where to sync it instead, and writes nothing.
void tst_syncwindow::oskeloSyncRefusedWhileOpen()
{
    h_->showWithTable({});
    const QString book = h_->fixture.path(QStringLiteral("open.adr"));
    writeBookFile(book, {contact(QStringLiteral("Cy Diaz"), QStringLiteral("555 0103"))});
    h_->fixture.dialogs.answerFile(book);
    h_->item("mnuOpen")->trigger();
    QCOMPARE(state().CurrentFilePath, book);
    // Hidden, beside the book.
    QVERIFY(QFileInfo::exists(h_->fixture.path(QStringLiteral(".open.adr.oskelo-lock"))));
    QProcess sync;
    sync.start(QStringLiteral(OSKELO_SYNC_PROGRAM), {"--url", bookUrl(server_->port), "--user", RadicaleUser,
                                                     "--password-file", server_->passwordFile, book});
    QVERIFY(sync.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(sync.readAllStandardError());
    QCOMPARE(sync.exitCode(), 1);
    QVERIFY2(err.contains("is open in") && err.contains("Tools > Sync..."), qPrintable(err));
    QVERIFY(!QFile::exists(syncStatePath(book)));
    QVERIFY(phone_->cards().isEmpty());
}

// File > Open meets a book that oskelo-sync is syncing: it waits a little,
// then refuses with a message naming the sync, the book on show staying;
// once the sync is gone (killed: its lock is stale), the book opens.
void tst_syncwindow::openWaitsForARunningSync()
{
    h_->showWithTable({});
    const QString before = state().CurrentFilePath;
    const QString book = h_->fixture.path(QStringLiteral("busy.adr"));
    writeBookFile(book, {contact(QStringLiteral("Cy Diaz"), QStringLiteral("555 0103"))});
    // A server that takes the connection and never answers keeps the sync
    // in its first request.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QProcess sync;
    sync.start(QStringLiteral(OSKELO_SYNC_PROGRAM),
               {"--url", QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()), "--user", RadicaleUser,
                "--password-file", server_->passwordFile, "--timeout", "60", book});
    QVERIFY(sync.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections() || silent.waitForNewConnection(100), 20000);
    h_->fixture.dialogs.answerFile(book);
    h_->item("mnuOpen")->trigger();
    QCOMPARE(state().CurrentFilePath, before);
    const QStringList messages = h_->fixture.dialogs.messages();
    QVERIFY(!messages.isEmpty());
    QVERIFY2(messages.last().contains("is being synced by oskelo-sync (process"), qPrintable(messages.last()));
    sync.kill();
    QVERIFY(sync.waitForFinished());
    h_->fixture.dialogs.answerFile(book);
    h_->item("mnuOpen")->trigger();
    QCOMPARE(state().CurrentFilePath, book);
    QCOMPARE(h_->listNames(), QStringList{"Cy Diaz"});
}

// A server whose certificate the system does not accept: the window asks,
// with the reasons and the fingerprint. No keeps nothing and syncs nothing;
// Yes keeps the trust beside the book and runs the job again; a changed
// certificate is asked about again, through discovery or the sync alike.
void tst_syncwindow::certificateAsked()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    if (!certificates_) {
        certificates_ = std::make_unique<TestCertificates>();
        QVERIFY2(certificates_->make(), "openssl could not make the test certificates");
    }
    QVERIFY(QDir(dir_->filePath(QStringLiteral("store/collection-root/ann/work"))).removeRecursively());
    QVERIFY2(startRadicaleTls(*server_, dir_->path(), *certificates_, QStringLiteral("selfsigned")),
             "Radicale did not start over https");
    h_->showWithTable({});
    const QString book = state().CurrentFilePath;
    writeBookFile(book, {contact(QStringLiteral("Cy Diaz"), QStringLiteral("555 0103"))});
    QVERIFY(ReadAddressFile(book));
    RefreshContactList();
    const QString kept = syncStatePath(book);
    const QDir cards(dir_->filePath(QStringLiteral("store/collection-root/ann/book")));
    const auto onServer = [&] { return cards.entryList({QStringLiteral("*.vcf")}, QDir::Files).size(); };
    const auto trusted = [&] {
        SyncState s;
        QString error;
        if (!readSyncState(kept, s, error))
            qFatal("%s", qPrintable(error));
        return s.trustedCertificates;
    };
    ScriptedDialogs &dialogs = h_->fixture.dialogs;
    const QString where = QStringLiteral("localhost:%1").arg(server_->port);
    const QString fingerprint = certificates_->fingerprint(QStringLiteral("selfsigned"));

    frmSync *w = openSyncWindow();
    QVERIFY(w);
    fill(w, server_->url());
    auto *result = control<QPlainTextEdit>(w, "txtResult");
    // For a person to look at (run under xvfb-run -a with QT_QPA_PLATFORM=xcb).
    std::optional<PhotographedQuestions> photographed;
    if (const QString shots = qEnvironmentVariable("OSKELO_SCREENSHOTS"); !shots.isEmpty()) {
        photographed.emplace(dialogs, shots + QStringLiteral("/sync-trust.png"));
        installDialogs(&*photographed);
    }
    dialogs.answerNo();
    QTest::mouseClick(control<QPushButton>(w, "cmdFind"), Qt::LeftButton);
    waitIdle(w);
    installDialogs(&dialogs);
    QCOMPARE(dialogs.questions().size(), 1);
    const QString question = dialogs.questions().last();
    QVERIFY2(question.startsWith(QStringLiteral("The certificate of %1 is not accepted: it is self-signed. ").arg(where))
                 && question.contains(QStringLiteral("SHA-256 fingerprint:\n") + fingerprint)
                 && question.contains(QStringLiteral("Trust this certificate for %1 and look for its address books?").arg(where))
                 && question.contains(u"Only a certificate you have checked"),
             qPrintable(question));
    QVERIFY2(result->toPlainText().startsWith(
                 QStringLiteral("The sync did not run: the certificate of %1 is not accepted: it is self-signed").arg(where)),
             qPrintable(result->toPlainText()));
    QVERIFY(!QFile::exists(kept));
    QCOMPARE(control<QComboBox>(w, "cboBook")->count(), 0);
    QCOMPARE(onServer(), 0);

    // "Sync now" looks for the address book first: trusted there, the
    // discovery runs again and the sync after it.
    dialogs.answerYes();
    QTest::mouseClick(control<QPushButton>(w, "cmdSync"), Qt::LeftButton);
    waitIdle(w);
    QCOMPARE(dialogs.questions().size(), 2);
    QVERIFY2(dialogs.questions().last().contains(QStringLiteral("Trust this certificate for %1 and sync?").arg(where)),
             qPrintable(dialogs.questions().last()));
    QVERIFY2(result->toPlainText().startsWith(u"0 came in, 1 went up"), qPrintable(result->toPlainText()));
    const std::vector<TrustedCertificate> first{{QStringLiteral("localhost"), int(server_->port), fingerprint}};
    QCOMPARE(trusted(), first);
    QCOMPARE(onServer(), 1);

    // Trusted, it is not asked about again.
    QTest::mouseClick(control<QPushButton>(w, "cmdSync"), Qt::LeftButton);
    waitIdle(w);
    QCOMPARE(dialogs.questions().size(), 2);
    QVERIFY2(result->toPlainText().startsWith(u"0 came in, 0 went up"), qPrintable(result->toPlainText()));

    // Another certificate on the same server and port, met by the sync of
    // the address book the window knows: asked again; No keeps the trust
    // as it was.
    QVERIFY2(startRadicaleTls(*server_, dir_->path(), *certificates_, QStringLiteral("stranger")),
             "Radicale did not start again");
    const QString other = certificates_->fingerprint(QStringLiteral("stranger"));
    dialogs.answerNo();
    QTest::mouseClick(control<QPushButton>(w, "cmdSync"), Qt::LeftButton);
    waitIdle(w);
    QCOMPARE(dialogs.questions().size(), 3);
    QVERIFY2(dialogs.questions().last().contains(u"unknown issuer") && dialogs.questions().last().contains(other)
                 && dialogs.questions().last().contains(u"and sync?"),
             qPrintable(dialogs.questions().last()));
    QVERIFY2(result->toPlainText().startsWith(u"The sync did not run"), qPrintable(result->toPlainText()));
    QCOMPARE(trusted(), first);

    // Yes: it takes the old one's place, and the sync runs.
    dialogs.answerYes();
    QTest::mouseClick(control<QPushButton>(w, "cmdSync"), Qt::LeftButton);
    waitIdle(w);
    QCOMPARE(dialogs.questions().size(), 4);
    QVERIFY2(result->toPlainText().startsWith(u"0 came in, 0 went up"), qPrintable(result->toPlainText()));
    QCOMPARE(trusted(), (std::vector<TrustedCertificate>{{QStringLiteral("localhost"), int(server_->port), other}}));
    QCOMPARE(onServer(), 1);
}

QTEST_MAIN(tst_syncwindow)
#include "tst_syncwindow.moc"
