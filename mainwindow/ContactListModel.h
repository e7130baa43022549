#pragma once
// The contact list's one table model: row i (0-based) is Records(i + 1) of
// the program state, read when the view paints it, so a rebuild is a model
// reset and costs the same for 10 contacts as for 32767.

#include <QAbstractTableModel>

namespace oskelo {

class ContactListModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The four columns, left to right.
    enum Column { Name, Phone, Email, LastReview, ColumnCount };

    // The most characters of a field a cell is handed. A cell shows one
    // line of some hundred characters at most, while a field may hold
    // megabytes, which the view would lay out whole at every paint (seconds
    // and gigabytes for a 250 MB name, and then a blank row where the
    // text's width passes what the text engine can count). The record
    // keeps the whole field; only what can be shown is shown.
    static constexpr qsizetype ShownCharacters = 4096;

    explicit ContactListModel(QObject *parent = nullptr);

    // Takes the table as it is now: RecordCount rows, none selected. Between
    // rebuilds the number of rows stays as it was, whatever happens to the
    // table, so contacts appended meanwhile have no row yet and a row whose
    // contact is gone shows empty texts.
    void rebuild();
    // Empties the list without looking at the table.
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int rows_ = 0;
};

} // namespace oskelo
