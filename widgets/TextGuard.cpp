#include "widgets/TextGuard.h"

#include "core/ContactRecord.h"
#include "core/Cp1252.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QValidator>
#include <QWindow>

namespace oskelo {
namespace {

QString &lastNotice()
{
    static QString notice;
    return notice;
}

// The notice: a tool tip of our own under the box. It sits over the next
// box of a form, so it lets every click through to what lies under it (a
// person who clicks on into that box must land there, not on the notice),
// and it goes when the box loses the focus or after a while.
class RefusalNotice final : public QLabel
{
public:
    explicit RefusalNotice(QWidget *box)
        : QLabel(box, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                          Qt::WindowDoesNotAcceptFocus),
          box_(box)
    {
        setObjectName(QString::fromLatin1(NoticeName));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextFormat(Qt::PlainText);
        setFont(QToolTip::font());
        setPalette(QToolTip::palette());
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setAutoFillBackground(true);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setMargin(2);
        hideTimer_.setSingleShot(true);
        connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
        box->installEventFilter(this);
    }

    static RefusalNotice *of(QWidget *box)
    {
        auto *notice = box->findChild<RefusalNotice *>(QString::fromLatin1(NoticeName), Qt::FindDirectChildrenOnly);
        return notice ? notice : new RefusalNotice(box);
    }

    void showText(const QString &text)
    {
        setText(text);
        adjustSize();
        move(box_->mapToGlobal(QPoint(0, box_->height())));
        QLabel::show();
        // Qt 6.4's xcb leaves the shown tool tip window taking clicks
        // although it was made with the flag; given anew to the shown
        // window, the flag empties its input shape and X passes clicks on.
        if (QWindow *window = windowHandle()) {
            window->setFlag(Qt::WindowTransparentForInput, false);
            window->setFlag(Qt::WindowTransparentForInput, true);
        }
        raise();
        hideTimer_.start(ShownMilliseconds);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == box_ && (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide))
            hide();
        return QLabel::eventFilter(watched, event);
    }

private:
    static constexpr const char *NoticeName = "RefusalNotice";
    // As long as Qt keeps a tool tip of this length.
    static constexpr int ShownMilliseconds = 10000;
    QWidget *box_;
    QTimer hideTimer_;
};

void showNotice(QWidget *box, char32_t c, GuardKind kind)
{
    lastNotice() = refusalNotice(c, kind);
    RefusalNotice::of(box)->showText(lastNotice());
}

class GuardValidator final : public QValidator
{
public:
    GuardValidator(QLineEdit *box, GuardKind kind) : QValidator(box), box_(box), kind_(kind) {}

    State validate(QString &input, int &) const override
    {
        if (const auto c = refusedCharacter(input, kind_)) {
            showNotice(box_, *c, kind_);
            return Invalid;
        }
        return Acceptable;
    }

private:
    QLineEdit *box_;
    GuardKind kind_;
};

} // namespace

std::optional<char32_t> refusedCharacter(QStringView text, GuardKind kind)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(c, text[i + 1]);
        if (!isCp1252(c) || (kind == GuardKind::ContactField && c.unicode() == ContactRecord::Separator))
            return c.unicode();
    }
    return std::nullopt;
}

QString refusalNotice(char32_t c, GuardKind kind)
{
    const QString text = QString::fromUcs4(&c, 1);
    const QString shown = QChar::isPrint(c) ? QStringLiteral("\"%1\"").arg(text) : QStringLiteral("this character");
    const QString code = QString::number(quint32(c), 16).toUpper().rightJustified(4, u'0');
    if (kind == GuardKind::ContactField && c == ContactRecord::Separator)
        return QStringLiteral("%1 (U+%2) cannot be used here: it ends a field in the address file.").arg(shown, code);
    return QStringLiteral("%1 (U+%2) cannot be used here: the address book's files cannot hold it.").arg(shown, code);
}

void guardLineEdit(QLineEdit *box, GuardKind kind)
{
    box->setValidator(new GuardValidator(box, kind));
}

GuardedPlainTextEdit::GuardedPlainTextEdit(GuardKind kind, QWidget *parent) : QPlainTextEdit(parent), kind_(kind) {}

bool GuardedPlainTextEdit::refuse(QStringView text)
{
    if (const auto c = refusedCharacter(text, kind_)) {
        showNotice(this, *c, kind_);
        return true;
    }
    return false;
}

void GuardedPlainTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (!event->text().isEmpty() && refuse(event->text())) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void GuardedPlainTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (refuse(event->commitString())) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

bool GuardedPlainTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText() && QPlainTextEdit::canInsertFromMimeData(source);
}

void GuardedPlainTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText() || refuse(source->text()))
        return;
    // Plain text only: a rich paste must not bring in anything but its text.
    insertPlainText(source->text());
}

QString plainBoxText(const QPlainTextEdit *box)
{
    QString text = box->document()->toRawText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return text;
}

namespace testing {
QString lastRefusalNotice() { return lastNotice(); }
void clearRefusalNotice() { lastNotice().clear(); }
} // namespace testing

} // namespace oskelo
