/*
 * Narrows QTableView to a single-selection list of whole rows and turns mouse and key input into
 * signals. Rows leave here 1-based, model row 0 going out as 1, and 0 stands for no row. Each
 * handler either deals with the event itself or lets the base class have it, and a press settles
 * the selection before its signal goes out.
 */
#include "mainwindow/ContactTableView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace oskelo {

ContactTableView::ContactTableView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false); // the rows keep the order of the table
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setContextMenuPolicy(Qt::PreventContextMenu); // the pop-up comes from the press
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A low minimum lets fitRowHeight's value stand for small fonts too.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(0);
    fitRowHeight();
}

void ContactTableView::fitRowHeight()
{
    // A font 16 pixels high gives rows of 20.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void ContactTableView::scrollRowIntoView(int row)
{
    // A row of 0, meaning none, ends here as well.
    if (!model() || row < 1 || row > model()->rowCount())
        return;
    // Without this the scroll bar still has the range of the old rows, and
    // a new last row would be clamped to just outside the view.
    executeDelayedItemsLayout();
    updateGeometries();
    scrollTo(model()->index(row - 1, 0), QAbstractItemView::EnsureVisible);
}

void ContactTableView::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first because its own selection rules depend on the modifiers: Ctrl on
    // the selected row would deselect it. The selection made below then has the last word.
    QTableView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        Q_EMIT emptySpacePressed();
        return;
    }
    // Whatever the modifiers, the pressed row becomes the one selected row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Emitted last, so that receivers already find the pressed row selected.
    Q_EMIT rowPressed(index.row() + 1, event->button(), event->globalPosition().toPoint());
}

void ContactTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a quick pair as a double click instead of a press, so
    // without this the second right click would send no rowPressed.
    if (event->button() != Qt::LeftButton) {
        // The second press of a right double click is a press like the first.
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(), event->modifiers());
        mousePressEvent(&press);
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
    Q_EMIT listDoubleClicked();
}

void ContactTableView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT escapePressed();
        return;
    }
    const bool open = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, which would make it look modified. With it
    // masked out both Enter keys open, while Shift+Del still goes to the base class.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((open || event->key() == Qt::Key_Delete) && modifiers == Qt::NoModifier) {
        event->accept();
        const QModelIndex current = currentIndex();
        const int row = current.isValid() ? current.row() + 1 : 0;
        if (open)
            Q_EMIT openPressed(row);
        else
            Q_EMIT deletePressed(row);
        return;
    }
    QTableView::keyPressEvent(event);
}

void ContactTableView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // The row height is a fixed number taken from the font, so it must be worked out again when
    // the font changes.
    if (event->type() == QEvent::FontChange)
        fitRowHeight();
}

} // namespace oskelo
