#pragma once
// Pictures that act on a mouse click (the editor's loudspeaker, the
// profile's picture frame) are controls like any button: Tab reaches them,
// the style's focus frame shows where the focus is, and Space or Enter acts
// as the click does, so that a window works without a mouse.

class QKeyEvent;
class QWidget;

namespace oskelo {

// Lets Tab and a click give `picture` the focus, and marks it as a control
// (the property "control") for the tests that walk a window's tab order.
void takeFocusLikeAButton(QWidget *picture);

// Space, Enter or Return without a modifier (the keypad's Enter included).
bool isClickKey(const QKeyEvent &event);

// Draws the style's focus frame around `picture` while it has the focus;
// called at the end of its paint event.
void paintFocusFrame(QWidget *picture);

} // namespace oskelo
