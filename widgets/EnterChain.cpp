/*
 * Attaches to each listed box an event filter that consumes Enter presses and passes the focus on.
 */
#include "widgets/EnterChain.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

namespace oskelo {
namespace {

// One box's move, a child of that box, so that it goes with it.
class EnterMoveFilter final : public QObject
{
public:
    EnterMoveFilter(const EnterMove &move, QTabWidget *tabs) : QObject(move.box), move_(move), tabs_(tabs)
    {
        move.box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != move_.box || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // The page is switched first, since a widget on a hidden page can't take the focus at
        // once.
        if (move_.showPage >= 0 && tabs_)
            tabs_->setCurrentIndex(move_.showPage);
        if (move_.next)
            move_.next->setFocus(Qt::OtherFocusReason);
        return true;
    }

private:
    EnterMove move_;
    // Becomes null if the tab strip is destroyed before the box.
    QPointer<QTabWidget> tabs_;
};

} // namespace

void chainEnterKey(QTabWidget *tabs, std::initializer_list<EnterMove> moves)
{
    // No pointer is kept, because the box, as parent, deletes its filter.
    for (const EnterMove &move : moves)
        new EnterMoveFilter(move, tabs);
}

} // namespace oskelo
