#pragma once
// The contact list's view: a report of four columns over ContactListModel,
// with rows of one height so that neither a rebuild nor a paint walks the
// whole table. It reports presses, double clicks and Esc as signals; the main
// window decides what they do.

#include <QTableView>

namespace oskelo {

class ContactTableView final : public QTableView
{
    Q_OBJECT
public:
    explicit ContactTableView(QWidget *parent = nullptr);

    // Scrolls the 1-based `row` into view without touching the selection;
    // rows outside the model are ignored. Safe straight after a model
    // reset: the scroll range is brought up to the new row count first,
    // which the view itself would do only once the reset's events have run.
    void scrollRowIntoView(int row);

Q_SIGNALS:
    // A mouse press on a row (1-based); the row is then the selected one.
    void rowPressed(int row, Qt::MouseButton button, const QPoint &globalPos);
    // A mouse press, with any button, where there is no row.
    void emptySpacePressed();
    // A double click with the left button, on a row or not.
    void listDoubleClicked();
    void escapePressed();
    // Enter and Del, with the highlighted row (1-based), 0 when there is
    // none.
    void openPressed(int row);
    void deletePressed(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitRowHeight();
};

} // namespace oskelo
