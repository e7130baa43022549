/*
 * Builds the frame flags of fixed dialogs, centres and raises windows, and finds the main window
 * among the top-level ones. showCentred uses centreOnScreen once before showing and again if the
 * frame's size changed.
 */
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace oskelo {

Qt::WindowFlags fixedDialogFlags(Qt::WindowType kind, CloseBox closeBox)
{
    // CustomizeWindowHint turns off the default title bar hints, so the close box appears only if
    // added below.
    Qt::WindowFlags flags = kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if (closeBox == CloseBox::Shown)
        flags |= Qt::WindowCloseButtonHint;
    return flags;
}

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    // On a 1920-pixel-wide screen that starts at x = 1920, a 400-pixel-wide window goes to 1920 +
    // (1920 - 400) / 2 = 2680.
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void showCentred(QWidget *window)
{
    centreOnScreen(window);
    const QSize outer = window->frameGeometry().size();
    window->show();
    if (window->frameGeometry().size() != outer)
        centreOnScreen(window);
}

void bringToFront(QWidget *window)
{
    // Only the minimised bit is cleared, so a maximised window stays maximised.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

bool focusSelectsAll(const QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

QWidget *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmMain"))
            return w;
    }
    return nullptr;
}

} // namespace oskelo
