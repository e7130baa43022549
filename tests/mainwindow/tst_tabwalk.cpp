// Every window of the program used without a mouse: a walk through each
// one's tab order, page by page, reaches every control a person can use.

#include "tests/mainwindow/MainWindowHarness.h"
#include "tests/support/TabWalk.h"
#include "tests/support/WindowTestSupport.h"

#include "comms/CommsCommands.h"
#include "comms/DIALER.h"
#include "comms/frmFinger.h"
#include "comms/frmMail.h"
#include "dialogs/DialogCommands.h"
#include "dialogs/frmAbout.h"
#include "dialogs/frmSetup.h"
#include "finder/FinderCommands.h"
#include "finder/frmDuplicates.h"
#include "finder/frmFind.h"
#include "profile/ProfileCommands.h"
#include "profile/frmInfo.h"
#include "widgets/frmFix.h"
#include "widgets/frmPassword.h"

#include <QImage>

#include <functional>

using namespace oskelo;
using namespace oskelo::testing;

// Opens the window to walk; one the test makes itself goes into `own`.
using WindowOpener = std::function<QWidget *(MainWindowHarness &, std::unique_ptr<QWidget> &own)>;
// QTest stores each column value through the metatype system, so the std::function alias has to be
// declared to it before it can serve as the type of the "open" column and be fetched again by
// QFETCH.
Q_DECLARE_METATYPE(WindowOpener)

class tst_tabwalk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this before each data row, not once per test function, so each row walks its
    // window over a fresh harness and a fresh one-contact table.
    void init();
    void cleanup();
    void everyControlIsReached_data();
    void everyControlIsReached();
    void picturesAnswerTheKeyboard_data();
    void picturesAnswerTheKeyboard();

private:
    std::unique_ptr<MainWindowHarness> h;
    std::unique_ptr<QWidget> own_; // a window the test made itself
};

void tst_tabwalk::init()
{
    h = std::make_unique<MainWindowHarness>();
    // With a picture and a sound, so that the pictures that play it show.
    QImage face(16, 16, QImage::Format_RGB32);
    // The picture has to exist on disk and be loadable, so a real 16 by 16 image is saved. For the
    // sound only a path is set, which is what picturesAnswerTheKeyboard compares.
    face.fill(Qt::darkCyan);
    QVERIFY(face.save(h->fixture.path("face.png")));
    ContactRecord ann = makeRecord({"Ann", "555-1234", "ann@example.org", "1 Oak St", "Ottawa"});
    ann.setPicturePath(h->fixture.path("face.png"));
    ann.setSoundPath(h->fixture.path("ann.wav"));
    h->showWithTable({ann});
    // Selects Ann before a row opens the editor or the profile, because their openers pass no
    // record number.
    state().CurrentRecord = 1;
}

void tst_tabwalk::cleanup()
{
    // The about box is made with the harness's main window as its parent. It has to go first: if
    // the main window went first it would delete its child, and own_ would then delete the same
    // object again.
    own_.reset();
    h.reset();
}

void tst_tabwalk::everyControlIsReached_data()
{
    // QTest builds this table before the first init(), when h is still null. The rows therefore
    // hold functions that are given the harness later, instead of windows opened here.
    QTest::addColumn<WindowOpener>("open");
    QTest::newRow("main window") << WindowOpener([](MainWindowHarness &m, auto &) -> QWidget * { return m.window.get(); });
    QTest::newRow("record editor") << WindowOpener([](MainWindowHarness &, auto &) {
        OpenEditorForChange();
        return recordEditorWindow();
    });
    QTest::newRow("profile") << WindowOpener([](MainWindowHarness &, auto &) -> QWidget * {
        ShowProfile();
        return frmInfo::openWindow();
    });
    QTest::newRow("mail") << WindowOpener([](MainWindowHarness &, auto &) -> QWidget * {
        ShowMailComposer();
        return frmMail::openWindow();
    });
    QTest::newRow("finger") << WindowOpener([](MainWindowHarness &, auto &) -> QWidget * {
        ShowFingerWindow();
        return frmFinger::openWindow();
    });
    QTest::newRow("dialer") << WindowOpener([](MainWindowHarness &, auto &) -> QWidget * {
        ShowDialer();
        return DIALER::openWindow();
    });
    QTest::newRow("setup") << WindowOpener([](MainWindowHarness &, auto &) {
        ShowSetupDialog();
        return setupDialogWindow();
    });
    QTest::newRow("recovery") << WindowOpener([](MainWindowHarness &m, auto &) -> QWidget * {
        // This window is opened through its menu item and then looked up among the shown ones. If
        // none came up the opener returns null, which the test reports as a failure.
        m.item("mnuFixFile")->trigger();
        const QList<QWidget *> fix = shownWindows(u"frmFix");
        return fix.isEmpty() ? nullptr : fix.constFirst();
    });
    QTest::newRow("find") << WindowOpener([](MainWindowHarness &, auto &) -> QWidget * {
        ShowFindWindow();
        return frmFind::openWindow();
    });
    QTest::newRow("duplicates") << WindowOpener([](MainWindowHarness &, auto &) -> QWidget * {
        // A second Ann, so that there is a group and Merge can be used.
        state().Records.push_back(makeRecord({"ann"}));
        // The record was pushed straight into the table, so the count and the visible list have to
        // be brought up to date by hand before the duplicates window is opened.
        state().RecordCount = 2;
        RefreshContactList();
        ShowDuplicatesWindow();
        return frmDuplicates::openWindow();
    });
    // The two modal ones, shown without the wait of their own event loop.
    QTest::newRow("about box") << WindowOpener([](MainWindowHarness &m, auto &own) {
        own = std::make_unique<frmAbout>(m.window.get());
        return own.get();
    });
    QTest::newRow("password prompt") << WindowOpener([](MainWindowHarness &, auto &own) {
        own = std::make_unique<frmPassword>(QStringLiteral("secret"));
        return own.get();
    });
}

void tst_tabwalk::everyControlIsReached()
{
    QFETCH(WindowOpener, open);
    QWidget *window = open(*h, own_);
    QVERIFY(window);
    // Needed for the about box and the password prompt, which their openers create but do not
    // show.
    window->show();
    window->activateWindow();
    // The offscreen platform leaves the activation of a window with a
    // parent to the program.
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(QApplication::activeWindow(), window);
    const QStringList missing = unreachedControls(window);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not reached: ") + missing.join(QStringLiteral(", "))));
}

void tst_tabwalk::picturesAnswerTheKeyboard_data()
{
    // "window" is "editor" or "profile" and picks the branch that opens it; "effect" is "sound" or
    // "closed" and picks the check at the end.
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Space on the loudspeaker") << "editor" << int(Qt::Key_Space) << "sound";
    QTest::newRow("Enter on the loudspeaker") << "editor" << int(Qt::Key_Return) << "sound";
    QTest::newRow("Space on the profile's picture") << "profile" << int(Qt::Key_Space) << "sound";
    QTest::newRow("Esc in the profile") << "profile" << int(Qt::Key_Escape) << "closed";
}

void tst_tabwalk::picturesAnswerTheKeyboard()
{
    QFETCH(QString, window);
    QFETCH(int, key);
    QFETCH(QString, effect);
    QWidget *w = nullptr;
    if (window == u"editor") {
        OpenEditorForChange();
        w = recordEditorWindow();
        QVERIFY(w);
        // The loudspeaker is looked for on page 2 of the editor. On a page that is not current
        // findChild would still find it, but it would not be visible and could not take the focus.
        w->findChild<QTabWidget *>(QStringLiteral("SSTab1"))->setCurrentIndex(2);
    } else {
        ShowProfile();
        w = frmInfo::openWindow();
    }
    QVERIFY(w);
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    QWidget *picture = w->findChild<QWidget *>(window == u"editor" ? QStringLiteral("Image2") : QStringLiteral("Image1"));
    QVERIFY(picture && picture->isVisible());
    picture->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), picture);
    // Forgets whatever was played while the window opened, so that the comparison below sees the
    // effect of this one key, played exactly once.
    h->fixture.sounds.clear();
    QTest::keyClick(picture, Qt::Key(key));
    if (effect == u"sound") {
        QCOMPARE(h->fixture.sounds.files(), QStringList{h->fixture.path("ann.wav")});
    } else {
        // Asks for the open window again instead of using w, which may no longer exist after Esc.
        // Gone and merely hidden both count as closed, and the check is retried because closing
        // may finish later in the event loop.
        QTRY_VERIFY(!frmInfo::openWindow() || !frmInfo::openWindow()->isVisible());
    }
}

QTEST_MAIN(tst_tabwalk)
#include "tst_tabwalk.moc"
