/*
 * Drives the password prompt from inside its own wait. run() and ask() block until the prompt has
 * an outcome, so each test first sets a zero timer, and its function types, presses Enter or
 * closes once the wait handles events. The outcome, the typed text and what is left on the screen
 * are checked after the call returns. An accepted or closed prompt disappears, while a denied one
 * returns its outcome but stays visible with the denial in its box.
 */
#include "core/PasswordDigest.h"
#include "tests/support/TestSupport.h"
#include "widgets/frmPassword.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QTimer>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// Types `keys` and Enter into the prompt's box once its wait has begun.
void typeWhenShown(frmPassword &prompt, const QString &keys)
{
    // The keys are copied because this function has returned by the time the timer fires. The
    // prompt is only referenced, but it is also the timer's context, so nothing runs once it is
    // gone.
    QTimer::singleShot(0, &prompt, [&prompt, keys] {
        auto *box = prompt.findChild<QLineEdit *>("Text1");
        QTest::keyClicks(box, keys);
        QTest::keyClick(box, Qt::Key_Return);
    });
}

} // namespace

class tst_passwordprompt : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void looksAsDesigned();
    void entries_data();
    void entries();
    void escapeIsAKeyLikeOthers();
    void closingIsNoEntry();
    void denialStaysUntilThePromptGoes();
};

void tst_passwordprompt::looksAsDesigned()
{
    frmPassword prompt("x");
    QCOMPARE(prompt.windowTitle(), QStringLiteral("Security check"));
    auto *label = prompt.findChild<QLabel *>("Label1");
    auto *box = prompt.findChild<QLineEdit *>("Text1");
    QVERIFY(label && box);
    QCOMPARE(label->text(), QStringLiteral("Please enter password:"));
    QCOMPARE(box->echoMode(), QLineEdit::Password);
    // The masking character comes from the style, not from the box, so the style is asked with
    // this box as the widget.
    QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int('X'));
    QCOMPARE(frmPassword::denialText(), QStringLiteral("                 A C C E S S     D E N I E D !"));
    // The leading spaces count too: 17 + 11 + 5 + 13 = 46.
    QCOMPARE(frmPassword::denialText().size(), 46);
}

void tst_passwordprompt::entries_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    const QString digest = makePasswordDigest("Open Sesame");
    QTest::newRow("digest, right") << digest << "Open Sesame" << true;
    QTest::newRow("digest, other case") << digest << "open sesame" << false;
    QTest::newRow("digest, empty") << digest << "" << false;
    // A stored digest must not work as a password itself, so it may not be compared as plain text.
    QTest::newRow("digest, with the digest typed") << digest << digest << false;
    QTest::newRow("plain, right") << "letmein" << "letmein" << true;
    QTest::newRow("plain, longer") << "letmein" << "letmein!" << false;
    // Values that are no digest of ours are plain passwords.
    QTest::newRow("damaged digest") << "$argon2id$v=19$garbage" << "$argon2id$v=19$garbage" << true;
    QTest::newRow("damaged digest, other text") << "$argon2id$v=19$garbage" << "garbage" << false;
    const QString bcrypt = "$2y$10$abcdefghijklmnopqrstuuQ0pZ7sB2Jx8Y5cF2m3C9cA1Y2tZ7e1e";
    QTest::newRow("other scheme") << bcrypt << bcrypt << true;
    // A long password must pass through the box uncut.
    QTest::newRow("254 characters") << QString(254, u'p') << QString(254, u'p') << true;
}

void tst_passwordprompt::entries()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    frmPassword prompt(stored);
    // Capturing by reference works because run() below blocks, so the locals are still there when
    // this fires.
    QTimer::singleShot(0, &prompt, [&] {
        auto *box = prompt.findChild<QLineEdit *>("Text1");
        QTest::keyClicks(box, typed);
        // Other keys check nothing.
        QCOMPARE(prompt.outcome(), PasswordPromptPort::Outcome::Closed);
        QVERIFY(prompt.isVisible());
        QTest::keyClick(box, Qt::Key_Return);
    });
    const auto outcome = prompt.run();
    QCOMPARE(outcome, accepted ? PasswordPromptPort::Outcome::Accepted : PasswordPromptPort::Outcome::Denied);
    // The typed text is handed out only on acceptance; after a denial it is empty.
    QCOMPARE(prompt.typed(), accepted ? typed : QString());
    auto *box = prompt.findChild<QLineEdit *>("Text1");
    QCOMPARE(prompt.isVisible(), !accepted);
    if (!accepted) {
        QCOMPARE(box->text(), frmPassword::denialText());
        // With the password echo left on, the denial would show as a row of X.
        QCOMPARE(box->echoMode(), QLineEdit::Normal);
    }
}

void tst_passwordprompt::escapeIsAKeyLikeOthers()
{
    frmPassword prompt("letmein");
    QTimer::singleShot(0, &prompt, [&] {
        auto *box = prompt.findChild<QLineEdit *>("Text1");
        QTest::keyClicks(box, "letme");
        QTest::keyClick(box, Qt::Key_Escape);
        // Escape goes to the box and to the window itself, as either could act on it. Neither may
        // close the prompt or clear the entry, which is then finished and accepted.
        QTest::keyClick(&prompt, Qt::Key_Escape);
        QVERIFY(prompt.isVisible());
        QCOMPARE(box->text(), QStringLiteral("letme"));
        QTest::keyClicks(box, "in");
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(prompt.run(), PasswordPromptPort::Outcome::Accepted);
    QCOMPARE(prompt.typed(), QStringLiteral("letmein"));
}

void tst_passwordprompt::closingIsNoEntry()
{
    frmPassword prompt("letmein");
    QTimer::singleShot(0, &prompt, [&] {
        // The right password in full, but without Enter: closing must give Closed, not Accepted.
        QTest::keyClicks(prompt.findChild<QLineEdit *>("Text1"), "letmein");
        prompt.close(); // the close box
    });
    QCOMPARE(prompt.run(), PasswordPromptPort::Outcome::Closed);
    QCOMPARE(prompt.typed(), QString());
    QVERIFY(!prompt.isVisible());
}

void tst_passwordprompt::denialStaysUntilThePromptGoes()
{
    PasswordPrompt port;
    // ask() makes the prompt itself, so it can only be found as the active modal window once the
    // wait is on. The typing is then put on a second timer within that same wait.
    QTimer::singleShot(0, qApp, [] {
        auto *prompt = qobject_cast<frmPassword *>(QApplication::activeModalWidget());
        QVERIFY(prompt);
        typeWhenShown(*prompt, "wrong");
    });
    // Starts with a text so that the check below shows a denial empties it.
    QString typed = "untouched";
    QCOMPARE(port.ask("right", typed), PasswordPromptPort::Outcome::Denied);
    QCOMPARE(typed, QString());
    // ask() has returned, yet the prompt is still the active modal window and keeps the program
    // blocked.
    auto *prompt = qobject_cast<frmPassword *>(QApplication::activeModalWidget());
    QVERIFY(prompt && prompt->isVisible());
    QCOMPARE(prompt->findChild<QLineEdit *>("Text1")->text(), frmPassword::denialText());
    // The close box no longer takes it away: the program is ending.
    prompt->close();
    QVERIFY(prompt->isVisible());
}

QTEST_MAIN(tst_passwordprompt)
#include "tst_passwordprompt.moc"
