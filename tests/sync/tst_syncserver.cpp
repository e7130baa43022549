// oskelo-sync against a real CardDAV server: Radicale, started here on a
// free loopback port with an htpasswd user, and a second client (plain HTTP
// from the test, as a phone would) that changes the address book between
// our syncs.

#include "core/AddressFile.h"
#include "core/BookLock.h"
#include "core/DurableWrite.h"
#include "interchange/Interchange.h"
#include "sync/CardText.h"
#include "sync/SyncPlan.h"
#include "tests/sync/BookFile.h"
#include "tests/sync/Radicale.h"

#include <QTemporaryDir>

#include <csignal>

using namespace oskelo;

using namespace oskelo::testing;

namespace {
const QString &User = RadicaleUser;
const QString &Password = RadicalePassword;
} // namespace

// Each test plays out a story with three hands in it. setBook() writes the contacts on this
// computer, phone_ changes cards on the server directly, and sync() runs the real program in a
// process of its own between the two. What came of it is read back from four places: the exit
// code, the printed report, the book file and the server's cards. Nothing is shared with the
// program but the files in dir_ and the server's port.
class TestSyncServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstSyncMakesNoDuplicates();
    void changesBothWays();
    void changedOnBothSides();
    void deletedOnOneSideChangedOnTheOther();
    void cardTheFileCannotHold();
    void dryRunChangesNothing();
    void exits_data();
    void exits();
    void lockNamingNoOneIsTaken();
    void killedAtAnyMoment();

private:
    // What one run of the program left behind. exit is -1 when the process crashed or was killed
    // by a signal, so such a run cannot pass for one of the program's own exit codes.
    struct Run
    {
        int exit = -1;
        QString out, err;
    };
    Run sync(const QStringList &extra = {}, bool withAccount = true);
    std::vector<ContactRecord> book();
    void setBook(const std::vector<ContactRecord> &contacts);
    QStringList names();

    // Holds the book, its lock, its ".sync" state file, the password file and the server's store,
    // so one test's leftovers cannot reach another.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Radicale> server_;
    quint16 port_ = 0;
    QString bookPath_;
    std::unique_ptr<Phone> phone_;
};

// Qt Test calls this before each test function, and before each row of a table too, so every row
// of exits() gets an empty directory and a newly started server. The order matters: the server
// needs the directory to start in, and the phone needs the port, which is read from the server
// after it has started.
void TestSyncServer::init()
{
    if (!radicaleInstalled())
        QSKIP("Radicale is not installed (Debian package radicale)");
    dir_ = std::make_unique<QTemporaryDir>();
    bookPath_ = dir_->filePath(QStringLiteral("Book.adr"));
    server_ = std::make_unique<Radicale>();
    QVERIFY2(server_->start(dir_->path()), "Radicale did not start");
    port_ = server_->port;
    phone_ = std::make_unique<Phone>(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

void TestSyncServer::cleanup()
{
    // The server goes first because it works inside the directory, and destroying dir_ deletes
    // that directory with all it holds.
    server_.reset();
    phone_.reset();
    dir_.reset();
}

// Runs the program to its end and collects what it said. With withAccount false the address, user
// and password file are left out, so the program has to find the account in the state file an
// earlier sync wrote; a caller can hand back single options through extra.
TestSyncServer::Run TestSyncServer::sync(const QStringList &extra, bool withAccount)
{
    QStringList args;
    if (withAccount)
        args << QStringLiteral("--url") << QStringLiteral("http://127.0.0.1:%1/").arg(port_) << QStringLiteral("--user")
             << User << QStringLiteral("--password-file") << dir_->filePath(QStringLiteral("password"));
    args << extra << bookPath_;
    QProcess p;
    p.start(QStringLiteral(OSKELO_SYNC_PROGRAM), args);
    p.waitForFinished(120000);
    Run r{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
          QString::fromLocal8Bit(p.readAllStandardError())};
    // The password goes nowhere but to the server.
    const QByteArray state = [&] {
        // There may be no state file, as after a dry run; the empty array then takes its place in
        // the search below.
        QFile f(bookPath_ + QStringLiteral(".sync"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // qFatal aborts the whole test program, not just the current test. Since the check sits here,
    // every test that goes through sync() makes it, whatever else it looks at.
    if (state.contains(Password.toUtf8()) || r.out.contains(Password) || r.err.contains(Password))
        qFatal("the password was written out");
    return r;
}

std::vector<ContactRecord> TestSyncServer::book()
{
    return readBookFile(bookPath_);
}

void TestSyncServer::setBook(const std::vector<ContactRecord> &contacts)
{
    writeBookFile(bookPath_, contacts);
}

QStringList TestSyncServer::names()
{
    // One "name/phone" string for each contact, sorted, so a comparison does not depend on the
    // order in the file. Doubles are kept, so a contact that came in twice makes the list too long
    // and fails the test.
    QStringList out;
    for (const ContactRecord &c : book())
        out << c.Name() + u'/' + c.Phone();
    out.sort();
    return out;
}

// The same contacts on both sides before the first sync: matched, not doubled.
void TestSyncServer::firstSyncMakesNoDuplicates()
{
    // Bob is the same on both sides, Cy is on the server alone and Ann in the book alone. The sync
    // should therefore count one in and one up, leave Bob out of both counts, and end with three
    // contacts on either side, not four.
    QCOMPARE(phone_->put(QStringLiteral("bob.vcf"), phoneCard(QStringLiteral("bob"), QStringLiteral("Bob Phone"), QStringLiteral("+1 555 1"))), 201);
    QCOMPARE(phone_->put(QStringLiteral("cy.vcf"), phoneCard(QStringLiteral("cy"), QStringLiteral("Cy Only There"), QStringLiteral("3"))), 201);
    setBook({contact(QStringLiteral("Bob Phone"), QStringLiteral("+1 555 1")), contact(QStringLiteral("Ann Here"), QStringLiteral("2"))});
    Run r = sync();
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    QVERIFY2(r.out.startsWith(u"1 came in, 1 went up, 0 changed here"), qPrintable(r.out));
    QCOMPARE(names(), (QStringList{"Ann Here/2", "Bob Phone/+1 555 1", "Cy Only There/3"}));
    QCOMPARE(phone_->cards().size(), 3);
    // Remembered: the next run needs only the password, and finds nothing to do.
    r = sync({QStringLiteral("--password-file"), dir_->filePath(QStringLiteral("password"))}, false);
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    QVERIFY2(r.out.startsWith(u"0 came in, 0 went up, 0 changed here, 0 changed on the server, 0 deleted here, 0 deleted on the server"),
             qPrintable(r.out));
    QCOMPARE(phone_->cards().size(), 3);
    QCOMPARE(book().size(), std::size_t(3));
}

// A change here keeps what the phone's card holds beyond our fields; a
// change there comes in; a deletion either way goes across.
void TestSyncServer::changesBothWays()
{
    // A second number, a category, a private property and a photo, each ended by CRLF as vCard
    // lines are. They have to survive the program's rewriting of the card when only the cell
    // number changes.
    const QByteArray extra = "TEL;TYPE=WORK:+1 555 2\r\nCATEGORIES:Friends\r\nX-PHONE-RING:bell\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/AAAA\r\n";
    QCOMPARE(phone_->put(QStringLiteral("bob.vcf"), phoneCard(QStringLiteral("bob"), QStringLiteral("Bob Phone"), QStringLiteral("+1 555 1"), extra)), 201);
    QCOMPARE(phone_->put(QStringLiteral("dee.vcf"), phoneCard(QStringLiteral("dee"), QStringLiteral("Dee Gone"), QStringLiteral("4"))), 201);
    QCOMPARE(sync().exit, 0);
    std::vector<ContactRecord> contacts = book();
    QCOMPARE(contacts.size(), std::size_t(2));
    // Found by name, since the order in which the sync wrote the contacts is not what this test is
    // about.
    for (ContactRecord &c : contacts)
        if (c.Name() == u"Bob Phone")
            c.setPhone(QStringLiteral("+1 555 9"));
    setBook(contacts);
    QCOMPARE(phone_->remove(QStringLiteral("dee.vcf")), 200);
    Run r = sync();
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    // Bob's new number counts as the change on the server, and Dee, whom the phone removed, as the
    // deletion here.
    QVERIFY2(r.out.startsWith(u"0 came in, 0 went up, 0 changed here, 1 changed on the server, 1 deleted here"), qPrintable(r.out));
    // The photo is looked for by its data alone, so its parameters may be written in another form.
    // The other lines must be there as they stand.
    const QByteArray bob = phone_->get(QStringLiteral("bob.vcf"));
    for (const QByteArray &line : {QByteArray("UID:bob"), QByteArray("TEL;TYPE=WORK:+1 555 2"), QByteArray("CATEGORIES:Friends"),
                                   QByteArray("X-PHONE-RING:bell"), QByteArray("/9j/AAAA"), QByteArray("TEL;TYPE=CELL:+1 555 9")})
        QVERIFY2(bob.contains(line), bob.constData());
    // The old number is not the beginning of either number that should remain, "+1 555 2" or "+1
    // 555 9", so finding it would mean the new one was added beside it, not put in its place.
    QVERIFY2(!bob.contains("+1 555 1"), bob.constData());
    // The card has two numbers now; reading it back must pick the cell number, not the work one.
    QCOMPARE(contactOfCard(bob)->Phone(), QStringLiteral("+1 555 9"));
    QCOMPARE(names(), QStringList{"Bob Phone/+1 555 9"});

    // The phone changes the number again and adds a contact; we delete none.
    QCOMPARE(phone_->put(QStringLiteral("bob.vcf"), phoneCard(QStringLiteral("bob"), QStringLiteral("Bob Phone"), QStringLiteral("+1 555 7"), extra)), 201);
    QCOMPARE(phone_->put(QStringLiteral("eve.vcf"), phoneCard(QStringLiteral("eve"), QStringLiteral("Eve New"), QStringLiteral("5"))), 201);
    r = sync();
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    QVERIFY2(r.out.startsWith(u"1 came in, 0 went up, 1 changed here"), qPrintable(r.out));
    QCOMPARE(names(), (QStringList{"Bob Phone/+1 555 7", "Eve New/5"}));
    // Deleted here: deleted there.
    contacts = book();
    // Eve came in with the sync before, so her absence now has to be read as a deletion and not as
    // a card still to be fetched.
    std::erase_if(contacts, [](const ContactRecord &c) { return c.Name() == u"Eve New"; });
    setBook(contacts);
    r = sync();
    QVERIFY2(r.out.contains(u"1 deleted on the server"), qPrintable(r.out));
    QCOMPARE(phone_->cards().keys(), QStringList{"bob.vcf"});
}

// Bob starts as "1" on both sides, then becomes "2 (here)" and "3 (there)". Neither change may be
// lost: the server's version keeps the contact's place, and the local one follows as a second
// contact with the conflict mark in its remarks.
void TestSyncServer::changedOnBothSides()
{
    QCOMPARE(phone_->put(QStringLiteral("bob.vcf"), phoneCard(QStringLiteral("bob"), QStringLiteral("Bob Phone"), QStringLiteral("1"))), 201);
    QCOMPARE(sync().exit, 0);
    setBook({contact(QStringLiteral("Bob Phone"), QStringLiteral("2 (here)"))});
    QCOMPARE(phone_->put(QStringLiteral("bob.vcf"), phoneCard(QStringLiteral("bob"), QStringLiteral("Bob Phone"), QStringLiteral("3 (there)"))), 201);
    Run r = sync();
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(u"conflict: Bob Phone"), qPrintable(r.out));
    const std::vector<ContactRecord> contacts = book();
    QCOMPARE(contacts.size(), std::size_t(2));
    QCOMPARE(contacts[0].Phone(), QStringLiteral("3 (there)"));
    QCOMPARE(contacts[1].Phone(), QStringLiteral("2 (here)"));
    QVERIFY(contacts[1].Remarks().contains(conflictCopyMark()));
    // Both versions are on the server too, and a second sync is quiet.
    QCOMPARE(phone_->cards().size(), 2);
    // Were the copy not remembered as synced, this run would send it up again or report the
    // conflict once more.
    r = sync();
    QVERIFY2(r.out.startsWith(u"0 came in, 0 went up, 0 changed here, 0 changed on the server"), qPrintable(r.out));
}

// A change outweighs a deletion, whichever side it was made on: Ann comes back to the book with
// the server's "11", and Bob goes back to the server with the book's "22".
void TestSyncServer::deletedOnOneSideChangedOnTheOther()
{
    QCOMPARE(phone_->put(QStringLiteral("a.vcf"), phoneCard(QStringLiteral("a"), QStringLiteral("Ann Deleted Here"), QStringLiteral("1"))), 201);
    QCOMPARE(phone_->put(QStringLiteral("b.vcf"), phoneCard(QStringLiteral("b"), QStringLiteral("Bob Deleted There"), QStringLiteral("2"))), 201);
    QCOMPARE(sync().exit, 0);
    // Ann deleted here and changed there; Bob changed here and deleted there.
    setBook({contact(QStringLiteral("Bob Deleted There"), QStringLiteral("22"))});
    QCOMPARE(phone_->put(QStringLiteral("a.vcf"), phoneCard(QStringLiteral("a"), QStringLiteral("Ann Deleted Here"), QStringLiteral("11"))), 201);
    QCOMPARE(phone_->remove(QStringLiteral("b.vcf")), 200);
    const Run r = sync();
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    QCOMPARE(names(), (QStringList{"Ann Deleted Here/11", "Bob Deleted There/22"}));
    const auto cards = phone_->cards();
    QCOMPARE(cards.size(), 2);
    // Bob's card must return under the file name it had before the phone removed it, with the
    // newer number.
    QCOMPARE(contactOfCard(cards.value(QStringLiteral("b.vcf")))->Phone(), QStringLiteral("22"));
}

// A card whose name the address file has no way to store is reported and left out, and the sync
// still succeeds and brings in the others.
void TestSyncServer::cardTheFileCannotHold()
{
    const QString greek = QString::fromUtf8("Ωmega Zoë");
    QCOMPARE(phone_->put(QStringLiteral("z.vcf"), phoneCard(QStringLiteral("z"), greek, QStringLiteral("9"))), 201);
    QCOMPARE(phone_->put(QStringLiteral("a.vcf"), phoneCard(QStringLiteral("a"), QStringLiteral("Ann"), QStringLiteral("1"))), 201);
    Run r = sync();
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("not held: ") + greek), qPrintable(r.out));
    QCOMPARE(names(), QStringList{"Ann/1"});
    // Missing here is not deleted here: it stays, as it was, sync after sync.
    const QByteArray before = phone_->get(QStringLiteral("z.vcf"));
    setBook({contact(QStringLiteral("Ann"), QStringLiteral("1"))});
    r = sync();
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("not held: ") + greek), qPrintable(r.out));
    QCOMPARE(phone_->get(QStringLiteral("z.vcf")), before);
}

void TestSyncServer::dryRunChangesNothing()
{
    QCOMPARE(phone_->put(QStringLiteral("a.vcf"), phoneCard(QStringLiteral("a"), QStringLiteral("Ann"), QStringLiteral("1"))), 201);
    setBook({contact(QStringLiteral("Bob"), QStringLiteral("2"))});
    // Read inside a lambda so that the file is closed again before the program starts.
    const QByteArray bookBefore = [&] { QFile f(bookPath_); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    const Run r = sync({QStringLiteral("--dry-run")});
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(u"would send new: Bob"), qPrintable(r.out));
    // The counts tell what a real run would do; the checks that follow show that none of it was
    // done.
    QVERIFY2(r.out.contains(u"1 came in, 1 went up"), qPrintable(r.out));
    QFile f(bookPath_);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bookBefore);
    // A state file left by a dry run would have the next real sync believe that these contacts
    // were already exchanged.
    QVERIFY(!QFile::exists(bookPath_ + QStringLiteral(".sync")));
    QCOMPARE(phone_->cards().keys(), QStringList{"a.vcf"});
}

// Fills the table Qt Test runs exits() with. Exit code 2 stands for a command that cannot be
// carried out as given, 1 for a run that was asked for properly and then failed.
void TestSyncServer::exits_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("says");
    QTest::newRow("no book") << "no book" << 2 << "give one address file";
    QTest::newRow("no url the first time") << "no url" << 2 << "--url";
    QTest::newRow("plain http to another machine") << "remote" << 2 << "plain http:// goes only to this computer";
    QTest::newRow("wrong password") << "wrong password" << 1 << "refused the user name or password";
    QTest::newRow("server down") << "down" << 1 << "";
    QTest::newRow("unknown option") << "option" << 2 << "unknown option";
    QTest::newRow("no password file") << "no password file" << 2 << "cannot read";
    QTest::newRow("two address books") << "two books" << 2 << "holds 2 address books; give one with --url";
    QTest::newRow("no password anywhere") << "no password" << 1 << "no password of ann for";
    // The test process itself holds the lock, which is why the message names this test's own
    // program.
    QTest::newRow("book open in a window") << "open" << 1 << "is open in tst_syncserver (process";
}

// Starts the program itself instead of calling sync(), because the rows differ in their arguments
// and need a changed environment. The row "no book" matches no branch below, so its argument list
// stays empty.
void TestSyncServer::exits()
{
    QFETCH(QString, how);
    const QString pw = dir_->filePath(QStringLiteral("password"));
    QProcess p;
    QStringList args;
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port_);
    if (how == u"no url")
        args << bookPath_;
    else if (how == u"remote")
        args << QStringLiteral("--url") << QStringLiteral("http://192.0.2.1/") << QStringLiteral("--user") << User
             << QStringLiteral("--password-file") << pw << bookPath_;
    else if (how == u"option")
        args << QStringLiteral("--frobnicate") << bookPath_;
    else if (how == u"no password file")
        args << QStringLiteral("--url") << url << QStringLiteral("--user") << User << QStringLiteral("--password-file")
             << dir_->filePath(QStringLiteral("missing")) << bookPath_;
    else if (how == u"no password" || how == u"open")
        args << QStringLiteral("--url") << url << QStringLiteral("--user") << User << bookPath_;
    else if (how == u"two books") {
        // A second address book, laid straight into the server's store: a folder beside the first
        // book, with a properties file that marks it as one. The address given is the server's
        // root, so the program has to look for books itself and finds two.
        const QString other = dir_->filePath(QStringLiteral("store/collection-root/ann/work"));
        QVERIFY(QDir().mkpath(other));
        QFile props(other + QStringLiteral("/.Radicale.props"));
        QVERIFY(props.open(QIODevice::WriteOnly));
        props.write(R"({"tag": "VADDRESSBOOK", "D:displayname": "Work"})");
        props.close();
        args << QStringLiteral("--url") << url << QStringLiteral("--user") << User << QStringLiteral("--password-file")
             << pw << bookPath_;
    }
    else if (how == u"wrong password" || how == u"down") {
        QFile wrong(dir_->filePath(QStringLiteral("wrong")));
        QVERIFY(wrong.open(QIODevice::WriteOnly));
        // With the server down the password is the right one, so the connection is the one thing
        // that can fail.
        wrong.write(how == u"down" ? Password.toUtf8() : "nope\n");
        wrong.close();
        if (how == u"down")
            server_->stop();
        args << QStringLiteral("--url") << url << QStringLiteral("--user") << User << QStringLiteral("--password-file")
             << wrong.fileName() << bookPath_;
    }
    // No keyring answers: no session bus.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The path names a socket that does not exist. Without this, the keyring of whoever runs the
    // tests could be asked, and the "no password" row would depend on what it holds.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir_->filePath("no-bus"));
    p.setProcessEnvironment(env);
    // The lock a window holds on its open book.
    BookLock window(bookPath_);
    // The lock object lives until the function returns, so the lock is held for the program's
    // whole run. This row gives no password either, yet expects the message about the open book:
    // the lock has to be met before the password is missed.
    if (how == u"open")
        QVERIFY(window.take(std::chrono::milliseconds(0)));
    p.start(QStringLiteral(OSKELO_SYNC_PROGRAM), args);
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QFETCH(int, exit);
    QFETCH(QString, says);
    QVERIFY2(p.exitCode() == exit, qPrintable(err));
    QVERIFY2(err.contains(says), qPrintable(err));
    // A run that failed must not remember the account it was given.
    QVERIFY(!QFile::exists(bookPath_ + QStringLiteral(".sync")));
}

// A sync killed as it made its lock, before it wrote who holds it, leaves
// a lock that names no one: the next sync takes it.
void TestSyncServer::lockNamingNoOneIsTaken()
{
    // Opening for writing creates the file and closing it at once leaves it empty, just as the
    // killed sync would.
    QFile lock(bookLockPath(bookPath_));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    const Run r = sync();
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    // The sync must not only get past the lock but also remove it when done.
    QVERIFY(!QFile::exists(bookLockPath(bookPath_)));
}

// Killed at random moments of syncs both ways, then synced to the end: the
// book and the address book hold the same contacts, none twice, none lost.
void TestSyncServer::killedAtAnyMoment()
{
    constexpr int Here = 30, There = 30;
    std::vector<ContactRecord> contacts;
    // "Here 7" and "There 7" both get the phone "7", so contacts matched by number alone would be
    // merged and missed in the final count.
    for (int i = 0; i < Here; ++i)
        contacts.push_back(contact(QStringLiteral("Here %1").arg(i), QString::number(i)));
    setBook(contacts);
    for (int i = 0; i < There; ++i)
        QCOMPARE(phone_->put(QStringLiteral("t%1.vcf").arg(i),
                             phoneCard(QStringLiteral("t%1").arg(i), QStringLiteral("There %1").arg(i), QString::number(i))),
                 201);
    // The same arguments sync() gives, but sync() waits for the end, and here the process must be
    // within reach while it runs.
    const QStringList args{QStringLiteral("--url"), QStringLiteral("http://127.0.0.1:%1/").arg(port_), QStringLiteral("--user"),
                           User, QStringLiteral("--password-file"), dir_->filePath(QStringLiteral("password")), bookPath_};
    // A fixed seed repeats the same waits on each run, though where in the sync a kill lands still
    // depends on the machine's speed.
    std::srand(4242);
    // The rounds share one book, one state file and one server, so each sync starts from whatever
    // the last kill left.
    for (int round = 0; round < 8; ++round) {
        QProcess p;
        p.start(QStringLiteral(OSKELO_SYNC_PROGRAM), args);
        QVERIFY(p.waitForStarted());
        // Between 20 and 419 milliseconds.
        QTest::qWait(20 + std::rand() % 400);
        // A sync that ended during the wait has no process id any more, and
        // kill(0) would end this whole process group, the test runner too.
        if (const qint64 pid = p.processId(); pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        // Waits until the process is really gone, so that two syncs do not overlap and the book is
        // not read while one is still writing it.
        p.waitForFinished();
        // At least, not exactly: contacts from the server may have come in by now, but the thirty
        // that began here must be in the book after each kill.
        QVERIFY2(book().size() >= std::size_t(Here), "the book lost contacts");
    }
    const Run r = sync();
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    QStringList expected;
    // arg() replaces both places marked %1, giving "Here 7/7", the form names() returns.
    for (int i = 0; i < Here; ++i)
        expected << QStringLiteral("Here %1/%1").arg(i);
    for (int i = 0; i < There; ++i)
        expected << QStringLiteral("There %1/%1").arg(i);
    // Sorted as text, like names(), so "Here 10/10" stands before "Here 2/2" on both sides of the
    // comparison.
    expected.sort();
    QCOMPARE(names(), expected);
    // The server's cards are read directly, not through the book, so a contact doubled or lost on
    // the server alone shows up too.
    QStringList onServer;
    for (const QByteArray &card : phone_->cards())
        onServer << contactOfCard(card)->Name() + u'/' + contactOfCard(card)->Phone();
    onServer.sort();
    QCOMPARE(onServer, expected);
}

// The tests need an event loop but no windows, so they run without a display.
QTEST_GUILESS_MAIN(TestSyncServer)
#include "tst_syncserver.moc"
