/*
 * Asks for the password in a modal dialog and reports whether it was accepted, denied or not
 * entered. Enter in the box goes through eventFilter to submit, which compares the text with the
 * stored value and ends the dialog either way. Each way out leaves its result in outcome_, which
 * PasswordPrompt::ask reads after exec has returned.
 */
#include "frmPassword.h"

#include "PasswordDigest.h"
#include "Platform.h"
#include "WindowPlacement.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QVBoxLayout>

namespace oskelo {
namespace {

// Each typed character shows as an X, as the prompt always did.
class XPasswordStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 'X';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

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
    auto *style = new XPasswordStyle;
    // setStyle does not take ownership; as a child of the box the style is deleted along with it.
    style->setParent(Text1);
    Text1->setStyle(style);
    Text1->setEchoMode(QLineEdit::Password);
    Text1->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Text1);
    setFixedSize(twipsToPixels(4560), twipsToPixels(1500));
    centreOnScreen(this);
}

bool frmPassword::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            submit();
            // The key stops here, so neither the box nor the dialog handles Enter a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmPassword::submit()
{
    const QString typed = Text1->text();
    if (passwordMatches(typed, stored_)) {
        typed_ = typed;
        outcome_ = PasswordPromptPort::Outcome::Accepted;
        accept();
        return;
    }
    Text1->setEchoMode(QLineEdit::Normal);
    Text1->setText(denialText());
    Text1->setReadOnly(true);
    // Lets the denial be painted before the dialog goes away.
    letEventsRun();
    // Set after the events have run: an Esc handled meanwhile sets Closed, and the denial must
    // win.
    outcome_ = PasswordPromptPort::Outcome::Denied;
    // The base version on purpose, since this class's own reject() would turn the outcome into
    // Closed.
    QDialog::reject();
}

void frmPassword::reject()
{
    // Esc or the close box: no entry was made.
    outcome_ = PasswordPromptPort::Outcome::Closed;
    QDialog::reject();
}

PasswordPromptPort::Outcome PasswordPrompt::ask(const QString &stored, QString &typed)
{
    frmPassword prompt(stored);
    prompt.exec();
    // Empty unless the password matched, because submit fills typed_ only then.
    typed = prompt.typed();
    return prompt.outcome();
}

} // namespace oskelo
