// The recovery window, offscreen: its texts, the scan with its waiting text
// and sound, a press or a close while it runs, and printing, also through a
// private CUPS server to a cups-pdf queue that takes, refuses or keeps the job.

#include "core/ProgramState.h"
#include "tests/support/PrivateCups.h"
#include "tests/support/TestSupport.h"
#include "widgets/frmFix.h"
#include "widgets/TextPrinter.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// Takes the place of the real printer. One field decides both results: an empty `why` means the
// text was taken, anything else is a refusal with that reason. The text is recorded either way, so
// a refused print can still be checked for what was sent.
class PrintRecorder final : public TextPrinter
{
public:
    bool printText(const QString &text, QString &whyNot) override
    {
        asked << text;
        whyNot = why;
        return why.isEmpty();
    }
    QStringList asked;
    QString why;
};

} // namespace

// Each test gets its own fixture and window from init(), while the recorder and the CUPS server
// are shared by the whole class. What a test changes in those two has to be undone between tests:
// init() resets the recorder and cleanup() the queue.
class tst_fixwindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void designState();
    void scanShowsTheTextAndPlaysTheCue_data();
    void scanShowsTheTextAndPlaysTheCue();
    void pressAndCloseDuringTheScanWait();
    void fileWithoutLineBreaksShowsUnwrapped();
    void print_data();
    void print();
    void printOnTheDefaultQueue_data();
    void printOnTheDefaultQueue();

private:
    // Children are found by class and object name, so both are part of what these tests rely on.
    // With either changed, the lookup gives null.
    QPushButton *button(const char *name) { return win->findChild<QPushButton *>(QString::fromLatin1(name)); }
    QPlainTextEdit *box() { return win->findChild<QPlainTextEdit *>(QStringLiteral("Text1")); }

    // Held by pointer so that cleanup() can end it after the window and before the queue is
    // restored.
    ProgramFixture *fx = nullptr;
    // Turns null by itself when the window is deleted. That is how a test sees that a close really
    // destroyed it, and why cleanup() cannot delete it twice.
    QPointer<frmFix> win;
    PrintRecorder printer;
    std::unique_ptr<PrivateCups> cups;
};

void tst_fixwindow::initTestCase()
{
    cups = std::make_unique<PrivateCups>();
}

void tst_fixwindow::init()
{
    // The fixture comes before the window and goes after it, so the window lives wholly inside the
    // fixture's program state.
    fx = new ProgramFixture;
    installTextPrinter(&printer);
    // Assigning a fresh recorder drops the texts and the reason of the last test but keeps the
    // object at the address installed above.
    printer = PrintRecorder();
    win = new frmFix;
    win->show();
    // The clicks and the position checks need a window that is really on the screen, so no test
    // starts before that.
    QVERIFY(QTest::qWaitForWindowExposed(win));
}

void tst_fixwindow::cleanup()
{
    // After a test in which the window closed and deleted itself this is a null pointer, and
    // deleting null does nothing.
    delete win.data();
    installTextPrinter(nullptr);
    delete fx;
    // A row may have left the queue rejecting or stopped, which would spoil the next one. Without
    // a usable server there is nothing to restore.
    if (cups->skipReason().isEmpty())
        QVERIFY2(cups->restore(), qPrintable(cups->skipReason()));
}

void tst_fixwindow::designState()
{
    QCOMPARE(win->windowTitle(), QStringLiteral("Information Retrieval Service"));
    QVERIFY(!win->isModal());
    const auto label = [this](const char *name) { return win->findChild<QLabel *>(QString::fromLatin1(name)); };
    QCOMPARE(label("Label2")->text(), QStringLiteral("Option 1:"));
    QVERIFY(label("Label2")->font().bold());
    QCOMPARE(label("Label1")->text(), QStringLiteral("If everything looks ok on the main screen, just save the file and "
                                                     "the errors that showed up during file open will be fixed. "));
    QCOMPARE(label("Label3")->text(), QStringLiteral("Option 2:"));
    QVERIFY(label("Label3")->font().bold());
    QCOMPARE(label("Label4")->text(),
             QStringLiteral("If the file is totally screwed, click on Recover Info. The result will be displayed in the "
                            "text box below. You may then copy it or print it out."));
    QCOMPARE(button("Command1")->text(), QStringLiteral("Print"));
    QCOMPARE(button("Command3")->text(), QStringLiteral("Recover Information"));
    QCOMPARE(button("Command2")->text(), QStringLiteral("Close"));
    QVERIFY(box()->toPlainText().isEmpty());
    // The text stays open to editing; Print sends what the box holds at that moment, as print()
    // shows.
    QVERIFY(!box()->isReadOnly());
    // Left to right along the bottom: Print, Recover Information, Close.
    QVERIFY(button("Command1")->x() < button("Command3")->x());
    QVERIFY(button("Command3")->x() < button("Command2")->x());
    // y grows downwards, so the box has to end above the row of buttons.
    QVERIFY(box()->geometry().bottom() < button("Command3")->y());
}

void tst_fixwindow::scanShowsTheTextAndPlaysTheCue_data()
{
    QTest::addColumn<QString>("sound");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("sound on") << "1" << "book.adr" << false << "\n\nAnn\n\n\nEND OF FILE" << QStringList();
    QTest::newRow("sound off") << "0" << "book.adr" << false << "\n\nAnn\n\n\nEND OF FILE" << QStringList();
    // A failed open still plays the cue; where and why it stopped is said
    // in a message box, not put among the data in the box.
    QTest::newRow("no folder, sound on")
        << "1" << "gone/book.adr" << false << QString()
        << QStringList{"Recovery stopped at byte 0: the file could not be opened (No such file or directory)."};
    QTest::newRow("unreadable") << "1" << "book.adr" << true << QString()
                                << QStringList{"Recovery stopped at byte 0: the file could not be opened (Permission "
                                               "denied)."};
}

void tst_fixwindow::scanShowsTheTextAndPlaysTheCue()
{
    QFETCH(QString, sound);
    QFETCH(QString, file);
    QFETCH(bool, unreadable);
    QFETCH(QString, shown);
    QFETCH(QStringList, messages);
    // The literal is split after \xBB because the A of Ann is a hex digit and would be read as
    // part of the escape. The length is 1 + 3 + 2 = 6 bytes. In the box the three bytes around the
    // name do not appear as characters: line breaks and the end line stand there instead.
    fx->writeFile(QStringLiteral("book.adr"), QByteArray("\xBB" "Ann\xA4\xB6", 6));
    // Optional, so that the file is locked only in the row that asks for it and only after it has
    // been written. The lock object then lives until the test returns.
    std::optional<UnreadableFile> locked;
    if (unreadable) {
        locked.emplace(fx->path(file));
        if (!locked->reason().isEmpty())
            QSKIP(qPrintable(locked->reason()));
    }
    state().CurrentFilePath = fx->path(file);
    state().Settings.Sound = sound;
    // The click returns only when the scan is over, so the final text can be compared at once
    // without waiting.
    QTest::mouseClick(button("Command3"), Qt::LeftButton);
    QCOMPARE(box()->toPlainText(), shown);
    QCOMPARE(fx->sounds.files(), sound == u"1" ? QStringList{QStringLiteral("done.wav")} : QStringList());
    // The wait cursor has to be gone after a failed open too, not just after a full scan.
    QCOMPARE(win->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(fx->dialogs.messages(), messages);
    // Everything shown is counted as well, so a dialog beyond the expected messages fails the row.
    QCOMPARE(fx->dialogs.shown().size(), messages.size());
}

void tst_fixwindow::pressAndCloseDuringTheScanWait()
{
    fx->writeFile(QStringLiteral("book.adr"), QByteArray("\xBB" "Ann\xA4\xB6", 6));
    state().CurrentFilePath = fx->path(QStringLiteral("book.adr"));
    state().Settings.Sound = QStringLiteral("1");
    QString waiting;
    Qt::CursorShape during = Qt::ArrowCursor;
    // A zero timer fires only when events are handled. The scan handles them during its wait, so
    // this runs in the middle of Command3_Click(). What it sees is copied out and compared
    // afterwards; had it never run, `waiting` would still be empty and the comparison would fail.
    QTimer::singleShot(0, win, [&] {
        waiting = box()->toPlainText();
        during = win->cursor().shape();
        // Proves that the presses below fall inside the scan and not before or after it.
        QVERIFY(win->isScanning());
        button("Command3")->click();
        button("Command2")->click();
        QVERIFY(win); // not taken away under the scan
    });
    win->Command3_Click();
    QCOMPARE(waiting, QStringLiteral("Analyzing file...\nPLEASE WAIT..."));
    QCOMPARE(during, Qt::WaitCursor);
    QCOMPARE(fx->sounds.files(), QStringList{QStringLiteral("done.wav")}); // one scan, not two
    // The close asked for during the scan happens once it is done.
    QVERIFY(!win->isVisible());
    // A deferred delete waits for the event loop, which this test does not return to. Sending the
    // posted event here destroys the window now, and the guarded pointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!win);
}

void tst_fixwindow::fileWithoutLineBreaksShowsUnwrapped()
{
    // Two megabytes without a marker or a line break: wrapped, the box
    // would lay the one paragraph out for minutes.
    const QByteArray bytes(2 << 20, 'x');
    fx->writeFile(QStringLiteral("picture.adr"), bytes);
    state().CurrentFilePath = fx->path(QStringLiteral("picture.adr"));
    win->Command3_Click();
    // 2 << 20 is 2097152 characters, and the box must hold just as many: nothing is added to this
    // file, not even the end line that book.adr gets.
    QCOMPARE(box()->toPlainText().size(), bytes.size());
    QCOMPARE(box()->lineWrapMode(), QPlainTextEdit::NoWrap);

    // The same window scans a second file, to show that the unwrapped mode is chosen for each scan
    // and does not stick.
    fx->writeFile(QStringLiteral("book.adr"), QByteArray("\xBB" "Ann\xA4\xB6", 6));
    state().CurrentFilePath = fx->path(QStringLiteral("book.adr"));
    win->Command3_Click();
    QCOMPARE(box()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

void tst_fixwindow::print_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("message");
    QTest::newRow("printed") << QString() << "Job submitted to your default printer!";
    QTest::newRow("no printer") << "There is no default printer." << "There is no default printer.";
}

void tst_fixwindow::print()
{
    QFETCH(QString, why);
    QFETCH(QString, message);
    // Set here because init() has just emptied it; the recorder reads it when the button is
    // pressed.
    printer.why = why;
    box()->setPlainText(QStringLiteral("one\ntwo"));
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    // Each line goes out ended by \r\n, the last one too, although the box has no break after it:
    // "one\ntwo" becomes "one\r\ntwo\r\n", in a single call.
    QCOMPARE(printer.asked, QStringList{QStringLiteral("one\r\ntwo\r\n")});
    QCOMPARE(fx->dialogs.messages(), QStringList{message});
}

void tst_fixwindow::printOnTheDefaultQueue_data()
{
    QTest::addColumn<QString>("command"); // what the printer's owner did to the queue first
    QTest::addColumn<QString>("said");    // what the message box says, or a part of it beside the queue's name
    QTest::newRow("taking jobs") << QString() << "Job submitted to your default printer!";
    QTest::newRow("rejecting jobs") << "cupsreject" << "not accepting jobs";
    // A stopped CUPS queue still takes jobs and holds them, unlike a rejecting one, so here the
    // program itself has to notice the state and refuse.
    QTest::newRow("stopped") << "cupsdisable" << "stopped";
}

void tst_fixwindow::printOnTheDefaultQueue()
{
    QFETCH(QString, command);
    QFETCH(QString, said);
    if (!cups->skipReason().isEmpty())
        QSKIP(qPrintable(cups->skipReason()));
    // The queue is changed before the press, and the command must exit with 0, or the row would
    // test a queue that still takes jobs.
    if (!command.isEmpty())
        QCOMPARE(cups->run(command, {cups->queue()}), 0);
    // Takes out the recorder that init() installed, so that the press reaches the real default
    // queue.
    installTextPrinter(nullptr);
    box()->setPlainText(QStringLiteral("Ann\n555-1234"));
    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    const QStringList messages = fx->dialogs.messages();
    // Checked before messages[0] is read; on a mismatch the test returns here.
    QCOMPARE(messages.size(), 1);
    if (command.isEmpty()) {
        QCOMPARE(messages[0], said);
        // The message alone says only that the job was handed over. The finished PDF shows that it
        // was printed.
        QVERIFY2(!cups->waitForPrintedPdf().isEmpty(), "cups-pdf wrote no whole PDF within 30 seconds");
    } else {
        QVERIFY2(messages[0].contains(cups->queue()) && messages[0].contains(said), qPrintable(messages[0]));
        // A refused job must not stay behind in the queue, where it would come out later once the
        // queue runs again.
        QCOMPARE(cups->unfinishedJobs(), QStringList());
    }
}

QTEST_MAIN(tst_fixwindow)
#include "tst_fixwindow.moc"
