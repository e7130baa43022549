#include "mainwindow/MenuBarKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStyle>

namespace oskelo {

MenuBarKeys::MenuBarKeys(QMenuBar *bar) : QObject(bar), bar_(bar)
{
    styleTakesAlt_ = bar->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar);
    // The application's events, not the window's: a key goes to the widget
    // with the focus, wherever it sits in the window.
    qApp->installEventFilter(this);
}

void MenuBarKeys::openMenuBar()
{
    for (QAction *menu : bar_->actions()) {
        if (menu->isVisible() && menu->isEnabled() && menu->menu()) {
            bar_->setActiveAction(menu);
            return;
        }
    }
}

bool MenuBarKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress)
        return false;
    // A key reaches the platform window first and then the widgets, the one
    // with the focus and those it passes the key on to: only the widgets
    // count.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    // Only keys meant for this window, and none while a menu or another
    // pop-up is open: those have their own ways with Alt and F10.
    if (widget->window() != bar_->window() || QApplication::activePopupWidget()) {
        altAlone_ = false;
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        altAlone_ = false;
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::KeyPress) {
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
            altAlone_ = false;
            openMenuBar();
            return true;
        }
        altAlone_ = key->key() == Qt::Key_Alt && !key->isAutoRepeat() && !styleTakesAlt_
                    && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
        return false;
    }
    if (key->key() == Qt::Key_Alt && altAlone_ && !key->isAutoRepeat()) {
        altAlone_ = false;
        openMenuBar();
        return true;
    }
    return false;
}

} // namespace oskelo
