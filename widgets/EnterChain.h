#pragma once
// The Enter key in a window's chain of one-line boxes: Enter in a box of the
// chain moves the focus to the box after it, and the keystroke itself is
// discarded, so that it neither reaches the box nor presses a button. Every
// other key, and Enter in a box outside the chain, is left alone.

#include <initializer_list>

class QTabWidget;
class QWidget;

namespace oskelo {

struct EnterMove
{
    QWidget *box;
    // Where the focus goes; nullptr: it stays, and Enter is only discarded.
    QWidget *next;
    // The page of the window's tab strip to show first, so that `next` is in
    // view; -1: the page stays.
    int showPage = -1;
};

// Watches each move's box for Enter, as long as that box lives. `tabs` is the
// tab strip that the moves' pages belong to (may be null when no move names
// a page).
void chainEnterKey(QTabWidget *tabs, std::initializer_list<EnterMove> moves);

} // namespace oskelo
