/*
 * Centres a window on its own screen, or on the primary one when it has none; without any screen
 * the window stays where it is.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace oskelo {

void centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = window->frameGeometry().size();
    // The screen's origin counts: at x 1920 and 1920 wide, an 800 wide window goes to 2480.
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

} // namespace oskelo
