#pragma once
// Alt on its own (pressed and released with no other key between) and F10
// open the main window's menu bar at its first menu, from anywhere in the
// window, so that every command of the menus is in reach without a mouse.
// Where the style already gives Alt to the menu bar itself, Alt is left to
// it and only F10 is added.

#include <QObject>

class QMenuBar;

namespace oskelo {

class MenuBarKeys final : public QObject
{
public:
    // Watches the key events of `bar`'s window; owned by `bar`.
    explicit MenuBarKeys(QMenuBar *bar);

    // Opens the first menu, as Alt and F10 do.
    void openMenuBar();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenuBar *bar_;
    bool altAlone_ = false; // Alt is down and nothing else was pressed since
    bool styleTakesAlt_ = false;
};

} // namespace oskelo
