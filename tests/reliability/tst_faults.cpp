// Every write path of the program on a disk that fails: a small tmpfs that
// is full, a read-only mount, and the first write, sync or rename in the
// folder failing. Each fails with its clear message (or silently, where the
// command is silent), leaves every old file whole byte for byte, and works
// again once the disk does.
//
// The mounts are made in a mount namespace of this process's own, so they
// are gone when it ends; outside root those rows skip.

#include "core/AddressFile.h"
#include "core/ProgramFolders.h"
#include "core/Settings.h"
#include "profile/ProfileCommands.h"
#include "tests/mainwindow/MainWindowHarness.h"
#include "tests/reliability/FaultInjection.h"

#include <QDirIterator>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

QString mountsUnavailable; // why this process cannot mount, or empty

void makePrivateMounts()
{
    if (::geteuid() != 0) {
        mountsUnavailable = QStringLiteral("mounting a small disk needs root");
        return;
    }
    // Before any thread starts: a process with threads cannot leave the
    // shared mount namespace.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        mountsUnavailable = QStringLiteral("no private mount namespace: %1").arg(QString::fromLocal8Bit(strerror(errno)));
}

enum class Fault { FullDisk, ReadOnly, WriteFails, SyncFails, RenameFails };

// How a write path reports a failure.
enum class Report { MessageBox, StatusPanel, Silent };

enum class Path {
    AddressAdd,
    AddressChange,
    AddressDelete,
    SaveAs,
    New,
    SettingsBatch,
    SettingsKey,
    NotesAtShutDown,
    TopicAtShutDown,
    TopicSwitch,
    Profile,
    ExportXls,
    ExportXlsx,
    ExportCsv,
};

// Large enough that no write of the program fits in what is left of the
// full disk, so that each of them is cut short there.
const QString LongText = QString(70000, u'x');
constexpr qint64 RoomLeft = 4096;

QList<ContactRecord> contacts()
{
    // The export leaves the remarks out, and holds a cell to 32767 characters.
    const QString cell(30000, u'a');
    return {makeRecord({"Ann", "555-1234", "", cell, cell, "", "", "", "", "", "", LongText}),
            makeRecord({"Bob", "555-9876"})};
}

QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName() == u"filler")
            continue;
        QFile f(path);
        files.insert(QDir(folder).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : "unreadable");
    }
    return files;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Fills the disk at `folder` to the last `room` bytes.
void fill(const QString &folder, qint64 room)
{
    const QByteArray path = QFile::encodeName(folder + "/filler");
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    const QByteArray chunk(64 * 1024, 'f');
    qint64 size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, chunk.constData(), std::size_t(chunk.size()));
        if (n <= 0)
            break;
        size += n;
    }
    QVERIFY(::ftruncate(fd, std::max<qint64>(0, size - room)) == 0);
    ::close(fd);
}

} // namespace

class tst_faults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyWritePathOnAFailingDisk_data();
    void everyWritePathOnAFailingDisk();
    void shutDownGoesOnPastAFailedWrite_data();
    void shutDownGoesOnPastAFailedWrite();
    void theXlsxModuleIsFoundInAChroot();

private:
    std::unique_ptr<MainWindowHarness> h;
    QString disk;
    bool mounted = false;

    void prepare(Path path);
    void act(Path path);
    void unmount();
};

void tst_faults::everyWritePathOnAFailingDisk_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Report>("report");
    QTest::addColumn<QString>("says");

    const struct
    {
        const char *name;
        Path path;
        Report report;
        bool renames; // goes through a temporary file renamed over the old one
    } paths[] = {
        {"add", Path::AddressAdd, Report::MessageBox, true},
        {"change", Path::AddressChange, Report::MessageBox, true},
        {"delete", Path::AddressDelete, Report::MessageBox, true},
        {"Save as", Path::SaveAs, Report::MessageBox, false},
        {"New", Path::New, Report::MessageBox, true},
        {"settings batch", Path::SettingsBatch, Report::Silent, true},
        {"settings key", Path::SettingsKey, Report::Silent, true},
        {"notes at shut-down", Path::NotesAtShutDown, Report::MessageBox, true},
        {"topic at shut-down", Path::TopicAtShutDown, Report::MessageBox, true},
        {"topic switch", Path::TopicSwitch, Report::StatusPanel, true},
        {"profile file", Path::Profile, Report::Silent, true},
        {"export xls", Path::ExportXls, Report::StatusPanel, true},
        {"export xlsx", Path::ExportXlsx, Report::StatusPanel, true},
        {"export csv", Path::ExportCsv, Report::StatusPanel, true},
    };
    const struct
    {
        const char *name;
        Fault fault;
        const char *says;
    } faults[] = {
        {"full disk", Fault::FullDisk, "Disk full"},
        {"read-only mount", Fault::ReadOnly, "Read-only file system"},
        {"write fails", Fault::WriteFails, "Input/output error"},
        {"sync fails", Fault::SyncFails, "Input/output error"},
        {"rename fails", Fault::RenameFails, "Input/output error"},
    };
    for (const auto &p : paths)
        for (const auto &f : faults) {
            if (f.fault == Fault::RenameFails && !p.renames)
                continue;
            QTest::addRow("%s, %s", p.name, f.name) << p.path << f.fault << p.report << QString::fromLatin1(f.says);
        }
}

void tst_faults::prepare(Path path)
{
    ProgramState &st = state();
    writeFile(disk + "/notes.txt", "old notes\r\n");
    writeFile(disk + "/Information/Alpha", "alpha\r\n");
    writeFile(disk + "/Information/beta", "beta\r\n");
    writeFile(disk + "/home/Desktop/Ann.pro", "old profile");
    writeFile(disk + "/target.adr", "an older, other book");
    for (const char *name : {"book.xls", "book.xlsx", "book.csv"})
        writeFile(disk + "/" + name, "old export");
    // Many other lines, all of which a settings write carries over.
    QByteArray ini = "[User]\r\nName=Ann\r\n[Other]\r\n";
    for (int i = 0; ini.size() < 70000; ++i)
        ini += "Key" + QByteArray::number(i) + "=value\r\n";
    writeFile(disk + "/oskelo.ini", ini);

    h->showWithTable(contacts());
    st.CurrentFilePath = disk + "/book.adr";
    QVERIFY(WriteAddressFile(st.CurrentFilePath));
    st.CurrentRecord = 1;
    // Only the settings rows keep the settings on the failing disk: the
    // shut-down writes them first, silently, before the notes.
    st.SettingsPath = (path == Path::SettingsBatch || path == Path::SettingsKey) ? disk + "/oskelo.ini"
                                                                                 : h->fixture.path("oskelo.ini");
    qputenv("HOME", QFile::encodeName(disk + "/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk + "/config"));
    static_cast<MainWindowPort &>(*h->window).setTopicFolder(disk + "/Information");

    if (path == Path::TopicAtShutDown || path == Path::TopicSwitch) {
        h->window->findChild<QTabWidget *>("SSTab1")->setCurrentIndex(1);
        auto *list = h->find<QListWidget>("File1");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        auto *text = h->find<QPlainTextEdit>("Text1");
        QCOMPARE(text->toPlainText(), QString("alpha\n"));
        text->setPlainText(LongText);
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, "!");
    }
    if (path == Path::NotesAtShutDown || path == Path::TopicAtShutDown)
        h->find<QPlainTextEdit>("txtNotes")->setPlainText(LongText);
}

void tst_faults::act(Path path)
{
    ProgramState &st = state();
    switch (path) {
    case Path::AddressAdd:
        st.Records.push_back(makeRecord({"Cy", LongText}));
        ++st.RecordCount;
        WriteAddressFile(st.CurrentFilePath);
        break;
    case Path::AddressChange:
        st.Records[2].setPhone(LongText);
        WriteAddressFile(st.CurrentFilePath);
        break;
    case Path::AddressDelete:
        st.Records.erase(st.Records.begin() + 2);
        --st.RecordCount;
        WriteAddressFile(st.CurrentFilePath);
        break;
    case Path::SaveAs:
        h->fixture.dialogs.answerFile(disk + "/target.adr");
        h->item("mnuSaveAs")->trigger();
        break;
    case Path::New:
        h->fixture.dialogs.answerFile(disk + "/target.adr");
        h->item("mnuNew")->trigger();
        break;
    case Path::SettingsBatch: {
        const IniAssignment batch[] = {{UserSection, "Name", "Cy"}, {UserSection, "Phone", "555"}};
        WriteIniValues(batch);
        break;
    }
    case Path::SettingsKey:
        WriteIniValue(UserSection, "Name", "Cy");
        break;
    case Path::NotesAtShutDown:
    case Path::TopicAtShutDown:
        h->window->close();
        break;
    case Path::TopicSwitch: {
        auto *list = h->find<QListWidget>("File1");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        break;
    }
    case Path::Profile:
        CreateProfileShortcut();
        break;
    case Path::ExportXls:
    case Path::ExportXlsx:
    case Path::ExportCsv: {
        const char *name = path == Path::ExportXls ? "book.xls" : path == Path::ExportXlsx ? "book.xlsx" : "book.csv";
        h->fixture.dialogs.answerFile(disk + "/" + name);
        h->item("mnuExport")->trigger();
        break;
    }
    }
}

void tst_faults::unmount()
{
    if (mounted)
        ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
    mounted = false;
}

void tst_faults::everyWritePathOnAFailingDisk()
{
    QFETCH(Path, path);
    QFETCH(Fault, fault);
    QFETCH(Report, report);
    QFETCH(QString, says);

    const bool mounts = fault == Fault::FullDisk || fault == Fault::ReadOnly;
    if (mounts && !mountsUnavailable.isEmpty())
        QSKIP(qPrintable(mountsUnavailable));

    h = std::make_unique<MainWindowHarness>();
    disk = h->fixture.path("disk");
    QVERIFY(QDir().mkpath(disk));
    const QByteArray diskName = QFile::encodeName(disk);
    auto cleanUp = qScopeGuard([&] {
        unmount();
        h.reset();
        qunsetenv("HOME");
        qunsetenv("XDG_CONFIG_HOME");
    });
    if (fault == Fault::FullDisk) {
        if (::mount("oskelo-test", diskName.constData(), "tmpfs", 0, "size=1m") != 0) {
            if (errno == EPERM)
                QSKIP("this machine allows no mounts, even to root");
            QFAIL(strerror(errno));
        }
        mounted = true;
    }
    testing::setProgramDirectory(disk);
    prepare(path);
    if (QTest::currentTestFailed())
        return;

    QStringList status;
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { status << h->window->panelText(1); });
    h->fixture.dialogs.clear();
    const QMap<QString, QByteArray> before = tree(disk);

    std::optional<InjectedFailure> injected;
    switch (fault) {
    case Fault::FullDisk:
        fill(disk, path == Path::New ? 0 : RoomLeft); // New writes only its short header
        break;
    case Fault::ReadOnly:
        if (::mount(diskName.constData(), diskName.constData(), nullptr, MS_BIND, nullptr) != 0) {
            if (errno == EPERM)
                QSKIP("this machine allows no mounts, even to root");
            QFAIL(strerror(errno));
        }
        mounted = true;
        QVERIFY2(::mount(nullptr, diskName.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0,
                 strerror(errno));
        break;
    case Fault::WriteFails:
        injected.emplace(FileCall::Write, diskName, 1, EIO);
        break;
    case Fault::SyncFails:
        injected.emplace(FileCall::Sync, diskName, 1, EIO);
        break;
    case Fault::RenameFails:
        injected.emplace(FileCall::Rename, diskName, 1, EIO);
        break;
    }

    act(path);

    const QStringList messages = h->fixture.dialogs.messages();
    switch (report) {
    case Report::MessageBox:
        QVERIFY2(!messages.isEmpty() && messages.constLast().contains(says), qPrintable(messages.join(" | ")));
        break;
    case Report::StatusPanel:
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(" | ")));
        QVERIFY2(!status.isEmpty() && status.constLast().contains(says), qPrintable(status.join(" | ")));
        break;
    case Report::Silent:
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(" | ")));
        break;
    }
    if (injected)
        QVERIFY2(injected->seen() > 0, "the injected failure was never reached");
    // Nothing changed on the disk, and nothing was left behind.
    const QMap<QString, QByteArray> after = tree(disk);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key() + " changed"));

    // The failure's number where the message shows one.
    if (fault == Fault::FullDisk && path == Path::SaveAs)
        QVERIFY2(messages.constLast().startsWith("61Disk full"), qPrintable(messages.constLast()));
    if (fault == Fault::FullDisk && path == Path::TopicSwitch)
        QVERIFY2(status.constLast().startsWith("61: "), qPrintable(status.constLast()));

    // The program goes on: once the disk works again, so does the command.
    if (path == Path::NotesAtShutDown || path == Path::TopicAtShutDown) {
        QVERIFY(h->window->isReleased());
        return;
    }
    injected.reset();
    if (fault == Fault::FullDisk)
        QVERIFY(QFile::remove(disk + "/filler"));
    if (fault == Fault::ReadOnly)
        unmount();
    h->fixture.dialogs.clear();
    status.clear();
    if (path == Path::AddressAdd || path == Path::AddressChange || path == Path::AddressDelete)
        QVERIFY(WriteAddressFile(state().CurrentFilePath));
    else
        act(path);
    QVERIFY2(h->fixture.dialogs.messages().isEmpty(), qPrintable(h->fixture.dialogs.messages().join(" | ")));
    QVERIFY(tree(disk) != before);
}

void tst_faults::shutDownGoesOnPastAFailedWrite_data()
{
    QTest::addColumn<int>("nth"); // the shut-down writes the notes first, then the topic
    QTest::addColumn<bool>("notesWritten");
    QTest::addColumn<QString>("says");
    QTest::newRow("the notes fail, the topic is written") << 1 << false << "The notes could not be saved.";
    QTest::newRow("the topic fails, the notes are written") << 2 << true << "The topic \"Alpha\" could not be saved.";
}

void tst_faults::shutDownGoesOnPastAFailedWrite()
{
    QFETCH(int, nth);
    QFETCH(bool, notesWritten);
    QFETCH(QString, says);
    h = std::make_unique<MainWindowHarness>();
    disk = h->fixture.path("disk");
    auto cleanUp = qScopeGuard([&] {
        h.reset();
        qunsetenv("HOME");
        qunsetenv("XDG_CONFIG_HOME");
    });
    testing::setProgramDirectory(disk);
    prepare(Path::TopicAtShutDown);
    h->find<QPlainTextEdit>("txtNotes")->setPlainText("new notes");
    h->fixture.dialogs.clear();
    {
        InjectedFailure failing(FileCall::Write, QFile::encodeName(disk), nth, EIO, 1);
        h->window->close();
    }
    QVERIFY(h->window->isReleased());
    const QStringList messages = h->fixture.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.constFirst().startsWith(says), qPrintable(messages.constFirst()));
    QVERIFY2(messages.constFirst().contains("Device I/O error (Input/output error)"), qPrintable(messages.constFirst()));
    QCOMPARE(h->fixture.readFile("disk/notes.txt"), notesWritten ? QByteArray("new notes\r\n") : QByteArray("old notes\r\n"));
    QCOMPARE(h->fixture.readFile("disk/Information/Alpha"),
             notesWritten ? QByteArray("alpha\r\n") : LongText.toLatin1() + "!\r\n");
}

// As Debian packages are built (schroot, sbuild): this test program again,
// inside a chroot whose root is the whole file system bound in a mount
// namespace of its own, so that every path is the same in there. The xlsx
// export must still find its module beside the program once this program
// has made its own mounts. The shell starts it as a child inside the chroot,
// as a build's commands are started: a process that only exec'd its way in
// keeps seeing its own path.
void tst_faults::theXlsxModuleIsFoundInAChroot()
{
    if (!mountsUnavailable.isEmpty())
        QSKIP(qPrintable(mountsUnavailable));
    QByteArray root = QFile::encodeName(QDir::tempPath() + "/tst_faults-chroot-XXXXXX");
    QVERIFY(::mkdtemp(root.data()));
    // Only ever rmdir: for the child the folder holds the whole file system.
    auto removeRoot = qScopeGuard([&] { ::rmdir(root.constData()); });
    QProcess chrooted;
    chrooted.setProcessChannelMode(QProcess::MergedChannels);
    chrooted.start("unshare", {"--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                               "mount --rbind / \"$0\" && chroot \"$0\" \"$1\" \"$2\"",
                               QFile::decodeName(root), QDir(programFileFolder()).filePath("tst_faults"),
                               "everyWritePathOnAFailingDisk:export xlsx, full disk"});
    QVERIFY(chrooted.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(chrooted.readAll());
    QVERIFY2(chrooted.exitStatus() == QProcess::NormalExit && chrooted.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains("PASS   : tst_faults::everyWritePathOnAFailingDisk(export xlsx, full disk)"),
             qPrintable(output));
}

int main(int argc, char **argv)
{
    // Before the namespace changes: from then on, inside a chroot, the
    // program file's path is told as seen from outside it.
    programFileFolder();
    makePrivateMounts();
    QApplication app(argc, argv);
    tst_faults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
