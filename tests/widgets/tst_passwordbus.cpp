// The two password boxes, the prompt's and the setup dialog's, on a real
// desktop with the accessibility bus: a client there (a screen reader, or
// any other) hears that text changes, but never a character of the
// password, neither typed, nor deleted, nor loaded, nor replaced by the
// denial.

#include "core/ProgramState.h"
#include "dialogs/DialogCommands.h"
#include "tests/support/AccessibilityBus.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/TestSupport.h"
#include "widgets/frmPassword.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace oskelo;
using namespace oskelo::testing;

class tst_passwordbus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void promptTellsNoCharacter();
    void setupTellsNoCharacter();

private:
    // Every change the box told holds only `mask` (but for `clear`, a text
    // it may show), there was at least one, and no change anywhere holds a
    // character of `secret`.
    void verifyMasked(QLineEdit *box, QChar mask, const QString &secret, const QString &clear = {});

    AccessibilityListener listener;
    QString missing;
};

void tst_passwordbus::initTestCase()
{
    missing = desktopSessionMissing();
    if (missing.isEmpty())
        missing = listener.start();
    if (!missing.isEmpty())
        qInfo("The tests will skip: %s", qPrintable(missing));
}

void tst_passwordbus::verifyMasked(QLineEdit *box, QChar mask, const QString &secret, const QString &clear)
{
    const QList<AccessibilityListener::TextChange> told = listener.changesOf(box);
    QVERIFY(!told.isEmpty());
    for (const AccessibilityListener::TextChange &c : told) {
        if (!clear.isEmpty() && c.kind == u"insert" && c.text == clear)
            continue;
        QVERIFY2(!c.text.isEmpty() && c.text == QString(c.text.size(), mask),
                 qPrintable(QStringLiteral("%1 \"%2\"").arg(c.kind, c.text)));
    }
    for (const AccessibilityListener::TextChange &c : listener.changes()) {
        for (const QChar s : secret)
            QVERIFY2(!c.text.contains(s), qPrintable(QStringLiteral("%1 \"%2\"").arg(c.kind, c.text)));
    }
}

void tst_passwordbus::promptTellsNoCharacter()
{
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    listener.clear();
    frmPassword prompt(QStringLiteral("right"));
    auto *box = prompt.findChild<QLineEdit *>("Text1");
    QTimer::singleShot(0, &prompt, [box] {
        QTest::keyClicks(box, "wrong");
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, "g");
        // Enter: the denial replaces what was typed and shows in the clear.
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(prompt.run(), PasswordPromptPort::Outcome::Denied);
    QTRY_VERIFY(!listener.changesOf(box).isEmpty() &&
                listener.changesOf(box).constLast().text == frmPassword::denialText());
    verifyMasked(box, u'X', QStringLiteral("wrong"), frmPassword::denialText());
}

void tst_passwordbus::setupTellsNoCharacter()
{
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    ProgramFixture fixture;
    state().SettingsPath = fixture.path("oskelo.ini");
    state().Settings.Password = QStringLiteral("hunter2");
    listener.clear();
    ShowSetupDialog(); // shows the password it was given, masked
    QWidget *setup = setupDialogWindow();
    QVERIFY(setup && QTest::qWaitForWindowExposed(setup));
    auto *box = setup->findChild<QLineEdit *>("Text3");
    QCOMPARE(box->text(), QStringLiteral("hunter2"));
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "wrong");
    QTest::keyClick(box, Qt::Key_Backspace);
    // What is typed next into the name box comes after everything above.
    auto *name = setup->findChild<QLineEdit *>("Text1");
    name->setFocus();
    QTest::keyClicks(name, "Ada");
    QTRY_VERIFY(listener.changesOf(name).size() >= 3);
    verifyMasked(box, u'*', QStringLiteral("hunter2wrong"));
    setup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

OSKELO_DESKTOP_TEST_MAIN(tst_passwordbus)
#include "tst_passwordbus.moc"
