/*
 * Runs the program's start-up, window load step and shut-down against a fixture directory, then
 * checks the files left on disk, the shared program state, the dialogs and sounds, and what the
 * main window was asked to do. The window and the password prompt are fakes: one logs calls and
 * hands back preset values, the other gives a preset outcome. Qt Test calls init and cleanup
 * around each test function and data row, so these objects are new each time. Tests that shut down
 * without a full start must set the settings path in the shared state first.
 */
#include "core/AddressFormat.h"
#include "core/PasswordDigest.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "core/StatusAndSound.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <functional>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// Records what the start-up and the shut-down asked of the main window.
class FakeWindow final : public MainWindowPort
{
public:
    // Log of calls in the order they arrive, so a test can check order and absence as well as
    // presence. The notes text and topic folder setters store their value and leave no entry here,
    // which keeps them out of whole-list and last-entry comparisons.
    QStringList calls;
    QString notes;
    QString topicFolder;
    // Left, top, width and height, all different so that a swapped pair shows up in the saved
    // file. The setters below log and do not change this, so a shut-down saves Top=2 even after a
    // start that applied Top=300.
    Geometry geometry{1, 2, 3, 4};
    QString topic;
    bool changed = false;
    QString topicBody;

    void prepareList() override { calls << "prepareList"; }
    void setNotesText(const QString &t) override { notes = t; }
    QString notesText() const override { return notes; }
    void setTopicFolder(const QString &f) override { topicFolder = f; }
    QString currentTopic() const override { return topic; }
    bool topicChanged() const override { return changed; }
    QString topicText() const override { return topicBody; }
    Geometry geometryTwips() const override { return geometry; }
    void setTopTwips(double v) override { calls << QStringLiteral("top=%1").arg(v); }
    void setLeftTwips(double v) override { calls << QStringLiteral("left=%1").arg(v); }
    void setWidthTwips(double v) override { calls << QStringLiteral("width=%1").arg(v); }
    void setHeightTwips(double v) override { calls << QStringLiteral("height=%1").arg(v); }
    void show() override { calls << "show"; }
    void setPagesFont(const QString &f, int s) override { calls << QStringLiteral("pages=%1/%2").arg(f).arg(s); }
    void setListFont(const QString &f, int s) override { calls << QStringLiteral("list=%1/%2").arg(f).arg(s); }
    void setListBold(bool b) override { calls << QStringLiteral("bold=%1").arg(b); }
    void setListItalic(bool b) override { calls << QStringLiteral("italic=%1").arg(b); }
    // Gives each column its own width, so column 4 must be saved as 4000 and a mixed-up index is
    // noticed.
    double columnWidthTwips(int c) const override { return 1000.0 * c; }
    void setColumnWidthTwips(int c, double w) override { calls << QStringLiteral("column%1=%2").arg(c).arg(w); }
    void refreshContactList() override { calls << "refresh"; }
    void release() override { calls << "release"; }
};

// Returns the preset outcome without comparing the answer with the stored password. A test for a
// wrong password therefore sets Denied; a wrong answer alone would still be accepted.
class FakePrompt final : public PasswordPromptPort
{
public:
    Outcome outcome = Outcome::Accepted;
    QString answer;
    QString storedSeen;
    QString passwordWhileOpen;
    int asked = 0;
    // Optional hook run in the middle of the prompt, for checking what has or has not happened by
    // the time the password is asked for.
    std::function<void()> whileAsking;
    Outcome ask(const QString &stored, QString &typed) override
    {
        ++asked;
        if (whileAsking)
            whileAsking();
        storedSeen = stored;
        // Copied while the prompt is open, because an accepted password replaces this value in the
        // state and it could not be checked afterwards.
        passwordWhileOpen = state().Settings.Password;
        typed = answer;
        return outcome;
    }
};

} // namespace

// Qt Test runs the private slots as tests in the order declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class tst_startup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Redirects the per-user settings to a test location on Linux. It has to happen before the
    // first QSettings is made, since the paths are worked out once; without it, the clear() in
    // init would wipe the real user's store.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void withoutSettingsFile();
    void settingsPathFromTheArguments();
    void startupFileIsLoaded();
    void leftoversOfKilledSavesAreRemoved();
    void missingStartupFileIsCreated();
    void settingsAreApplied();
    void notesDoNotGrow();
    void loadStepFailure_data();
    void loadStepFailure();
    void shutdownWrites();
    void shutdownReplacesEachFileOnce();
    void shutdownInFoldersRefusingNewFiles();
    void topicIsWrittenOnlyWhenChangedAndOpen_data();
    void topicIsWrittenOnlyWhenChangedAndOpen();
    void scratchBookIsRemembered();
    void password_data();
    void password();
    void plainPasswordIsUpgraded();
    void failedUpgradeIsSaid();
    void overlongStoredPassword();

private:
    // The fixture directory as program directory, with no command-line arguments, so the settings
    // path falls back to oskelo.ini in that directory.
    StartupArguments args() const { return {fx->dir(), {}}; }
    ProgramFixture *fx = nullptr;
    FakeWindow *window = nullptr;
    FakePrompt *prompt = nullptr;
};

void tst_startup::init()
{
    fx = new ProgramFixture;
    window = new FakeWindow;
    prompt = new FakePrompt;
    // A start without readable notes shows an error dialog, which would upset the tests that
    // expect no messages. A lone line break is enough to load without one.
    fx->writeFile("notes.txt", "\r\n");
    QDir(fx->dir()).mkdir("Information");
    // The per-user store lives outside the fixture directory and would otherwise carry entries
    // from one test, or one run, into the next.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, PerUserOrganisation).clear();
}

// Qt Test calls this even when a check failed. QVERIFY and QCOMPARE return from the test function
// at once, so deleting the objects at the end of a test would leak them on failure.
void tst_startup::cleanup()
{
    delete prompt;
    delete window;
    delete fx;
}

void tst_startup::withoutSettingsFile()
{
    // Starts from another directory, so the next check proves that the start-up itself changed
    // into the program directory.
    QDir::setCurrent(QDir::tempPath());
    QVERIFY(RunStartup(args(), *window, prompt));
    // The system reports the current directory with symbolic links resolved, so the expected path
    // is made canonical too; a linked temporary directory would fail a plain comparison.
    QCOMPARE(QDir::currentPath(), QFileInfo(fx->dir()).canonicalFilePath());
    QCOMPARE(state().SettingsPath, fx->path("oskelo.ini"));
    QCOMPARE(prompt->asked, 0);
    QCOMPARE(state().CurrentFilePath, fx->path("~temp.adr"));
    QCOMPARE(state().RecordCount, 0);
    QCOMPARE(state().Records.size(), std::size_t(2)); // the spare slot
    // With no start-up book to load, the contact list is not refreshed, although the window is
    // still shown.
    QVERIFY(!window->calls.contains("refresh"));
    QVERIFY(window->calls.contains("show"));
    QVERIFY(fx->dialogs.shown().isEmpty());
    QCOMPARE(statusPanels().panelText(1), QString());
    QVERIFY(!QFileInfo::exists(fx->path("oskelo.ini"))); // nothing written by the start itself

    // An old scratch file is not loaded.
    fx->writeFile("~temp.adr", QByteArray("\xBB" "Old") + QByteArray(15, '\xA4') + "\xB6");
    state() = ProgramState();
    QVERIFY(RunStartup(args(), *window, prompt));
    QCOMPARE(state().RecordCount, 0);
}

void tst_startup::settingsPathFromTheArguments()
{
    const QString other = fx->path("my settings.ini");
    fx->writeFile("my settings.ini", "[Window Settings]\r\nTop=300\r\n");
    // A path with a space arrives as separate arguments, here ending in "my" and "settings.ini".
    // The start-up has to join them with spaces again to find the file.
    const QStringList parts = other.split(u' ');
    QVERIFY(RunStartup({fx->dir(), parts}, *window, prompt));
    QCOMPARE(state().SettingsPath, other);
    QVERIFY(window->calls.contains("top=300"));
    RunShutdown(*window);
    QVERIFY(!QFileInfo::exists(fx->path("oskelo.ini")));
    // Top was already in the file, so its value is replaced where it stands and the missing keys
    // follow it. In a file without the section the order is Left, Top, Width, as shutdownWrites
    // shows. The 300 becomes 2 because the fake's geometry never moved.
    QVERIFY(fx->readFile("my settings.ini").contains("Top=2\r\nLeft=1\r\nWidth=3"));
}

void tst_startup::leftoversOfKilledSavesAreRemoved()
{
    // Every folder the program writes: its own, Information, the settings
    // file's and the start-up book's, here three different ones.
    QDir(fx->dir()).mkpath("settings");
    QDir(fx->dir()).mkpath("books");
    // This single byte loads as a book without names, which the empty tableNames() below confirms.
    fx->writeFile("books/book.adr", "\xB6");
    fx->writeFile("settings/my.ini", "[User]\r\nStartup file=" + fx->path("books/book.adr").toUtf8() + "\r\nLoad file=1\r\n");
    // A leftover has a leading dot, the name of the file being saved, ".oskelo-" and six
    // characters.
    const QStringList leftovers = {".oskelo.ini.oskelo-aaaaaa", "Information/.Topic.oskelo-bbbbbb",
                                   "settings/.my.ini.oskelo-cccccc", "books/.book.adr.oskelo-dddddd"};
    // Near misses that must survive: the first lacks the leading dot, the second has three
    // characters at the end where six are needed, and the third has another suffix. A looser
    // pattern would delete files the program did not make.
    const QStringList others = {"oskelo.ini.oskelo-aaaaaa", "Information/.Topic.oskelo-bbb", "books/.book.adr.bak"};
    for (const QString &name : leftovers + others)
        fx->writeFile(name, "x");
    QVERIFY(RunStartup({fx->dir(), {fx->path("settings/my.ini")}}, *window, prompt));
    QCOMPARE(tableNames(), QStringList());
    for (const QString &name : leftovers)
        QVERIFY2(!QFileInfo::exists(fx->path(name)), qPrintable(name));
    for (const QString &name : others)
        QVERIFY2(QFileInfo::exists(fx->path(name)), qPrintable(name));
}

void tst_startup::startupFileIsLoaded()
{
    // The literal is split after \xBB because a hex escape takes in every hex digit that follows
    // and would swallow the A of Ann.
    fx->writeFile("book.adr", QByteArray("\xBB" "Ann") + QByteArray(15, '\xA4') + "\xB6");
    // The space after the 1 is deliberate: the flag must still count as set with trailing blanks
    // in the file.
    fx->writeFile("oskelo.ini", "[User]\r\nStartup file=" + fx->path("book.adr").toUtf8() + "\r\nLoad file=1 \r\n");
    QVERIFY(RunStartup(args(), *window, prompt));
    QCOMPARE(tableNames(), QStringList{"Ann"});
    QCOMPARE(state().CurrentFilePath, fx->path("book.adr"));
    // The refresh comes last, once the book is loaded; an earlier one would show a list without
    // its records.
    QCOMPARE(window->calls.constLast(), QStringLiteral("refresh"));
}

// A start-up book that does not exist does not stop the start. The error is reported once, the
// file is created and becomes the current book with no records, and the list is refreshed as for a
// loaded one.
void tst_startup::missingStartupFileIsCreated()
{
    fx->writeFile("oskelo.ini", "[User]\r\nStartup file=" + fx->path("gone.adr").toUtf8() + "\r\nLoad file=1\r\n");
    QVERIFY(RunStartup(args(), *window, prompt));
    QCOMPARE(fx->dialogs.messages(), QStringList{" 62 - Input past end of file"});
    QVERIFY(QFileInfo::exists(fx->path("gone.adr")));
    QCOMPARE(state().CurrentFilePath, fx->path("gone.adr"));
    QCOMPARE(state().RecordCount, 0);
    QVERIFY(window->calls.contains("refresh"));
}

void tst_startup::settingsAreApplied()
{
    // Top=abc is not a number and must be skipped without spoiling the keys after it.
    // FontSize=9.75 reaches the window as the whole number 10. Italic and the other columns are
    // left out to show that absent keys cause no call.
    fx->writeFile("oskelo.ini", "[Window Settings]\r\nTop=abc\r\nLeft=600\r\nWidth=7000\r\nHeight=5000\r\n"
                                "Fontname=Arial\r\nFontSize=9.75\r\nFontBold=1\r\nColumn2=2000\r\n"
                                "[User]\r\nName=Ann\r\nLoad file=0\r\nSound=1\r\n");
    QVERIFY(RunStartup(args(), *window, prompt));
    // Comparing the whole list fixes the order too: the geometry is set before the window is
    // shown, fonts and columns after. There is no "top=" and no "italic=", and Load file=0 means
    // no "refresh" at the end.
    QCOMPARE(window->calls, (QStringList{"prepareList", "left=600", "width=7000", "height=5000", "show",
                                         "pages=Arial/10", "list=Arial/10", "bold=1", "column2=2000"}));
    QCOMPARE(state().Settings.Name, QStringLiteral("Ann"));
    QVERIFY(SoundIsOn());
}

// Loading drops the final line break and saving adds one, so a round trip leaves the file
// unchanged. If either side changed alone, the notes would gain or lose a line break on every run.
void tst_startup::notesDoNotGrow()
{
    fx->writeFile("notes.txt", "abc\r\nsecond\r\n");
    MainWindowLoadStep(*window);
    QCOMPARE(window->notes, QStringLiteral("abc\r\nsecond"));
    QCOMPARE(window->topicFolder, fx->path("Information"));
    // The load step does not go through RunStartup, so the settings path that the shut-down writes
    // to is set by hand.
    state().SettingsPath = fx->path("oskelo.ini");
    RunShutdown(*window);
    QCOMPARE(fx->readFile("notes.txt"), QByteArray("abc\r\nsecond\r\n"));

    window->notes = "Caf\u00E9 \u20AC";
    RunShutdown(*window);
    // The notes are stored in Windows-1252: é becomes the byte E9 and the euro sign 80. Latin-1
    // has no euro sign and UTF-8 would use several bytes for each.
    QCOMPARE(fx->readFile("notes.txt"), QByteArray("Caf\xE9 \x80\r\n"));
}

void tst_startup::loadStepFailure_data()
{
    QTest::addColumn<QByteArray>("notes"); // "<missing>" for no file
    QTest::addColumn<QByteArray>("afterShutDown");
    // Nothing to lose: the shut-down writes the box.
    QTest::newRow("missing") << QByteArray("<missing>") << QByteArray("\r\n");
    QTest::newRow("empty") << QByteArray() << QByteArray("\r\n");
    // Notes that were not read are left as they are.
    QTest::newRow("too short") << QByteArray("x") << QByteArray("x");
}

void tst_startup::loadStepFailure()
{
    QFETCH(QByteArray, notes);
    QFETCH(QByteArray, afterShutDown);
    // init has already written a notes file, so it is removed first; otherwise the "missing" row
    // would find one.
    QFile::remove(fx->path("notes.txt"));
    if (notes != "<missing>")
        fx->writeFile("notes.txt", notes);
    MainWindowLoadStep(*window);
    QCOMPARE(fx->dialogs.messages().size(), 1);
    QVERIFY(fx->dialogs.messages().constFirst().startsWith("Error loading form : "));
    QCOMPARE(window->topicFolder, QString()); // the steps after the failure are skipped
    state().SettingsPath = fx->path("oskelo.ini");
    RunShutdown(*window);
    QCOMPARE(fx->readFile("notes.txt"), afterShutDown);
}

void tst_startup::shutdownWrites()
{
    state().SettingsPath = fx->path("oskelo.ini");
    fx->writeFile("oskelo.ini", "; mine\r\n[User]\r\nName=Ann\r\n");
    // The fraction checks that sizes are saved as whole numbers: 1200.4 becomes Top=1200.
    window->geometry = {615, 1200.4, 7200, 5400};
    window->notes = "n";
    RunShutdown(*window);
    // The comment line and the [User] section come through unchanged, and the new section is added
    // after them. The four column widths are the fake's 1000 times the column number.
    QCOMPARE(fx->readFile("oskelo.ini"),
             QByteArray("; mine\r\n[User]\r\nName=Ann\r\n[Window Settings]\r\nLeft=615\r\nTop=1200\r\nWidth=7200\r\n"
                        "Height=5400\r\nColumn1=1000\r\nColumn2=2000\r\nColumn3=3000\r\nColumn4=4000\r\n"));
    QCOMPARE(window->calls.constLast(), QStringLiteral("release"));
}

void tst_startup::shutdownReplacesEachFileOnce()
{
    // Each replacement renames a new file over the old one; count them. The
    // temporary names are watched too: the kernel would merge repeated
    // identical events that follow each other.
    state().SettingsPath = fx->path("oskelo.ini");
    fx->writeFile("oskelo.ini", "[User]\r\nName=Ann\r\n");
    fx->writeFile("Information/Recipes", "old\r\n");
    window->topic = "Recipes";
    window->changed = true;
    // Non-blocking, so the read loop below ends with an error once the queue is empty; a blocking
    // read would hang the test. The watches are added after the fixture files are written and
    // before the shut-down.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    for (const QString &folder : {fx->dir(), fx->path("Information")})
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_MOVED_FROM | IN_MOVED_TO) >= 0);
    RunShutdown(*window);
    QStringList renamedOnto;
    // The events are read in place through a cast pointer, so the buffer needs the alignment of
    // the event structure.
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & IN_MOVED_TO)
                renamedOnto << QString::fromUtf8(event->name);
            // Events vary in length: a fixed header, then len bytes holding the padded name. With
            // a 16-byte header and a len of 16, the next event starts 32 bytes on. One read can
            // return several.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    renamedOnto.sort();
    // Sorted, because the order of the saves does not matter here; capitals sort first. A file
    // replaced twice would be listed twice and fail the comparison, so the eight window settings
    // must go out in one replacement.
    QCOMPARE(renamedOnto, (QStringList{"Recipes", "notes.txt", "oskelo.ini"}));
    QVERIFY(fx->readFile("oskelo.ini").contains("Column4=4000"));
}

void tst_startup::shutdownInFoldersRefusingNewFiles()
{
    // The program directory and its Information folder take no new file, but
    // the settings, the notes and the topic may be written: they are, in place.
    state().SettingsPath = fx->path("oskelo.ini");
    fx->writeFile("oskelo.ini", "[User]\r\nName=Ann\r\n");
    fx->writeFile("Information/Recipes", "old\r\n");
    window->notes = "n";
    window->topic = "Recipes";
    window->changed = true;
    window->topicBody = "new";
    {
        // Both guards last until the end of the block, so the files are read back after they have
        // been destroyed.
        FolderRefusingNewFiles program(fx->dir());
        FolderRefusingNewFiles information(fx->path("Information"));
        if (!program.reason().isEmpty())
            QSKIP(qPrintable(program.reason()));
        RunShutdown(*window);
    }
    QCOMPARE(fx->dialogs.messages(), QStringList());
    QVERIFY(fx->readFile("oskelo.ini").startsWith("[User]\r\nName=Ann\r\n[Window Settings]\r\nLeft=1\r\n"));
    QCOMPARE(fx->readFile("notes.txt"), QByteArray("n\r\n"));
    QCOMPARE(fx->readFile("Information/Recipes"), QByteArray("new\r\n"));
    // Hidden files are listed as well, so a temporary file left behind by an attempted replacement
    // would show up.
    QCOMPARE(QDir(fx->dir()).entryList(QDir::Files | QDir::Hidden), (QStringList{"notes.txt", "oskelo.ini"}));
}

void tst_startup::topicIsWrittenOnlyWhenChangedAndOpen_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("written");
    QTest::newRow("changed and open") << "Recipes" << true << true;
    QTest::newRow("open, not changed") << "Recipes" << false << false;
    QTest::newRow("typed with none open") << "" << true << false;
    // Taken from the Information folder, this name would lead to "escape" in the program
    // directory, which is checked for at the end of the test.
    QTest::newRow("a name leading outside") << "../escape" << true << false;
}

void tst_startup::topicIsWrittenOnlyWhenChangedAndOpen()
{
    QFETCH(QString, topic);
    QFETCH(bool, changed);
    QFETCH(bool, written);
    state().SettingsPath = fx->path("oskelo.ini");
    window->topic = topic;
    window->changed = changed;
    window->topicBody = "line 1\r\nline 2";
    RunShutdown(*window);
    // Listing the folder, instead of looking for one name, also catches a topic saved under an
    // unexpected name.
    const QStringList files = QDir(fx->path("Information")).entryList(QDir::Files);
    QCOMPARE(files, written ? QStringList{topic} : QStringList{});
    if (written)
        QCOMPARE(fx->readFile("Information/" + topic), QByteArray("line 1\r\nline 2\r\n"));
    QVERIFY(!QFileInfo::exists(fx->path("escape")));
}

void tst_startup::scratchBookIsRemembered()
{
    QVERIFY(RunStartup(args(), *window, prompt));
    RunShutdown(*window);
    // The shut-down ran with the scratch book as the current file, and in that case it records the
    // book in the per-user store, not in the settings file.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, PerUserOrganisation);
    store.beginGroup(PerUserGroup);
    QCOMPARE(store.value("Load file").toString(), QStringLiteral("1"));
    QCOMPARE(store.value("Startup file").toString(), fx->path("~temp.adr"));
    store.endGroup();

    // Ending again on the same scratch book leaves the store's file alone
    // (a replacement would give it a new inode).
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(store.fileName()).constData(), &before), 0);
    RunShutdown(*window);
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(store.fileName()).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);

    // The next start does not reopen it: start-up reads only the settings file.
    state() = ProgramState();
    QVERIFY(RunStartup(args(), *window, prompt));
    QCOMPARE(state().RecordCount, 0);
    QVERIFY(!window->calls.contains("refresh"));

    // Emptied first, so that a key found afterwards could have come only from the shut-down below,
    // which ends on an ordinary book and must record nothing.
    store.clear();
    state().CurrentFilePath = fx->path("book.adr");
    RunShutdown(*window);
    QVERIFY(!QSettings(QSettings::NativeFormat, QSettings::UserScope, PerUserOrganisation).contains("Comm/Load file"));
}

void tst_startup::password_data()
{
    // The outcome travels through the table as an int and is cast back in the test.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QStringList>("sounds");
    QTest::newRow("right") << int(PasswordPromptPort::Outcome::Accepted) << true << QStringList{"done.wav"};
    QTest::newRow("wrong") << int(PasswordPromptPort::Outcome::Denied) << false << QStringList{"denied.wav"};
    QTest::newRow("closed") << int(PasswordPromptPort::Outcome::Closed) << false << QStringList{};
}

void tst_startup::password()
{
    QFETCH(int, outcome);
    QFETCH(bool, goesOn);
    QFETCH(QStringList, sounds);
    const QString digest = makePasswordDigest("s3cret");
    fx->writeFile("book.adr", QByteArray("\xBB" "Ann") + QByteArray(15, '\xA4') + "\xB6");
    fx->writeFile("oskelo.ini", "[User]\r\nPassword=" + digest.toLatin1() + "\r\nLoad file=1\r\nStartup file="
                                    + fx->path("book.adr").toUtf8() + "\r\n[Window Settings]\r\nTop=900\r\n");
    prompt->outcome = PasswordPromptPort::Outcome(outcome);
    prompt->answer = "s3cret";
    // Nothing of the book is read before the password is given.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(fx->path("book.adr")).constData(), IN_OPEN) >= 0);
    // Starts as true so that the check fails if the prompt is never shown; the hook alone can set
    // it to false.
    bool bookOpenedWhileAsking = true;
    prompt->whileAsking = [&] {
        char events[4096];
        // With no event waiting, the non-blocking read returns -1, which counts as not opened.
        bookOpenedWhileAsking = ::read(watch, events, sizeof events) > 0;
    };
    const bool wentOn = RunStartup(args(), *window, prompt);
    ::close(watch);
    QVERIFY(!bookOpenedWhileAsking);
    QCOMPARE(wentOn, goesOn);
    QCOMPARE(tableNames(), goesOn ? QStringList{"Ann"} : QStringList{});
    QCOMPARE(prompt->asked, 1);
    QCOMPARE(prompt->storedSeen, digest);
    QCOMPARE(prompt->passwordWhileOpen, digest);
    QCOMPARE(fx->sounds.files(), sounds); // whatever the sound setting
    if (goesOn) {
        // After acceptance the state holds the typed password in place of the digest it held while
        // the prompt was open. The file keeps the digest.
        QCOMPARE(state().Settings.Password, QStringLiteral("s3cret"));
        QVERIFY(window->calls.contains("show"));
        QCOMPARE(ReadIniValue("User", "Password"), digest); // a digest is not rewritten
    } else {
        QVERIFY(!window->calls.contains("show"));
        // A refused start closes down by itself: RunStartup returns false after the window has
        // been released, and the test makes no shut-down call.
        QCOMPARE(window->calls.constLast(), QStringLiteral("release"));
        // The shut-down ran before the settings were applied: the design geometry is saved.
        QCOMPARE(ReadIniValue("Window Settings", "Top"), QStringLiteral("2"));
    }
    if (outcome == int(PasswordPromptPort::Outcome::Denied))
        QCOMPARE(fx->sounds.played().constFirst().mode, SoundMode::Synchronous);
}

void tst_startup::plainPasswordIsUpgraded()
{
    fx->writeFile("oskelo.ini", "[User]\r\nPassword=letmein\r\nName=Ann\r\n");
    prompt->answer = "letmein";
    QVERIFY(RunStartup(args(), *window, prompt));
    // A password stored in plain text is accepted once and replaced in the file by its digest,
    // leaving the other entries alone.
    const QString stored = ReadIniValue("User", "Password");
    QVERIFY(isPasswordDigest(stored));
    QVERIFY(passwordMatches("letmein", stored));
    QCOMPARE(ReadIniValue("User", "Name"), QStringLiteral("Ann"));

    // Without any prompt to ask, a stored password still stops the start.
    state() = ProgramState();
    // The file now holds the digest written above. With a null prompt nobody can be asked, so the
    // start is refused instead of skipping the question.
    QVERIFY(!RunStartup(args(), *window, nullptr));
}

void tst_startup::failedUpgradeIsSaid()
{
    const QString name = unreplaceableFileName("ini");
    fx->writeFile(name, "[User]\r\nPassword=letmein\r\n");
    prompt->answer = "letmein";
    // Failing to store the digest does not stop the start: the user gets a message naming the
    // settings file, without the password in it, and the file keeps its old contents.
    QVERIFY(RunStartup({fx->dir(), {fx->path(name)}}, *window, prompt));
    QCOMPARE(state().Settings.Password, QStringLiteral("letmein"));
    QCOMPARE(fx->dialogs.messages(), QStringList{PasswordUpgradeFailedText.arg(fx->path(name))});
    QVERIFY(!fx->dialogs.messages().constFirst().contains("letmein"));
    QCOMPARE(fx->readFile(name), QByteArray("[User]\r\nPassword=letmein\r\n"));
}

void tst_startup::overlongStoredPassword()
{
    // The prompt compares with what the settings file gives back.
    fx->writeFile("oskelo.ini", "[User]\r\nPassword=" + QByteArray(300, 'p') + "\r\n");
    prompt->answer = QString(254, u'p');
    QVERIFY(RunStartup(args(), *window, prompt));
    // Of the 300 characters in the file, 254 come back, so the prompt gets the shortened value.
    // The upgrade must then make its digest from those same 254 characters, or the password just
    // accepted would fail at the next start.
    QCOMPARE(prompt->storedSeen, QString(254, u'p'));
    QVERIFY(passwordMatches(QString(254, u'p'), ReadIniValue("User", "Password")));
}

// Runs the tests with a core application, so no display is needed. The generated moc file is
// included at the end because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(tst_startup)
#include "tst_startup.moc"
