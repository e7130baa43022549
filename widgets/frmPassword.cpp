/*
 * Asks for a password in a modal prompt and checks the entry with passwordMatches. ask creates the
 * prompt, and run waits in a local event loop until answered is emitted. Enter reaches submit
 * through the event filter; the close box reaches reject. Both set answered_ and outcome_ before
 * they emit, so the first answer counts and run returns a settled outcome.
 */
#include "widgets/frmPassword.h"

#include "core/PasswordDigest.h"
#include "core/Platform.h"
#include "widgets/PasswordCharacter.h"
#include "widgets/WindowPlacement.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace oskelo {

QString frmPassword::denialText()
{
    return QString(17, u' ') + QStringLiteral("A C C E S S") + QString(5, u' ') + QStringLiteral("D E N I E D !");
}

frmPassword::frmPassword(QString stored, QWidget *parent) : QDialog(parent), stored_(std::move(stored))
{
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("Security check"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Please enter password:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont labelFont(QStringLiteral("Times New Roman"));
    labelFont.setPointSizeF(14.25);
    Label1->setFont(labelFont);

    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    QFont boxFont(QStringLiteral("MS Sans Serif"));
    boxFont.setPointSizeF(9.75);
    Text1->setFont(boxFont);
    // Each typed character shows as an X, so the prompt shows how many were
    // typed and nothing of what.
    setPasswordCharacter(Text1, u'X');
    Text1->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Text1);
    setFixedSize(twipsToPixels(4560), twipsToPixels(1500));
    centreOnScreen(this);
}

PasswordPromptPort::Outcome frmPassword::run()
{
    // With an answer already given, the signal that ends the loop has gone by and waiting would
    // not end.
    if (!answered_) {
        QEventLoop loop;
        connect(this, &frmPassword::answered, &loop, &QEventLoop::quit);
        show();
        Text1->setFocus(Qt::OtherFocusReason);
        loop.exec(QEventLoop::DialogExec);
    }
    // A denied prompt stays visible so that its text can be read.
    if (outcome_ != PasswordPromptPort::Outcome::Denied)
        hide();
    return outcome_;
}

bool frmPassword::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!answered_)
                submit();
            // Enter is consumed even after an answer, so a second press cannot submit the denial
            // text as an entry.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmPassword::keyPressEvent(QKeyEvent *event)
{
    // Esc is a key like the others here: it must neither close the prompt
    // (which would end the program) nor count as an entry.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmPassword::submit()
{
    const QString typed = Text1->text();
    // Set before events run below, so that an Enter or a close arriving then is not taken as
    // another answer.
    answered_ = true;
    if (passwordMatches(typed, stored_)) {
        typed_ = typed;
        outcome_ = PasswordPromptPort::Outcome::Accepted;
        Q_EMIT answered();
        return;
    }
    // Normal echo comes first, or the denial would show as a row of X's.
    Text1->setEchoMode(QLineEdit::Normal);
    Text1->setText(denialText());
    Text1->setReadOnly(true);
    outcome_ = PasswordPromptPort::Outcome::Denied;
    // Running events may delete the prompt; the guarded pointer then turns null and no signal is
    // sent from a dead object.
    const QPointer<frmPassword> self(this);
    letEventsRun();
    if (self)
        Q_EMIT answered();
}

void frmPassword::reject()
{
    // The close box: no entry was made. Once the denial shows, the prompt
    // stays until the program has ended.
    if (answered_) {
        // After an accepted entry this only closes the dialog and leaves the outcome as it is.
        if (outcome_ != PasswordPromptPort::Outcome::Denied)
            QDialog::reject();
        return;
    }
    answered_ = true;
    outcome_ = PasswordPromptPort::Outcome::Closed;
    QDialog::reject();
    Q_EMIT answered();
}

PasswordPrompt::PasswordPrompt() = default;
PasswordPrompt::~PasswordPrompt() = default;

PasswordPromptPort::Outcome PasswordPrompt::ask(const QString &stored, QString &typed)
{
    shown_ = std::make_unique<frmPassword>(stored);
    const Outcome outcome = shown_->run();
    typed = shown_->typed();
    // A denied prompt is kept in shown_, and so on screen, until the next ask or the end of this
    // object.
    if (outcome != Outcome::Denied)
        shown_.reset();
    return outcome;
}

} // namespace oskelo
