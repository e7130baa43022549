// The Notes and Miscellaneous pages: the notes box through the start-up and
// the shut-down, and the information topics, driven offscreen.

#include "tests/mainwindow/MainWindowHarness.h"

#include "core/Startup.h"

#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// Gives the topics in the order the list shows them, so comparing with a literal list checks the
// sorting too. The order ignores case: "Alpha", "beta", "Gamma ray", where plain character order
// would put "Gamma ray" before "beta".
QStringList listed(const MainWindowHarness &h)
{
    auto *list = h.find<QListWidget>("File1");
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Matches the whole name, case included. There is no item to return for a name that is not listed,
// so qFatal ends the test program; call it just for topics that must be in the list at that
// moment.
QListWidgetItem *topicItem(const MainWindowHarness &h, const QString &name)
{
    auto *list = h.find<QListWidget>("File1");
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == name)
            return list->item(i);
    }
    qFatal("topic %s not listed", qPrintable(name));
}

// Sends a real mouse click to the middle of the item. visualItemRect gives viewport coordinates,
// so the viewport is the target, and the list has to be on show: call showPage2 first.
void clickTopic(const MainWindowHarness &h, const QString &name)
{
    auto *list = h.find<QListWidget>("File1");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(topicItem(h, name)).center());
}

// The box separates lines with "\n" while the files use "\r\n", so the tests compare "beta\nsecond
// line\n" here with "beta\r\nsecond line\r\n" on disk.
QString topicBox(const MainWindowHarness &h)
{
    return h.find<QPlainTextEdit>("Text1")->toPlainText();
}

// Whoever opens the FIFO at `path` for reading is given its end at once, so
// that a reader that should never have opened it comes back (and the test
// fails) instead of waiting for a writer for ever.
class FifoReleaser
{
public:
    // The thread starts in the initializer list and polls until told to stop. It copies the
    // encoded name into the lambda, so it does not depend on the caller's string.
    explicit FifoReleaser(const QString &path)
        : thread_([this, name = QFile::encodeName(path)] {
              while (!stop_) {
                  // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody reads
                  // it. When a reader is there the open succeeds, and the close that follows gives
                  // that reader its end of file. A regular file is opened without O_TRUNC and
                  // closed again, so the rows with a large file are not altered by this.
                  const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0)
                      ::close(fd);
                  // A blocked reader is let go after about 20 ms at the latest, and the thread
                  // does not spin in between.
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {
    }
    ~FifoReleaser()
    {
        // The flag has to be set before the join, or the join would wait for ever; and the thread
        // has to be joined before its std::thread is destroyed, which would otherwise terminate
        // the program.
        stop_ = true;
        thread_.join();
    }

private:
    // Declared before thread_ on purpose: members are initialised in this order, and the thread
    // reads the flag as soon as it starts.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The file at `path` as hostile input: a FIFO (`bytes` -1), or `bytes` in
// one line or in lines of 80.
enum class Lines { One, Many };
// The checks in here return from this helper alone. A failed one marks the test as failed, but the
// caller carries on.
void makeHostileFile(const QString &path, qint64 bytes, Lines lines = Lines::One)
{
    // mkfifo refuses a path that already exists, so an earlier regular file has to go first.
    QFile::remove(path);
    if (bytes < 0) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One piece is 1 MiB without a line end, or 16384 lines of 78 characters plus "\r\n", which
    // makes 1310720 bytes.
    const QByteArray piece =
        lines == Lines::One ? QByteArray(1 << 20, 'x') : QByteArray(78, 'x').append("\r\n").repeated(1 << 14);
    // The last piece is cut to what is left. For 16777217 bytes in lines, 12 whole pieces give
    // 15728640 bytes and a thirteenth write adds the remaining 1048577; left then drops below zero
    // and ends the loop.
    for (qint64 left = bytes; left > 0; left -= piece.size()) {
        const qint64 n = std::min<qint64>(left, piece.size());
        QCOMPARE(file.write(piece.constData(), n), n);
    }
}

// lstat neither opens the file nor follows a link, so it can be used on a FIFO without waiting for
// a writer. The result starts zeroed and stays so if the call fails.
struct stat fileStatus(const QString &path)
{
    struct stat st{};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Ends the program the way a user can from the contact list. The callers then expect the window to
// be released, which means the shut-down with its saving of the notes has run.
void pressEscInTheList(const MainWindowHarness &h)
{
    QWidget *list = h.find("ListView1");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Escape);
}

} // namespace

class tst_topics : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void notesRoundTrip_data();
    void notesRoundTrip();
    void notesKeepEveryCharacter();
    void notesThatCannotBeReadAreKept_data();
    void notesThatCannotBeReadAreKept();
    void unchangedNotesAreNotWritten_data();
    void unchangedNotesAreNotWritten();

    void showTopic();
    void changedTopicIsWrittenOnSwitch();
    void keysThatChangeATopic_data();
    void keysThatChangeATopic();
    void typingBeforeAnyTopicWritesNothing();
    void typingBeforeAnyTopicThenExitWritesNothing();
    void changedTopicIsWrittenAtShutDown();
    void topicInAFolderRefusingNewFiles();
    void missingTopicFile();
    void missingFolderOnShow();
    void topicThatCannotBeRead_data();
    void topicThatCannotBeRead();

    void addTopic();
    void addExistingTopicKeepsIt();
    void addRefusesNamesOutsideTheFolder_data();
    void addRefusesNamesOutsideTheFolder();
    void addMakesAMissingFolder();
    void removeTopic();
    void removeWithNothingSelected();
    void removedTopicComesBackWhenChanged();

private:
    void showPage2();
    std::unique_ptr<MainWindowHarness> h;
};

// The two topic files have to exist before showPage2 points the window at the folder. The sound
// setting is switched on here because showTopic expects a sound to be played.
void tst_topics::init()
{
    h = std::make_unique<MainWindowHarness>();
    state().Settings.Sound = QStringLiteral("1");
    state().SettingsPath = h->fixture.path("oskelo.ini");
    QDir(h->fixture.dir()).mkdir(QStringLiteral("Information"));
    h->fixture.writeFile("Information/Alpha", "alpha text\r\n");
    h->fixture.writeFile("Information/beta", "beta\r\nsecond line\r\n");
}

void tst_topics::cleanup()
{
    h.reset();
}

// Sets the folder before the page comes up, so the list is filled when the tests look at it.
// Waiting for the exposed window matters because clickTopic works with item positions on the
// screen.
void tst_topics::showPage2()
{
    h->window->setTopicFolder(h->fixture.path("Information"));
    h->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h->window.get()));
    h->find<QTabWidget>("SSTab1")->setCurrentIndex(2);
}

// The box leaves out exactly one closing line end: "one\r\ntwo\r\n\r\n" shows as "one\ntwo\n", and
// a file of just "\r\n" is an empty box. In the last row byte 0xE9 becomes an accented e and byte
// 0x80 the euro sign.
void tst_topics::notesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("box");
    QTest::newRow("abc") << QByteArray("abc\r\n") << "abc";
    QTest::newRow("empty notes") << QByteArray("\r\n") << "";
    QTest::newRow("lines") << QByteArray("one\r\ntwo\r\n\r\n") << "one\ntwo\n";
    QTest::newRow("Windows-1252") << QByteArray("caf\xE9 \x80 5\r\n") << "caf\u00E9 \u20AC 5";
}

void tst_topics::notesRoundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, box);
    h->fixture.writeFile("notes.txt", file);
    // Runs the loading and the shut-down steps directly, without showing a window. This checks the
    // bytes alone; whether the file was written at all is the matter of
    // unchangedNotesAreNotWritten.
    MainWindowLoadStep(*h->window);
    QCOMPARE(h->find<QPlainTextEdit>("txtNotes")->toPlainText(), box);
    RunShutdown(*h->window);
    // The same bytes again: the notes do not grow from start to start.
    QCOMPARE(h->fixture.readFile("notes.txt"), file);
}

void tst_topics::notesKeepEveryCharacter()
{
    // A no-break space (byte 0xA0) must not come back as a blank.
    h->fixture.writeFile("notes.txt", "a\xA0" "b\r\nc\r\n");
    MainWindowLoadStep(*h->window);
    auto *notes = h->find<QPlainTextEdit>("txtNotes");
    // Something has to be typed, because unchanged notes are not written and the old byte would
    // survive without being saved. The new text must not come from toPlainText(), which turns a
    // no-break space into an ordinary blank.
    notes->moveCursor(QTextCursor::End);
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, "d");
    RunShutdown(*h->window);
    // The literal is split after \xA0 because the b that follows would otherwise be read as
    // another hex digit.
    QCOMPARE(h->fixture.readFile("notes.txt"), QByteArray("a\xA0" "b\r\nc\r\nd\r\n"));
}

void tst_topics::notesThatCannotBeReadAreKept_data()
{
    QTest::addColumn<qint64>("size"); // -1 for a FIFO
    QTest::addColumn<QString>("why");
    // The FIFO tests that the kind of file is checked before it is opened for reading. The other
    // row is 157286400 bytes without a single line end, so a reader working line by line would get
    // all of it at once.
    QTest::newRow("FIFO") << qint64(-1) << "Path/File access error (it is not a regular file)";
    QTest::newRow("a line of 150 MB") << qint64(150) * 1024 * 1024
                                      << "Out of memory (the file is larger than 16 MB, the most the notes may take)";
}

void tst_topics::notesThatCannotBeReadAreKept()
{
    QFETCH(qint64, size);
    QFETCH(QString, why);
    const QString notes = h->fixture.path("notes.txt");
    makeHostileFile(notes, size);
    const struct stat before = fileStatus(notes);
    // Has to run before the start-up, which is when the notes are read, and stays until the test
    // returns, so it covers the shut-down as well.
    FifoReleaser releaser(notes);

    frmMain &w = *h->window;
    // The start-up has to succeed in spite of the notes: the window comes up and the problem is
    // told in exactly one message, which names the reason and the path.
    QVERIFY(RunStartup({h->fixture.dir(), {}}, w, nullptr));
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
    const QString message = h->fixture.dialogs.messages().constFirst();
    QVERIFY2(message.startsWith("Error loading form : " + why + " (" + notes + ")"), qPrintable(message));
    QVERIFY2(message.contains("left as it is"), qPrintable(message));
    // Nothing typed here could be kept.
    h->find<QTabWidget>("SSTab1")->setCurrentIndex(1);
    auto *box = h->find<QPlainTextEdit>("txtNotes");
    // The box is read-only and empty, so there is no typed text that the shut-down would have to
    // save over the unread file.
    QVERIFY(box->isReadOnly());
    QTest::keyClicks(box, "new");
    QCOMPARE(box->toPlainText(), QString());

    pressEscInTheList(*h);
    QVERIFY(w.isReleased());
    // The same file, untouched.
    const struct stat after = fileStatus(notes);
    // The same inode shows that no new file was renamed over the old one, the same mode that a
    // FIFO is still a FIFO, and the same size that nothing was cut off or added.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(qint64(after.st_size), qint64(before.st_size));
}

void tst_topics::unchangedNotesAreNotWritten_data()
{
    QTest::addColumn<QString>("typed"); // at the end of the notes; "\b" is Backspace
    // An empty array stands for "not written". It cannot be confused with real contents, since
    // even empty notes are saved as "\r\n".
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("nothing typed") << "" << QByteArray();
    // Here the box was modified and then put back, so it is the text that decides about the write
    // and not the fact that keys were pressed.
    QTest::newRow("typed and taken back") << "x\b" << QByteArray();
    QTest::newRow("typed") << "x" << QByteArray("abc\r\ndefx\r\n");
}

void tst_topics::unchangedNotesAreNotWritten()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, file);
    h->fixture.writeFile("notes.txt", "abc\r\ndef\r\n");
    // Taken before the start-up, so that a write during the start-up would show up as a changed
    // inode too.
    const struct stat before = fileStatus(h->fixture.path("notes.txt"));
    frmMain &w = *h->window;
    QVERIFY(RunStartup({h->fixture.dir(), {}}, w, nullptr));
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    h->find<QTabWidget>("SSTab1")->setCurrentIndex(1);
    auto *box = h->find<QPlainTextEdit>("txtNotes");
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    // The script is played key by key: "x\b" types an x after "def" and takes it back, while "x"
    // alone leaves "defx".
    for (const QChar c : typed) {
        if (c == u'\b')
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            QTest::keyClicks(box, QString(c));
    }

    pressEscInTheList(*h);
    QVERIFY(w.isReleased());
    const bool written = !file.isEmpty();
    // The contents alone would not reveal a needless rewrite of the same text, hence the inode
    // comparison below: it must differ exactly when a write is expected.
    QCOMPARE(h->fixture.readFile("notes.txt"), written ? file : QByteArray("abc\r\ndef\r\n"));
    // A replacement is a new file renamed over the old one.
    QCOMPARE(fileStatus(h->fixture.path("notes.txt")).st_ino != before.st_ino, written);
    QCOMPARE(h->fixture.dialogs.shown().size(), 0);
}

void tst_topics::showTopic()
{
    MainWindowLoadStep(*h->window);
    showPage2();
    QCOMPARE(listed(*h), (QStringList{"Alpha", "beta"}));
    clickTopic(*h, "beta");
    // Every byte, the last line end included.
    QCOMPARE(topicBox(*h), QStringLiteral("beta\nsecond line\n"));
    QCOMPARE(h->window->currentTopic(), QStringLiteral("beta"));
    QVERIFY(!h->window->topicChanged());
    // Exactly one sound for one shown topic. The tests where showing fails expect none.
    QCOMPARE(h->fixture.sounds.files(), QStringList{"done.wav"});
}

void tst_topics::changedTopicIsWrittenOnSwitch()
{
    showPage2();
    clickTopic(*h, "Alpha");
    auto *text = h->find<QPlainTextEdit>("Text1");
    // The text ends in a line end, so the cursor stands on an empty second line and "more" becomes
    // a line of its own. Saving then adds one "\r\n" after it.
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, "more");
    QVERIFY(h->window->topicChanged());
    clickTopic(*h, "beta");
    QCOMPARE(h->fixture.readFile("Information/Alpha"), QByteArray("alpha text\r\nmore\r\n"));
    // The save clears the flag, and loading beta into the same box must not set it again.
    QVERIFY(!h->window->topicChanged());
    // Shown again, the saved line end is part of the text: each changed save
    // adds one at the end.
    clickTopic(*h, "Alpha");
    QCOMPARE(topicBox(*h), QStringLiteral("alpha text\nmore\n"));
    // Clicking the topic on show runs the same steps: a Backspace at the
    // start changes no character, yet the topic is written, one line end
    // longer.
    text->moveCursor(QTextCursor::Start);
    QTest::keyClick(text, Qt::Key_Backspace);
    clickTopic(*h, "Alpha");
    QCOMPARE(h->fixture.readFile("Information/Alpha"), QByteArray("alpha text\r\nmore\r\n\r\n"));
    QCOMPARE(topicBox(*h), QStringLiteral("alpha text\nmore\n\n"));
}

// "changes" is what the window's flag says after the key, not whether the text differs. Backspace
// at the start and Ctrl+X with nothing selected alter no character and still count; Delete removes
// a character and does not.
void tst_topics::keysThatChangeATopic_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("changes");
    QTest::newRow("letter") << int(Qt::Key_X) << int(Qt::NoModifier) << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << true;
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier) << true;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << false;
    QTest::newRow("arrow") << int(Qt::Key_Left) << int(Qt::NoModifier) << false;
    QTest::newRow("Home") << int(Qt::Key_Home) << int(Qt::NoModifier) << false;
}

void tst_topics::keysThatChangeATopic()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, changes);
    showPage2();
    clickTopic(*h, "Alpha");
    auto *text = h->find<QPlainTextEdit>("Text1");
    // At the start of the text Backspace has nothing to remove, while Delete takes the first "a"
    // away.
    text->moveCursor(QTextCursor::Start);
    QTest::keyClick(text, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(h->window->topicChanged(), changes);
    // Leaving the topic is what writes it if the flag is set. A letter x, for example, leaves
    // "xalpha text\r\n\r\n" in the file: the old line end and the one added by the save.
    clickTopic(*h, "beta");
    const QByteArray after = h->fixture.readFile("Information/Alpha");
    if (changes)
        QVERIFY2(after.endsWith("\r\n\r\n"), after.constData()); // the text and its closing line end
    else
        QCOMPARE(after, QByteArray("alpha text\r\n")); // a Delete-key change is not written
}

void tst_topics::typingBeforeAnyTopicWritesNothing()
{
    showPage2();
    auto *text = h->find<QPlainTextEdit>("Text1");
    // There is no current topic yet, so there is no file this text could belong to. The click
    // below replaces it, and neither a new file nor a changed Alpha may result.
    QTest::keyClicks(text, "typed");
    clickTopic(*h, "Alpha");
    QCOMPARE(topicBox(*h), QStringLiteral("alpha text\n"));
    QCOMPARE(QDir(h->fixture.path("Information")).entryList(QDir::Files), (QStringList{"Alpha", "beta"}));
    QCOMPARE(h->fixture.readFile("Information/Alpha"), QByteArray("alpha text\r\n"));
}

void tst_topics::typingBeforeAnyTopicThenExitWritesNothing()
{
    showPage2();
    QTest::keyClicks(h->find<QPlainTextEdit>("Text1"), "typed");
    // The flag is set even without a current topic, so the shut-down cannot go by the flag alone:
    // it also needs a topic name before it writes.
    QVERIFY(h->window->topicChanged());
    h->item("mnuExit2")->trigger();
    QCOMPARE(QDir(h->fixture.path("Information")).entryList(QDir::Files), (QStringList{"Alpha", "beta"}));
    QCOMPARE(h->fixture.readFile("Information/Alpha"), QByteArray("alpha text\r\n"));
    QCOMPARE(h->fixture.readFile("Information/beta"), QByteArray("beta\r\nsecond line\r\n"));
}

void tst_topics::changedTopicIsWrittenAtShutDown()
{
    showPage2();
    clickTopic(*h, "beta");
    auto *text = h->find<QPlainTextEdit>("Text1");
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, "3rd");
    // No second topic is clicked here, so the write has to come from closing the window.
    h->window->close();
    QCOMPARE(h->fixture.readFile("Information/beta"), QByteArray("beta\r\nsecond line\r\n3rd\r\n"));
}

void tst_topics::topicInAFolderRefusingNewFiles()
{
    // No temporary file can be made beside the topic: it is written in place.
    showPage2();
    clickTopic(*h, "Alpha");
    auto *text = h->find<QPlainTextEdit>("Text1");
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, "more");
    {
        // The inner block limits the refusal to the one click that saves Alpha. Where the folder
        // cannot be made to refuse new files the reason is not empty, and the test is skipped
        // instead of passing without having tried anything.
        FolderRefusingNewFiles refusing(h->fixture.path("Information"));
        if (!refusing.reason().isEmpty())
            QSKIP(qPrintable(refusing.reason()));
        clickTopic(*h, "beta");
    }
    QCOMPARE(h->fixture.readFile("Information/Alpha"), QByteArray("alpha text\r\nmore\r\n"));
    QCOMPARE(topicBox(*h), QStringLiteral("beta\nsecond line\n"));
    const QDir information(h->fixture.path("Information"));
    // QDir::Hidden is included so that a left-over temporary file with a leading dot would be seen
    // as well.
    QCOMPARE(information.entryList(QDir::Files | QDir::Hidden), (QStringList{"Alpha", "beta"}));
}

void tst_topics::missingTopicFile()
{
    showPage2();
    // Removed after the list was filled, so beta is still there to be clicked although its file is
    // gone.
    QFile::remove(h->fixture.path("Information/beta"));
    QString duringWait;
    // The error stands in the status panel for the length of a wait. The harness calls this
    // function in place of that wait, which is the moment to read the panel; by the time the click
    // returns the text may have been replaced.
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { duringWait = h->window->panelText(1); });
    clickTopic(*h, "beta");
    QCOMPARE(duringWait, QStringLiteral("53: File not found"));
    // After a failure no topic is current and the box shows its hint again, so later typing cannot
    // be saved into the file that was not read.
    QCOMPARE(h->window->currentTopic(), QString());
    QCOMPARE(topicBox(*h), QStringLiteral("Click on a topic to view it...\n"));
    QCOMPARE(h->fixture.sounds.files(), QStringList{});
}

void tst_topics::missingFolderOnShow()
{
    showPage2();
    // The list still holds both names. Clicking one makes the folder again, and the list is read
    // anew from it and comes out empty.
    QDir(h->fixture.path("Information")).removeRecursively();
    clickTopic(*h, "Alpha");
    QVERIFY(QFileInfo(h->fixture.path("Information")).isDir());
    QCOMPARE(listed(*h), QStringList{});
    QCOMPARE(h->window->currentTopic(), QString());
}

void tst_topics::topicThatCannotBeRead_data()
{
    QTest::addColumn<qint64>("size"); // -1 for a FIFO
    QTest::addColumn<QString>("why");
    QTest::newRow("FIFO") << qint64(-1) << "75: Path/File access error (it is not a regular file)";
    // 16777217 bytes, one more than the 16 MB a topic may take, so this tests the limit right at
    // its edge.
    QTest::newRow("past 16 MB") << (qint64(16) << 20) + 1
                                << "7: Out of memory (the file is larger than 16 MB, the most a topic may take)";
}

void tst_topics::topicThatCannotBeRead()
{
    QFETCH(qint64, size);
    QFETCH(QString, why);
    showPage2();
    const QString path = h->fixture.path("Information/beta");
    // The file is exchanged after showPage2 has listed it, so the click meets contents the list
    // knew nothing about. Short lines are used so that the total size is what gets it refused, not
    // the length of one line.
    makeHostileFile(path, size, Lines::Many);
    // If the click did open the FIFO, this lets it return, and the comparison of the panel text
    // fails instead of the test hanging.
    FifoReleaser releaser(path);
    QString duringWait;
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { duringWait = h->window->panelText(1); });
    clickTopic(*h, "beta");
    QCOMPARE(duringWait, why);
    QCOMPARE(h->window->currentTopic(), QString());
    QCOMPARE(topicBox(*h), QStringLiteral("Click on a topic to view it...\n"));
    QCOMPARE(h->fixture.sounds.files(), QStringList{});
}

void tst_topics::addTopic()
{
    showPage2();
    clickTopic(*h, "Alpha");
    // The answer is laid down before the click, because the input box is asked and answered while
    // the click is being handled.
    h->fixture.dialogs.answerInput(QStringLiteral("Gamma ray"));
    QTest::mouseClick(h->find<QPushButton>("Command1"), Qt::LeftButton);
    const ScriptedDialogs::Shown input = h->fixture.dialogs.shown().constFirst();
    QCOMPARE(input.text, QStringLiteral("Enter name of the topic: "));
    QCOMPARE(input.title, QStringLiteral("Filename"));
    QCOMPARE(h->fixture.readFile("Information/Gamma ray"), QByteArray());
    QVERIFY(QFileInfo::exists(h->fixture.path("Information/Gamma ray")));
    QCOMPARE(listed(*h), (QStringList{"Alpha", "beta", "Gamma ray"}));
    // Not shown; the topic on show stays.
    QCOMPARE(h->window->currentTopic(), QStringLiteral("Alpha"));
    QCOMPARE(topicBox(*h), QStringLiteral("alpha text\n"));
    // An empty topic gives an empty box, not the hint text that stands there when no topic is
    // shown.
    clickTopic(*h, "Gamma ray");
    QCOMPARE(topicBox(*h), QString());

    // A cancelled box makes nothing.
    QTest::mouseClick(h->find<QPushButton>("Command1"), Qt::LeftButton);
    // The one prepared answer was used up by the first click, so this time the box counts as
    // cancelled and the list keeps its three topics.
    QCOMPARE(listed(*h).size(), 3);
}

void tst_topics::addExistingTopicKeepsIt()
{
    showPage2();
    h->fixture.dialogs.answerInput(QStringLiteral("Alpha"));
    QTest::mouseClick(h->find<QPushButton>("Command1"), Qt::LeftButton);
    // Creating the topic must not open the existing file in a way that empties it.
    QCOMPARE(h->fixture.readFile("Information/Alpha"), QByteArray("alpha text\r\n"));
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{"There is already a topic named \"Alpha\"."});
}

void tst_topics::addRefusesNamesOutsideTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../escaped";
    QTest::newRow("absolute") << "/tmp/escaped";
    QTest::newRow("sub-folder") << "a/b";
    // On Unix a backslash is an ordinary character in a file name, yet the name is refused like
    // the ones with a slash.
    QTest::newRow("backslash") << "..\\escaped";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
}

void tst_topics::addRefusesNamesOutsideTheFolder()
{
    QFETCH(QString, name);
    showPage2();
    // Lists the folder above "Information", where "../escaped" would end up. It is taken after
    // showPage2, so that nothing made by showing the page counts as a difference.
    const QStringList before = QDir(h->fixture.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    h->fixture.dialogs.answerInput(name);
    QTest::mouseClick(h->find<QPushButton>("Command1"), Qt::LeftButton);
    QCOMPARE(h->fixture.dialogs.messages().size(), 1);
    QVERIFY(h->fixture.dialogs.messages().constFirst().contains(QStringLiteral("cannot be the name of a topic")));
    QCOMPARE(QDir(h->fixture.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(listed(*h), (QStringList{"Alpha", "beta"}));
}

void tst_topics::addMakesAMissingFolder()
{
    showPage2();
    // The folder vanishes while the page is on show, so adding a topic has to make the folder
    // first and then the file, without any message.
    QDir(h->fixture.path("Information")).removeRecursively();
    h->fixture.dialogs.answerInput(QStringLiteral("First"));
    QTest::mouseClick(h->find<QPushButton>("Command1"), Qt::LeftButton);
    QVERIFY(QFileInfo::exists(h->fixture.path("Information/First")));
    QCOMPARE(listed(*h), QStringList{"First"});
    QCOMPARE(h->fixture.dialogs.messages(), QStringList{});
}

void tst_topics::removeTopic()
{
    showPage2();
    // Selects the item without clicking it, since a click would also show the topic. Removing
    // therefore goes by the selection in the list, not by the current topic.
    topicItem(*h, "beta")->setSelected(true);
    QTest::mouseClick(h->find<QPushButton>("Command2"), Qt::LeftButton);
    QVERIFY(!QFileInfo::exists(h->fixture.path("Information/beta")));
    QCOMPARE(listed(*h), QStringList{"Alpha"});
    QCOMPARE(h->fixture.dialogs.shown().size(), 0); // no question asked
}

void tst_topics::removeWithNothingSelected()
{
    showPage2();
    // Written after the list was filled and so not listed yet. Its appearance after the click is
    // the proof that the list was read again.
    h->fixture.writeFile("Information/gamma", "");
    QTest::mouseClick(h->find<QPushButton>("Command2"), Qt::LeftButton);
    // Nothing removed, but the list was refreshed.
    QCOMPARE(listed(*h), (QStringList{"Alpha", "beta", "gamma"}));
    QCOMPARE(h->fixture.dialogs.shown().size(), 0);
}

void tst_topics::removedTopicComesBackWhenChanged()
{
    showPage2();
    clickTopic(*h, "Alpha");
    auto *text = h->find<QPlainTextEdit>("Text1");
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, "kept");
    // Alpha is both the topic on show and the one removed. Its file goes, but the box keeps the
    // text and the change stays unsaved.
    topicItem(*h, "Alpha")->setSelected(true);
    QTest::mouseClick(h->find<QPushButton>("Command2"), Qt::LeftButton);
    QVERIFY(!QFileInfo::exists(h->fixture.path("Information/Alpha")));
    QCOMPARE(topicBox(*h), QStringLiteral("alpha text\nkept"));
    // Switching saves the changed text under the old name and so makes the file again, with the
    // typed "kept" and the closing line end.
    clickTopic(*h, "beta");
    QCOMPARE(h->fixture.readFile("Information/Alpha"), QByteArray("alpha text\r\nkept\r\n"));
}

QTEST_MAIN(tst_topics)
#include "tst_topics.moc"
