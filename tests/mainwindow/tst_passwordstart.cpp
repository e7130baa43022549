// The start of the program with a password, on the real main window and the
// real prompt: the entry is typed into the prompt as a person would.

#include "tests/mainwindow/MainWindowHarness.h"

#include "core/PasswordDigest.h"
#include "core/Settings.h"
#include "core/Startup.h"
#include "widgets/frmPassword.h"

#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

using namespace oskelo;
using namespace oskelo::testing;

class tst_passwordstart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        h = std::make_unique<MainWindowHarness>();
        port = std::make_unique<PasswordPrompt>();
    }
    void cleanup()
    {
        port.reset();
        h.reset();
    }

    void entries_data();
    void entries();
    void plainValueIsUpgraded();

private:
    // Types `typed` and Enter into the prompt once it shows; notes what the
    // prompt showed while the main window was still unseen.
    void answerPrompt(const QString &typed)
    {
        QTimer::singleShot(0, h->window.get(), [this, typed] {
            auto *prompt = qobject_cast<frmPassword *>(QApplication::activeModalWidget());
            QVERIFY(prompt);
            mainWindowShownDuringPrompt = h->window->isVisible();
            auto *box = prompt->findChild<QLineEdit *>("Text1");
            QTest::keyClicks(box, typed);
            QTest::keyClick(box, Qt::Key_Return);
        });
    }
    bool run() { return RunStartup({h->fixture.dir(), {}}, *h->window, port.get()); }

    std::unique_ptr<MainWindowHarness> h;
    std::unique_ptr<PasswordPrompt> port;
    bool mainWindowShownDuringPrompt = true;
};

void tst_passwordstart::entries_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << "Open Sesame" << true;
    QTest::newRow("wrong") << "Close Sesame" << false;
    QTest::newRow("wrong case") << "open sesame" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_passwordstart::entries()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    const QString digest = makePasswordDigest("Open Sesame");
    h->fixture.writeFile("oskelo.ini", "[User]\r\nPassword=" + digest.toLatin1()
                                           + "\r\n[Window Settings]\r\nTop=3000\r\nLeft=3000\r\n");
    const MainWindowPort::Geometry design = h->window->geometryTwips();
    answerPrompt(typed);

    QCOMPARE(run(), accepted);
    QVERIFY(!mainWindowShownDuringPrompt);
    const auto &played = h->fixture.sounds.played();
    QCOMPARE(played.size(), 1);
    QCOMPARE(ReadIniValue(UserSection, "Password"), digest);
    if (accepted) {
        QCOMPARE(played[0].file, QStringLiteral("done.wav"));
        QCOMPARE(played[0].mode, SoundMode::Asynchronous);
        QCOMPARE(state().Settings.Password, typed);
        QVERIFY(h->window->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        return;
    }
    // The program ends: the main window was never shown and has let go,
    // after the shut-down saved its design geometry, not the file's.
    QVERIFY(h->window->isReleased());
    QVERIFY(!h->window->isVisible());
    QCOMPARE(played[0].file, QStringLiteral("denied.wav"));
    QCOMPARE(played[0].mode, SoundMode::Synchronous);
    QCOMPARE(ReadIniValue(WindowSection, "Top"), QString::number(std::llround(design.top)));
    QCOMPARE(ReadIniValue(WindowSection, "Left"), QString::number(std::llround(design.left)));
    QCOMPARE(ReadIniValue(WindowSection, "Width"), QString::number(std::llround(design.width)));
    // The denial is still to be read while the program ends.
    auto *shown = qobject_cast<frmPassword *>(QApplication::activeModalWidget());
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->findChild<QLineEdit *>("Text1")->text(), frmPassword::denialText());
}

void tst_passwordstart::plainValueIsUpgraded()
{
    h->fixture.writeFile("oskelo.ini", "[User]\r\nName=Ann\r\nPassword=letmein\r\nSound=0\r\n");
    answerPrompt("letmein");
    QVERIFY(run());
    const QByteArray file = h->fixture.readFile("oskelo.ini");
    QVERIFY(!file.contains("letmein"));
    const QString stored = ReadIniValue(UserSection, "Password");
    QVERIFY(isPasswordDigest(stored));
    QVERIFY(passwordMatches("letmein", stored));
    QVERIFY(file.startsWith("[User]\r\nName=Ann\r\nPassword=$argon2id$"));
    QCOMPARE(state().Settings.Password, QStringLiteral("letmein"));
    QVERIFY(h->fixture.dialogs.shown().isEmpty());
}

QTEST_MAIN(tst_passwordstart)
#include "tst_passwordstart.moc"
