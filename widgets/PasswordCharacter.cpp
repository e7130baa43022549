#include "widgets/PasswordCharacter.h"

#include <QAccessible>
#include <QLineEdit>
#include <QProxyStyle>

namespace oskelo {
namespace {

const char *const MaskProperty = "oskeloPasswordMask";

class MaskStyle final : public QProxyStyle
{
public:
    explicit MaskStyle(QChar mask) : mask_(mask) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return mask_.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar mask_;
};

// Qt's line edit answers the accessibility bus's questions about a masked
// box with mask characters, but its text-change events carry the typed text
// itself (Qt 6.4 puts every typed character into object:text-changed:insert,
// every deleted one into :delete, and both texts of a setText). The events
// pass through QAccessible::updateAccessibility, whose one hook is the
// update handler: ours rewrites the events of our masked boxes and hands
// every event on to the handler it replaced or, when there was none, to the
// platform's bridge, by calling updateAccessibility again with itself
// taken out for that call.
QAccessible::UpdateHandler &replacedHandler()
{
    static QAccessible::UpdateHandler handler = nullptr;
    return handler;
}

void handOn(QAccessibleEvent *event);

void maskingHandler(QAccessibleEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(event->object());
    const QChar mask = box ? box->property(MaskProperty).value<QChar>() : QChar();
    if (mask.isNull()) {
        handOn(event);
        return;
    }
    // What is shown in the clear (the denial) may be told; what goes is
    // always what was typed.
    const bool masked = box->echoMode() != QLineEdit::Normal;
    const auto hide = [mask](const QString &text) { return QString(text.size(), mask); };
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        QAccessibleTextInsertEvent safe(box, e->changePosition(),
                                        masked ? hide(e->textInserted()) : e->textInserted());
        safe.setCursorPosition(e->cursorPosition());
        handOn(&safe);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        QAccessibleTextRemoveEvent safe(box, e->changePosition(), hide(e->textRemoved()));
        safe.setCursorPosition(e->cursorPosition());
        handOn(&safe);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent safe(box, e->changePosition(), hide(e->textRemoved()),
                                        masked ? hide(e->textInserted()) : e->textInserted());
        safe.setCursorPosition(e->cursorPosition());
        handOn(&safe);
        return;
    }
    default:
        handOn(event);
        return;
    }
}

void handOn(QAccessibleEvent *event)
{
    if (QAccessible::UpdateHandler replaced = replacedHandler()) {
        replaced(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(maskingHandler);
}

void installMaskingHandler()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    replacedHandler() = QAccessible::installUpdateHandler(maskingHandler);
}

} // namespace

void setPasswordCharacter(QLineEdit *box, QChar mask)
{
    installMaskingHandler();
    box->setProperty(MaskProperty, QVariant::fromValue(mask));
    auto *style = new MaskStyle(mask);
    style->setParent(box);
    box->setStyle(style);
    box->setEchoMode(QLineEdit::Password);
}

} // namespace oskelo
