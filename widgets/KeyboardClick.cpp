/*
 * Gives a plain widget a button's keyboard behaviour: focus, click keys and a focus frame.
 */
#include "widgets/KeyboardClick.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QWidget>

namespace oskelo {

void takeFocusLikeAButton(QWidget *picture)
{
    picture->setFocusPolicy(Qt::StrongFocus);
    picture->setProperty("control", true);
}

bool isClickKey(const QKeyEvent &event)
{
    const int key = event.key();
    // Keypad Enter arrives with KeypadModifier set, so that bit is masked out; Ctrl+Enter keeps
    // its Ctrl bit and is refused.
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
           && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void paintFocusFrame(QWidget *picture)
{
    if (!picture->hasFocus())
        return;
    QStylePainter painter(picture);
    QStyleOptionFocusRect option;
    option.initFrom(picture);
    // initFrom leaves backgroundColor unset.
    option.backgroundColor = picture->palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace oskelo
