#pragma once
// The find window, "Find": a text box and the contacts whose fields hold its
// text, listed anew at each keystroke with the field that holds it (see
// finding/FieldSearch.h). Enter, or a double click on a row, chooses that
// contact in the main window's list; Up and Down in the text box move along
// the rows; Esc closes the window.
//
// Modeless, at most one, made by ShowFindWindow on first use and deleted once
// closed; it stands beside the main window. The index of the book is made
// when the window opens and again after every rebuild of the contact list,
// so a keystroke only scans. Every control carries its name as its
// objectName: Text1 the text box, List1 the results, Label2 the count.

#include "finding/FieldSearch.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;
class QTreeView;

namespace oskelo {

// The rows of the find window: one a hit, read from the table when painted.
class FindResultsModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Name, FieldName, Text, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    void setHits(const std::vector<SearchHit> &hits, const QString &query);
    const SearchHit &hit(int row) const { return hits_[std::size_t(row)]; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<SearchHit> hits_;
    SearchQuery query_;
};

class frmFind final : public QWidget
{
    Q_OBJECT
public:
    explicit frmFind(QWidget *parent = nullptr);
    ~frmFind() override;

    // The open find window, or nullptr. Qt owns it.
    static frmFind *openWindow();

    // Chooses the contact of the current row (the first when none is
    // current) in the main window's list.
    void chooseCurrent();

    // Places the window beside `mainWindow`: right of it when the screen has
    // room, else left of it, else over its right edge.
    void placeBeside(const QWidget *mainWindow);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search();
    void rebuildIndex();
    void tableShown();

    FieldSearchIndex index_;
    std::uint64_t indexGeneration_ = 0;
    int indexCount_ = -1;
    bool rebuildPending_ = false;

    QLabel *Label1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QTreeView *List1 = nullptr;
    QLabel *Label2 = nullptr;
    FindResultsModel *model_ = nullptr;
};

} // namespace oskelo
