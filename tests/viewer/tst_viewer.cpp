/*
 * Drives the viewer in two ways. Most tests call StartViewer() in this process through start(),
 * which hands the window to current_, and compare labels, messages and sounds with expected
 * values; init() and cleanup() give each test and data row a fresh ProgramFixture that records
 * messages and sounds. The last two tests start the built program under a private Xvfb server and
 * act on it with xdotool, or skip when that is not possible. Sample files go into files_, which
 * lasts for the whole run, so a test may find what an earlier one left there.
 */
#include "core/AddressFormat.h"
#include "core/ProgramState.h"
#include "core/TextLines.h"
#include "profile/frmInfo.h"
#include "profile/ProfileCommands.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileShortcut.h"
#include "profile/ProfileTexts.h"
#include "tests/support/ProfileClicks.h"
#include "tests/support/TabWalk.h"
#include "tests/support/TestSupport.h"
#include "viewer/frmViewer.h"

#include <QApplication>
#include <QDirIterator>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

using namespace oskelo;
using namespace oskelo::testing;

// The viewer: its start steps and window driven in-process on the edge-case
// files, and the real program run under a private X server.
class tst_viewer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void withoutArgumentOnlyTheUsageMessage();
    void argumentText_data();
    void argumentText();
    void pleaseWaitIsShownAndPaintedBeforeTheRead();
    void files_data();
    void files();
    void relativePathsResolveInTheViewersFolder();
    void pictureFrameIsNeverHidden();
    void clicks_data();
    void clicks();
    void keyboard_data();
    void keyboard();
    void cueAlwaysPlays();
    void writesNothing();
    void sameTextsAsTheProfileWindow();
    void hugeFieldIsShownWithoutHanging();

    void realProgramWithoutArgument();
    void realProgramWithAFile();

private:
    ViewerStart start(const QString &argument);
    QString profile(const QString &name, const ContactRecord &r) const;
    // Goes through current_, so it may be called only after start() has opened a window.
    ProfileLabel *label(int n) const { return current_->view()->label(n); }

    ProgramFixture *fx = nullptr;
    QTemporaryDir files_;
    std::unique_ptr<frmViewer> current_;
};

static ContactRecord ann(const QString &picture = QString())
{
    return makeRecord({"Ann Example", "555-1234", "ann@example.com", "12 Oak Lane", "Springfield", "IL", "62704",
                       "United States", "Paris", "1/2/60", "Pilot", "Likes tea\r\nand cake", picture,
                       "/sounds/ann.wav", "7/4/97 02:05 PM"});
}

static const QString EmptyOtherInfo =
    "Birth information not available\n\nOccupation is unknown.\nThis record was last modified on ";

void tst_viewer::initTestCase()
{
    // Many tests close the viewer, and closing the last window would otherwise ask the application
    // to quit while later tests still need its events.
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(files_.isValid());
    // The shortcut test writes into the desktop folders: keep them here.
    QVERIFY(QDir().mkpath(files_.path() + "/home/Desktop"));
    // With HOME and XDG_CONFIG_HOME both under files_, the user's own folder settings are out of
    // reach. If the desktop folder is still elsewhere, the comparison below fails and no test
    // runs, so no shortcut is written there.
    qputenv("HOME", QFile::encodeName(files_.path() + "/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(files_.path() + "/config"));
    QCOMPARE(profileDesktopFolders(), QStringList({files_.path() + "/home/Desktop"}));
}

void tst_viewer::init() { fx = new ProgramFixture; }

void tst_viewer::cleanup()
{
    // The windows go first, then the deletions that deleteLater() has put off are carried out at
    // once instead of waiting for an event loop. The fixture goes last, so it is still there while
    // the windows close.
    current_.reset();
    if (frmInfo *w = frmInfo::openWindow())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete fx;
    fx = nullptr;
}

ViewerStart tst_viewer::start(const QString &argument)
{
    ViewerStart s = StartViewer(argument);
    // The window moves from the result to current_, which keeps it open after the result is gone
    // and destroys the window of an earlier start() in the same test. When StartViewer() opens
    // none, current_ stays as it was.
    if (s.window)
        current_.reset(s.window.release());
    return s;
}

QString tst_viewer::profile(const QString &name, const ContactRecord &r) const
{
    const QString path = files_.path() + "/" + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(profileFileBytes(r).value()) < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void tst_viewer::withoutArgumentOnlyTheUsageMessage()
{
    const ViewerStart s = start(QString());
    QVERIFY(!s.window);
    QCOMPARE(fx->dialogs.messages(),
             QStringList({"This program is used for viewing profile shortcuts created by Duvarev Erad!"}));
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    QVERIFY(fx->sounds.played().isEmpty());
}

void tst_viewer::argumentText_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program's name
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList() << "";
    QTest::newRow("one empty") << QStringList({""}) << "";
    QTest::newRow("one path with blanks") << QStringList({"/home/a/My Ann.pro"}) << "/home/a/My Ann.pro";
    QTest::newRow("split by a shell") << QStringList({"/home/a/My", "Ann.pro"}) << "/home/a/My Ann.pro";
    QTest::newRow("quotes stay") << QStringList({"\"/home/a/Ann.pro\""}) << "\"/home/a/Ann.pro\"";
    // QApplication takes -reverse out of the arguments as an option of its own, so the text must
    // be built from the raw argv to keep it.
    QTest::newRow("looks like an option") << QStringList({"-reverse"}) << "-reverse";
    QTest::newRow("non-ASCII") << QStringList({"/tmp/\u00C5sa.pro"}) << "/tmp/\u00C5sa.pro";
}

void tst_viewer::argumentText()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, text);
    // argv holds pointers into the arrays in storage, so storage must live until the call is over.
    // Its first entry is the program's name, which must not appear in the text.
    std::vector<QByteArray> storage{"viewer"};
    for (const QString &a : arguments)
        storage.push_back(QFile::encodeName(a));
    std::vector<const char *> argv;
    for (const QByteArray &b : storage)
        argv.push_back(b.constData());
    QCOMPARE(viewerArgumentText(int(argv.size()), argv.data()), text);
}

namespace {
// Notes what Label1 showed each time it was painted.
class PaintLog : public QObject
{
public:
    QStringList titles;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The filter sits on the application and sees the events of all its objects, so the name
        // Label1 is not enough: the label's grandparent must be the frmViewer window. Returning
        // false lets the painting go on.
        if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("Label1") &&
            o->parent() && o->parent()->parent() && o->parent()->parent()->objectName() == QLatin1String("frmViewer"))
            titles << static_cast<QLabel *>(o)->text();
        return false;
    }
};
} // namespace

void tst_viewer::pleaseWaitIsShownAndPaintedBeforeTheRead()
{
    // An empty file fails to read, and the failure message comes after the
    // read and before the window is filled: the moment to look.
    const QString path = files_.path() + "/empty.pro";
    // Opening for writing creates the file with no bytes in it. The current folder is then set
    // away from the program's, so that the check of it inside the callback proves a change.
    QFile(path).open(QIODevice::WriteOnly);
    QDir::setCurrent(files_.path());

    PaintLog log;
    qApp->installEventFilter(&log);
    // The checks sit in a callback: without a message they would not run at all, and the test
    // would pass unnoticed. This flag shows that they were reached.
    bool looked = false;
    fx->dialogs.onNextMessage([&] {
        looked = true;
        // StartViewer() has not returned yet, so current_ is not set and the window must be found
        // among the top-level widgets.
        QWidget *w = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == "frmViewer")
                w = top;
        }
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QString());
        QCOMPARE(w->findChild<QLabel *>("Label1")->text(), QString("Please Wait..."));
        QVERIFY(w->findChild<QLabel *>("Label5")->isVisible());
        QCOMPARE(w->findChild<QLabel *>("Label7")->text(), QString());
        QCOMPARE(log.titles, QStringList({"Please Wait..."}));
        // Centred on the screen by its outer size.
        const QRect screen = w->screen()->geometry();
        const QSize outer = w->frameGeometry().size();
        // On a screen 1024 wide, a window 424 wide with its frame belongs at (1024 - 424) / 2 =
        // 300 from the screen's left edge.
        QCOMPARE(w->frameGeometry().topLeft(), QPoint(screen.x() + (screen.width() - outer.width()) / 2,
                                                      screen.y() + (screen.height() - outer.height()) / 2));
        // The viewer's own folder is the current one by now.
        QCOMPARE(QDir::currentPath(), fx->dir());
    });
    const ViewerStart s = start(path);
    qApp->removeEventFilter(&log);
    QVERIFY(looked);
    QVERIFY(!s.readOk);
    QCOMPARE(current_->objectName(), QString("frmViewer"));
    QCOMPARE(current_->size(), ProfileView::clientSize());
}

void tst_viewer::files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind"); // "file", "folder", "missing", "quoted", "loop", "dangling"
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("otherInfo");

    const QString annInfo =
        "Born on 1/2/60 in Paris\nOccupation: Pilot\nLikes tea\nand cake\nThis record was last modified on 7/4/97 02:05 PM";
    // 0xA4 ends a field. In the rows below 0xBB opens the data and 0xB6 ends it.
    const QByteArray E = bytesOf({0xA4});
    const QString pastEnd = " 62 - Input past end of file";

    QTest::newRow("a profile file") << profileFileBytes(ann()).value() << "file" << QStringList() << "Ann Example"
                                    << "Ann Example" << "555-1234" << annInfo;
    QTest::newRow("empty") << QByteArray() << "file" << QStringList({pastEnd}) << "" << "" << "" << EmptyOtherInfo;
    // The end mark alone is a valid profile with all fields empty, so there is no message, unlike
    // for the empty file above.
    QTest::newRow("only the data end") << bytesOf({0xB6}) << "file" << QStringList() << "" << "" << ""
                                       << EmptyOtherInfo;
    // What was read before the cut is kept, even the unfinished phone number "555-12". The caption
    // stays empty after a failed read, although the title shows the name.
    QTest::newRow("cut in a field") << bytesOf({0xBB}) + "Ann" + E + "555-12" << "file" << QStringList({pastEnd})
                                    << "" << "Ann" << "555-12" << EmptyOtherInfo;
    const QByteArray annBytes = profileFileBytes(ann()).value();
    // The 9 is the length of "Likes tea", so the file ends before the line break inside the
    // remarks, and their second line and the fields after them are absent.
    QTest::newRow("cut in the remarks")
        << annBytes.left(annBytes.indexOf("Likes tea") + 9) << "file" << QStringList({pastEnd}) << "" << "Ann Example"
        << "555-1234"
        << "Born on 1/2/60 in Paris\nOccupation: Pilot\nLikes tea\nThis record was last modified on ";
    QByteArray book;
    encodeAddressBytes(std::vector<ContactRecord>{ann(), makeRecord({"Bob", "555-0000"})}, book);
    // The viewer also takes an address file: it shows the first record and passes over Bob without
    // a message.
    QTest::newRow("a whole address file") << QByteArray(NewFileHeader) + book << "file" << QStringList()
                                          << "Ann Example" << "Ann Example" << "555-1234" << annInfo;
    QTest::newRow("a folder") << QByteArray() << "folder"
                              << QStringList({" 75 - Path/File access error (it is a folder)"}) << "" << "" << ""
                              << EmptyOtherInfo;
    QTest::newRow("missing") << QByteArray() << "missing" << QStringList({" 53 - File not found"}) << "" << ""
                             << "" << EmptyOtherInfo;
    // The quotes stay part of the path. It then begins with a quote and not a slash, so it is
    // relative and its folder does not exist: error 76, not the 53 of a missing file in an
    // existing folder.
    QTest::newRow("in quotes") << profileFileBytes(ann()).value() << "quoted"
                               << QStringList({" 76 - Path not found"}) << "" << "" << "" << EmptyOtherInfo;
    // In the words the main program uses for the same links.
    QTest::newRow("links in a loop")
        << QByteArray() << "loop"
        << QStringList({" 75 - Path/File access error (it is a symbolic link that leads round in a loop)"}) << ""
        << "" << "" << EmptyOtherInfo;
    QTest::newRow("a link to nothing")
        << QByteArray() << "dangling"
        << QStringList({" 75 - Path/File access error (it is a symbolic link to %1/gone.pro, which does not exist)"})
        << "" << "" << "" << EmptyOtherInfo;
}

void tst_viewer::files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(QStringList, messages);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    QFETCH(QString, phone);
    QFETCH(QString, otherInfo);

    QString path = files_.path() + "/case.pro";
    // The row before may have left a file, a link or a folder under this name. QFile::remove()
    // takes a file or the link itself, removeRecursively() takes a folder; other.pro is the second
    // half of the loop.
    QFile::remove(path);
    QDir(path).removeRecursively();
    QFile::remove(files_.path() + "/other.pro");
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "loop") {
        QVERIFY(QFile::link(files_.path() + "/other.pro", path));
        QVERIFY(QFile::link(path, files_.path() + "/other.pro"));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(files_.path() + "/gone.pro", path));
        messages.replaceInStrings("%1", files_.path());
    } else if (kind != "missing") {
        // The quoted case gets a good file as well, so that only the quotes can make its read
        // fail.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    if (kind == "quoted")
        path = "\"" + path + "\"";

    const ViewerStart s = start(path);
    QVERIFY(current_);
    QVERIFY(current_->isVisible());
    QCOMPARE(s.readOk, messages.isEmpty());
    QCOMPARE(fx->dialogs.messages(), messages);
    QCOMPARE(current_->windowTitle(), caption);
    QCOMPARE(label(1)->text(), title);
    QCOMPARE(label(9)->text(), phone);
    QCOMPARE(label(7)->text(), otherInfo);
    QCOMPARE(label(8)->profileText(), AddressBlock(current_->ViewerRecord));
    QCOMPARE(label(10)->text(), current_->ViewerRecord.Email());
    // The cue plays also after a failure.
    QCOMPARE(fx->sounds.files(), QStringList({"freeman.wav"}));
    if (kind == "missing")
        QVERIFY(!QFile::exists(path));
}

void tst_viewer::relativePathsResolveInTheViewersFolder()
{
    // The file lies in the program's folder while the current folder is another, so it is found
    // only if StartViewer() changes the folder before it reads.
    fx->writeFile("ann here.pro", profileFileBytes(ann()).value());
    QDir::setCurrent(files_.path());
    const ViewerStart s = start("ann here.pro");
    QVERIFY(s.readOk);
    QCOMPARE(current_->windowTitle(), QString("Ann Example"));
}

void tst_viewer::pictureFrameIsNeverHidden()
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(files_.path() + "/ann.png"));

    // Label5 is visible only in this first case, where the record names no picture. A picture that
    // fails to load hides it too, and loadFailed() tells that case apart.
    start(profile("none.pro", ann()));
    QVERIFY(current_->view()->Image1()->isVisible());
    QVERIFY(!current_->view()->Image1()->hasPicture());
    QVERIFY(current_->view()->Label5()->isVisible());

    start(profile("picture.pro", ann(files_.path() + "/ann.png")));
    QVERIFY(current_->view()->Image1()->isVisible());
    QVERIFY(current_->view()->Image1()->hasPicture());
    QVERIFY(!current_->view()->Label5()->isVisible());

    // A picture that cannot be loaded: the texts all the same, and the sign.
    start(profile("gone.pro", ann(files_.path() + "/gone.png")));
    QVERIFY(current_->isVisible());
    QVERIFY(current_->view()->Image1()->loadFailed());
    QVERIFY(!current_->view()->Label5()->isVisible());
    QCOMPARE(label(1)->text(), QString("Ann Example"));
}

void tst_viewer::clicks_data() { addProfileClickRows(); }

void tst_viewer::clicks()
{
    QFETCH(QString, element);
    QFETCH(bool, withPicture);
    QFETCH(bool, closes);
    QFETCH(QStringList, sounds);

    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(files_.path() + "/ann.png"));
    start(profile("click.pro", ann(withPicture ? files_.path() + "/ann.png" : QString())));
    // The cue has already been played at the start; clearing it leaves only the sounds of the
    // click.
    fx->sounds.clear();

    const auto [target, at] = profileClickTarget(current_->view(), element);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QCOMPARE(!current_->isVisible(), closes);
    QCOMPARE(fx->sounds.files(), sounds);
}

void tst_viewer::keyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("sounds"); // after the cue
    QTest::newRow("Esc closes, as a click on the background") << int(Qt::Key_Escape) << true << QStringList();
    QTest::newRow("Space on the picture plays") << int(Qt::Key_Space) << false << QStringList({"/sounds/ann.wav"});
    QTest::newRow("Enter on the picture plays") << int(Qt::Key_Return) << false << QStringList({"/sounds/ann.wav"});
}

void tst_viewer::keyboard()
{
    QFETCH(int, key);
    QFETCH(bool, closes);
    QFETCH(QStringList, sounds);
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(files_.path() + "/ann.png"));
    start(profile("keys.pro", ann(files_.path() + "/ann.png")));
    // focusWidget() is null while no window of the application is active, so the window is made
    // active before the focus is looked at.
    QApplication::setActiveWindow(current_.get());
    QVERIFY(QTest::qWaitForWindowActive(current_.get()));
    // The picture is the window's one control, so Tab finds it and keeps it.
    QCOMPARE(unreachedControls(current_.get()), QStringList());
    QCOMPARE(QApplication::focusWidget(), current_->view()->Image1());
    fx->sounds.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(!current_->isVisible(), closes);
    QCOMPARE(fx->sounds.files(), sounds);
}

void tst_viewer::cueAlwaysPlays()
{
    // There are no settings to turn it off: whatever the address book's
    // setting says, the viewer plays its cue from its own folder.
    state().Settings.Sound = "0";
    start(profile("a.pro", ann()));
    QCOMPARE(fx->sounds.played().size(), 1);
    QCOMPARE(fx->sounds.played().at(0).file, QString("freeman.wav"));
    QCOMPARE(fx->sounds.played().at(0).mode, SoundMode::Asynchronous);
    QCOMPARE(QDir::currentPath(), fx->dir());
}

static QStringList everything(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo info(p);
        // Path, size and time to the millisecond together show an entry that was added, removed,
        // resized or written again. The list is sorted below because QDirIterator promises no
        // order.
        out << p + " " + QString::number(info.size()) + " " + info.lastModified().toString(Qt::ISODateWithMs);
    }
    out.sort();
    return out;
}

void tst_viewer::writesNothing()
{
    profile("ann.pro", ann());
    QFile(files_.path() + "/empty.pro").open(QIODevice::WriteOnly);
    fx->writeFile("oskelo.ini", "[User]\r\nSound=1\r\n");
    const QStringList beforeFiles = everything(files_.path());
    const QStringList beforeProgram = everything(fx->dir());
    // A good file, an empty one, a missing one, a relative name and a path in a missing folder.
    // Each window is closed as well, so a write on closing would show too.
    for (const QString &arg : {files_.path() + "/ann.pro", files_.path() + "/empty.pro", files_.path() + "/no.pro",
                               QString("no.pro"), files_.path() + "/sub/no.pro"}) {
        start(arg);
        current_->close();
    }
    QCOMPARE(everything(files_.path()), beforeFiles);
    QCOMPARE(everything(fx->dir()), beforeProgram);
    // The settings file beside it is not read: its sound setting is not applied.
    QCOMPARE(state().Settings.Sound, QString());
}

void tst_viewer::sameTextsAsTheProfileWindow()
{
    // The address book writes the shortcut, the viewer opens it.
    const QString desktop = profileDesktopFolders().constFirst();
    ContactRecord r = ann();
    // U+00BB and U+00B6 have the values of the bytes 0xBB and 0xB6 that open and end the data in a
    // profile file, so this shows that such characters in a field survive writing and reading.
    r.setRemarks(u"Two\r\nlines \u00BB and \u00B6 markers");
    r.setCity(QString());
    setTable({r});
    state().CurrentRecord = 1;
    CreateProfileShortcut();
    ShowProfile();
    frmInfo *info = frmInfo::openWindow();
    QVERIFY(info);

    const ViewerStart s = start(desktop + "/Ann Example.pro");
    QVERIFY(s.readOk);
    QCOMPARE(current_->ViewerRecord, r);
    QCOMPARE(current_->windowTitle(), info->windowTitle());
    for (int n = 1; n <= 10; ++n) {
        // text() is what the label holds for display and profileText() the whole text. The two can
        // differ for long fields, so both are compared.
        QCOMPARE(label(n)->text(), info->view()->label(n)->text());
        QCOMPARE(label(n)->profileText(), info->view()->label(n)->profileText());
    }
    QCOMPARE(label(7)->profileText(), OtherInfoText(r));
    QCOMPARE(label(8)->profileText(), AddressBlock(r));
}

void tst_viewer::hugeFieldIsShownWithoutHanging()
{
    // This is 16,777,216 characters. The remarks are one line of that length, and the address is
    // two lines of half of it, so long text is tried with and without a line break.
    const qsizetype huge = 16 * 1024 * 1024;
    ContactRecord r = ann();
    r.setRemarks(QString(huge, u'r'));
    r.setAddress(QString(huge / 2, u'a') + "\r\n" + QString(huge / 2, u'b'));
    const ViewerStart s = start(profile("huge.pro", r));
    QVERIFY(s.readOk);
    QCOMPARE(current_->ViewerRecord.Remarks().size(), huge);
    QCOMPARE(label(7)->profileText(), OtherInfoText(r));
    QVERIFY(label(7)->text().size() < 20000);
    QVERIFY(label(8)->text().size() < 20000);
    // grab() paints the window into a pixmap, so drawing is tried with the huge fields too.
    QVERIFY(!current_->grab().isNull());
}

// ------------------------------------------------------------ real program

namespace {

// A private X server for the real program, and xdotool to act as its user.
class XSession
{
public:
    XSession()
    {
        xvfb_ = QStandardPaths::findExecutable("Xvfb");
        xdotool_ = QStandardPaths::findExecutable("xdotool");
        if (xvfb_.isEmpty() || xdotool_.isEmpty())
            return;
        server_.setProgram(xvfb_);
        // -displayfd 1 lets the server pick a free display and write its number to standard
        // output, so test runs side by side do not collide.
        server_.setArguments({"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        server_.start();
        if (!server_.waitForStarted(5000))
            return;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // The line break ends the number, so reading goes on until it has come: 99 and a line
        // break become ":99". The loop gives up after about 10 seconds or when the server ends,
        // and display_ then stays empty, which ready() reports.
        while (!out.contains('\n') && t.elapsed() < 10000 && server_.state() == QProcess::Running) {
            server_.waitForReadyRead(500);
            out += server_.readAllStandardOutput();
        }
        if (out.contains('\n'))
            display_ = ":" + QString::fromLatin1(out.trimmed());
    }
    ~XSession()
    {
        if (server_.state() != QProcess::NotRunning) {
            // terminate() gives the server time to remove its lock file and socket; kill() is for
            // when it has not ended within 5 seconds.
            server_.terminate();
            if (!server_.waitForFinished(5000))
                server_.kill();
            server_.waitForFinished(2000);
        }
    }
    bool ready() const { return !display_.isEmpty(); }
    QString whyNot() const
    {
        if (xvfb_.isEmpty() || xdotool_.isEmpty())
            return "needs Xvfb and xdotool (Debian xvfb, xdotool)";
        return "the X server did not start";
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        // The test run may have another Qt platform or a Wayland session set, and the viewer would
        // then open outside the private server.
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }
    // Runs xdotool; its standard output.
    QString xdotool(const QStringList &args, int timeoutMs = 15000) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(xdotool_, args);
        // A search with --sync waits until a window appears, so this limit is what ends it when
        // none does. Callers take the empty result as nothing found.
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return QString();
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private:
    QString xvfb_, xdotool_, display_;
    QProcess server_;
};

void stop(QProcess &p)
{
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

void tst_viewer::realProgramWithoutArgument()
{
    // Declared before the viewer's QProcess, so the server is destroyed after it.
    XSession x;
    if (!x.ready())
        QSKIP(qPrintable(x.whyNot()));
    QProcess viewer;
    viewer.setProcessEnvironment(x.environment());
    viewer.start(OSKELO_VIEWER_PROGRAM, QStringList());
    QVERIFY(viewer.waitForStarted());

    // The usage message is the program's only window.
    const QString box = x.xdotool({"search", "--sync", "--onlyvisible", "--name", "^viewer$"});
    QVERIFY2(!box.isEmpty(), "no message box appeared");
    // xdotool prints one window id a line, so a second visible window of this process would make
    // the text differ from box.
    QCOMPARE(x.xdotool({"search", "--onlyvisible", "--pid", QString::number(viewer.processId())}), box);
    QVERIFY(viewer.state() == QProcess::Running);

    // Without a window manager a key can arrive before the box has the
    // focus; press again until it is taken (a dismissed box takes no more).
    bool ended = false;
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
        x.xdotool({"windowfocus", "--sync", box});
        x.xdotool({"key", "--clearmodifiers", "Return"});
        ended = viewer.waitForFinished(3000);
    }
    // Comes before the checks because a failed QVERIFY2 returns at once. It does nothing when the
    // viewer has already ended.
    stop(viewer);
    QVERIFY2(ended, "the viewer did not end when its message was dismissed");
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viewer.exitCode(), 2);
}

void tst_viewer::realProgramWithAFile()
{
    XSession x;
    if (!x.ready())
        QSKIP(qPrintable(x.whyNot()));
    // A path with blanks, given as the file manager gives it: one argument.
    const QString path = profile("Ann Example.pro", ann());
    QProcess viewer;
    viewer.setProcessEnvironment(x.environment());
    viewer.start(OSKELO_VIEWER_PROGRAM, {path});
    QVERIFY(viewer.waitForStarted());

    const QString window = x.xdotool({"search", "--sync", "--onlyvisible", "--name", "^Ann Example$"});
    QVERIFY2(!window.isEmpty(), "the profile window did not appear");
    QTest::qWait(300);
    QVERIFY(viewer.state() == QProcess::Running);

    // A click on the window's background closes it, which ends the program.
    bool ended = false;
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
        // The point 20, 260 is counted from the window's top left corner and must lie on the
        // background for the click to close it. A change to the layout may need another point
        // here.
        x.xdotool({"mousemove", "--window", window, "20", "260", "click", "1"});
        ended = viewer.waitForFinished(3000);
    }
    stop(viewer);
    QVERIFY2(ended, "the viewer did not end when its window was closed");
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viewer.exitCode(), 0);
}

QTEST_MAIN(tst_viewer)
#include "tst_viewer.moc"
