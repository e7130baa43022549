/*
 * Drives the password prompt as a user would: it types into the box, presses Return or closes the
 * window, and then asks the prompt for its outcome. Each test builds its own frmPassword from a
 * stored value, either a digest or plain text. The label and the box are found by object name, so
 * renaming them in the form breaks these tests.
 */
#include "PasswordDigest.h"
#include "TestSupport.h"
#include "frmPassword.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QTimer>

using namespace oskelo;
using namespace oskelo::testing;

class tst_passwordprompt : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void looksAsDesigned();
    void entries_data();
    void entries();
    void closingIsNoEntry();
};

void tst_passwordprompt::looksAsDesigned()
{
    frmPassword prompt("x");
    QCOMPARE(prompt.windowTitle(), QStringLiteral("Security check"));
    auto *label = prompt.findChild<QLabel *>("Label1");
    auto *box = prompt.findChild<QLineEdit *>("Text1");
    // Stops the test here if a name is not found, before the null pointer is used.
    QVERIFY(label && box);
    QCOMPARE(label->text(), QStringLiteral("Please enter password:"));
    QCOMPARE(box->echoMode(), QLineEdit::Password);
    QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int('X'));
    QCOMPARE(frmPassword::denialText(), QStringLiteral("                 A C C E S S     D E N I E D !"));
    // 17 leading blanks, 11 characters, 5 blanks and 13 characters make 46.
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
    QTest::newRow("plain, right") << "letmein" << "letmein" << true;
    // The stored text is only the beginning of what is typed, so this row fails if a matching
    // start were enough.
    QTest::newRow("plain, longer") << "letmein" << "letmein!" << false;
}

void tst_passwordprompt::entries()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    frmPassword prompt(stored);
    prompt.show();
    auto *box = prompt.findChild<QLineEdit *>("Text1");
    QTest::keyClicks(box, typed);
    QCOMPARE(prompt.outcome(), PasswordPromptPort::Outcome::Closed); // other keys check nothing
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(prompt.outcome(),
             accepted ? PasswordPromptPort::Outcome::Accepted : PasswordPromptPort::Outcome::Denied);
    // A denied entry is not handed on: typed() is empty.
    QCOMPARE(prompt.typed(), accepted ? typed : QString());
    QVERIFY(!prompt.isVisible());
    if (!accepted) {
        // The box itself shows the denial, so its masking has to be switched off for the text to
        // be readable.
        QCOMPARE(box->text(), frmPassword::denialText());
        QCOMPARE(box->echoMode(), QLineEdit::Normal);
    }
}

// The right password is typed but Return is never pressed, so closing must count neither as
// accepted nor as denied.
void tst_passwordprompt::closingIsNoEntry()
{
    frmPassword prompt("letmein");
    prompt.show();
    QTest::keyClicks(prompt.findChild<QLineEdit *>("Text1"), "letmein");
    prompt.close();
    QCOMPARE(prompt.outcome(), PasswordPromptPort::Outcome::Closed);
    QCOMPARE(prompt.typed(), QString());
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(tst_passwordprompt)
#include "tst_passwordprompt.moc"
