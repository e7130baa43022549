// The notice of a refused character, on a real X server where a click lands
// on whatever window is on top: it sits over the next box of the setup
// dialog, and a person who clicks on into that box must land there and type
// there.

#include "core/ProgramState.h"
#include "dialogs/DialogCommands.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/TestSupport.h"
#include "widgets/TextGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

bool xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(15000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The window shown over `dialog` since the refusal: the notice.
QWidget *noticeOver(QWidget *dialog)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != dialog && w->isVisible() && !w->geometry().isEmpty())
            return w;
    }
    return nullptr;
}

} // namespace

class tst_setupnotice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clickGoesThroughTheNotice();
};

void tst_setupnotice::clickGoesThroughTheNotice()
{
    REQUIRE_DESKTOP_SESSION();
    ProgramFixture fixture;
    state().SettingsPath = fixture.path("oskelo.ini");
    ShowSetupDialog();
    QWidget *setup = setupDialogWindow();
    QVERIFY(setup && QTest::qWaitForWindowActive(setup));
    auto *name = setup->findChild<QLineEdit *>("Text1");
    auto *email = setup->findChild<QLineEdit *>("Text2");
    QTRY_COMPARE(QApplication::focusWidget(), name);

    // "Ann张😀B": the two that the address book's files cannot hold are
    // refused, each with the notice.
    QTest::keyClicks(name, "Ann");
    for (const QString &typed : {QStringLiteral("张"), QStringLiteral("😀")}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(name, &press);
    }
    QTest::keyClicks(name, "B");
    QCOMPARE(name->text(), QStringLiteral("AnnB"));
    QVERIFY(!testing::lastRefusalNotice().isEmpty());
    QWidget *notice = nullptr;
    QTRY_VERIFY((notice = noticeOver(setup)) != nullptr);

    // At once into the email box, where the notice covers it if it does.
    const QRect box(email->mapToGlobal(QPoint(0, 0)), email->size());
    const QRect covered = box & notice->geometry();
    const QPoint at = covered.isEmpty() ? box.center() : covered.center();
    QVERIFY(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
    QTRY_COMPARE(QApplication::focusWidget(), email);
    QVERIFY(xdotool({"type", "--delay", "20", "ann@example.org"}));
    QTRY_COMPARE(email->text(), QStringLiteral("ann@example.org"));
    QCOMPARE(name->text(), QStringLiteral("AnnB"));
    // Gone with the focus, so that it hides nothing while the next box is
    // typed in.
    QVERIFY(!noticeOver(setup));

    setup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

OSKELO_DESKTOP_TEST_MAIN(tst_setupnotice)
#include "tst_setupnotice.moc"
