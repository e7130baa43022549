// The about box: its layout, the panel's rise tick by tick, the click that
// restarts it, and "&Close" as the only way out.

#include "dialogs/DialogCommands.h"
#include "dialogs/frmAbout.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace oskelo;

// Tests frmAbout through the object names of its controls, so a renamed control breaks the lookups
// here. The rise is checked by calling Timer1_Timer by hand, which gives exact positions, and once
// more with the real timer running. A tick lifts p1 by 2 pixels until its top is 5, and there the
// timer stops. Most tests make their own box; the last goes through ShowAboutBox, which returns
// only once the box is closed.
class tst_about : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void looksAsDesigned();
    void panelRises_data();
    void panelRises();
    void clickRestartsFrom93_data();
    void clickRestartsFrom93();
    void risesOnItsOwnTimer();
    void onlyCloseCloses();
    void showAboutBoxIsModal();
};

namespace {

// p1 is a child of Picture1, so its y counts from the top of the white area and not from the top
// of the box.
QWidget *panel(const frmAbout &box) { return box.findChild<QWidget *>("p1"); }
QTimer *timer(const frmAbout &box) { return box.findChild<QTimer *>("Timer1"); }

// Ticks as the timer would, while it runs, at most `n` times.
void tick(frmAbout &box, int n)
{
    // The check for a running timer ends the loop where the real one would end: of 100 ticks asked
    // for, 62 are made.
    for (int i = 0; i < n && timer(box)->isActive(); ++i)
        box.Timer1_Timer();
}

} // namespace

void tst_about::looksAsDesigned()
{
    frmAbout box;
    QVERIFY(box.isModal());
    QVERIFY(!(box.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                   Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint)));
    auto *picture = box.findChild<QWidget *>("Picture1");
    QVERIFY(picture);
    QCOMPARE(picture->size(), QSize(twipsToPixels(4785), twipsToPixels(1635)));
    QCOMPARE(picture->palette().color(QPalette::Window), QColor(Qt::white));
    QWidget *p1 = panel(box);
    QCOMPARE(p1->parentWidget(), picture);
    // The top is a plain pixel count, unlike the other three values, and is the 129 from which
    // panelRises_data starts.
    QCOMPARE(p1->geometry(), QRect(twipsToPixels(585), 129, twipsToPixels(3810), twipsToPixels(1485)));
    auto *close = box.findChild<QPushButton *>("Command1");
    QCOMPARE(close->text(), QStringLiteral("&Close"));
    QVERIFY(close->geometry().top() > picture->geometry().bottom());
    QVERIFY(timer(box)->isActive());
    QCOMPARE(timer(box)->interval(), 5);
    QVERIFY(!frmAbout::creditLine().isEmpty());
    QVERIFY(!frmAbout::webAddress().isEmpty());

    // The white area shows nothing at first: the panel is below it.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(p1->y() >= picture->height());
}

void tst_about::panelRises_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("running");
    // The top is 129 less 2 for each tick: 61 ticks give 129 - 122 = 7, and the 62nd gives 5 and
    // stops the timer.
    QTest::newRow("none") << 0 << 129 << true;
    QTest::newRow("one") << 1 << 127 << true;
    QTest::newRow("ten, into view") << 10 << 109 << true;
    QTest::newRow("one before the end") << 61 << 7 << true;
    QTest::newRow("at rest") << 62 << 5 << false;
    QTest::newRow("stays at rest") << 100 << 5 << false;
}

void tst_about::panelRises()
{
    QFETCH(int, ticks);
    QFETCH(int, top);
    QFETCH(bool, running);
    frmAbout box;
    // No event loop runs in this test, so the timer's own ticks cannot add to these.
    tick(box, ticks);
    QCOMPARE(panel(box)->y(), top);
    QCOMPARE(timer(box)->isActive(), running);
}

void tst_about::clickRestartsFrom93_data()
{
    QTest::addColumn<int>("ticksBefore");
    QTest::newRow("while rising") << 20;
    QTest::newRow("at rest") << 62;
}

void tst_about::clickRestartsFrom93()
{
    QFETCH(int, ticksBefore);
    frmAbout box;
    box.show();
    // Only the test's ticks move the panel (a slower timer still moves it
    // 2 pixels a tick).
    timer(box)->setInterval(3600 * 1000);
    // After 20 ticks the panel is at 89 with the timer running; after 62 it is at 5 with the timer
    // stopped. The click must lead to the same place from both.
    tick(box, ticksBefore);
    auto *picture = box.findChild<QWidget *>("Picture1");
    // On the credits or beside them: the white area takes the click.
    for (const QPoint at : {panel(box)->pos() + QPoint(20, 5), QPoint(5, 5)}) {
        QTest::mouseClick(picture, Qt::LeftButton, {}, at);
        // A restart begins at 93 and not at 129, and it must also start a timer that had stopped.
        QCOMPARE(panel(box)->y(), 93);
        QVERIFY(timer(box)->isActive());
        tick(box, 1);
        QCOMPARE(panel(box)->y(), 91);
    }
    // The loop leaves the panel at 91, and 91 - 2 * 43 = 5.
    tick(box, 43);
    QCOMPARE(panel(box)->y(), 5);
    QVERIFY(!timer(box)->isActive());
}

void tst_about::risesOnItsOwnTimer()
{
    frmAbout box;
    box.show();
    // 62 ticks of 5 ms take about a third of a second; the limit of 5 seconds leaves room for a
    // slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(panel(box)->y(), 5, 5000);
    QTRY_VERIFY(!timer(box)->isActive());
}

void tst_about::onlyCloseCloses()
{
    frmAbout box;
    box.show();
    box.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    // A QDialog rejects itself on Esc by default, so the box has to hold that back, also when the
    // key comes up from the focused button.
    QTest::keyClick(&box, Qt::Key_Escape);
    QTest::keyClick(box.findChild<QPushButton *>("Command1"), Qt::Key_Escape);
    QVERIFY(box.isVisible());
    auto *close = box.findChild<QPushButton *>("Command1");
    QCOMPARE(close->shortcut(), QKeySequence("Alt+C")); // the access key
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), int(QDialog::Accepted));

    // A close box that a window manager still shows closes it as well.
    frmAbout other;
    other.show();
    QVERIFY(other.close());
    QVERIFY(!other.isVisible());
}

void tst_about::showAboutBoxIsModal()
{
    QWidget parent;
    parent.show();
    QString seen;
    // Queued before ShowAboutBox because that call blocks: the callback runs in the box's own
    // event loop and presses the button that ends it.
    QTimer::singleShot(0, &parent, [&seen] {
        QWidget *modal = QApplication::activeModalWidget();
        seen = modal ? modal->objectName() : QString();
        // Without a modal window seen stays empty, and the comparison at the end fails.
        if (modal)
            QTest::mouseClick(modal->findChild<QPushButton *>("Command1"), Qt::LeftButton);
    });
    ShowAboutBox(&parent);
    QCOMPARE(seen, QStringLiteral("frmAbout"));
}

QTEST_MAIN(tst_about)
#include "tst_about.moc"
