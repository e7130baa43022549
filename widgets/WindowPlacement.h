#pragma once
// Twips, the unit the windows' sizes and the settings file are given in:
// 1440 to the inch, 15 to the pixel at the usual screen resolution.

#include <QRect>
#include <qnamespace.h>

class QFocusEvent;
class QWidget;

namespace oskelo {

inline constexpr int TwipsPerPixel = 15;

inline int twipsToPixels(double twips) { return int(twips / TwipsPerPixel + (twips >= 0 ? 0.5 : -0.5)); }
inline double pixelsToTwips(int pixels) { return double(pixels) * TwipsPerPixel; }

// A control's place given in twips, as the windows' layouts are drawn up.
inline QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

enum class CloseBox { Shown, None };

// The frame of a fixed dialog: a caption and a single border that cannot be
// dragged, no minimise and no maximise button, and a close box as asked.
// `kind` Qt::Dialog keeps a window with a parent out of the task bar;
// Qt::Window gives it an entry of its own.
Qt::WindowFlags fixedDialogFlags(Qt::WindowType kind, CloseBox closeBox);

// Places the window in the middle of its screen: left = (screen width -
// window width) / 2, top = (screen height - window height) / 2.
void centreOnScreen(QWidget *window);

// Shows a window that has just been loaded, centred on the screen by its
// outer size. The frame's size is often known only once the window is
// shown, so it is centred again then if the frame changed its size.
void showCentred(QWidget *window);

// Brings an open window back to the user: out of the task bar if it was
// minimised, shown, above the others and active.
void bringToFront(QWidget *window);

// Whether a box that gets the focus by `event` selects its whole text, so
// that typing replaces it: not when the focus merely comes back from
// another window or a pop-up menu (a context menu's Paste would then
// replace everything).
bool focusSelectsAll(const QFocusEvent *event);

// The address book's main window (objectName "frmMain") while it exists, or
// nullptr: the parent of the modeless windows, so they stay above it and go
// with it.
QWidget *mainWindow();

} // namespace oskelo
