/*
 * Presents the program state's records as a flat, read-only table. Only the row count is kept
 * here, set by rebuild and clear inside a model reset; data fetches the text from the records at
 * each call. The table may therefore change between rebuilds, and data checks each slot against
 * its present size.
 */
#include "mainwindow/ContactListModel.h"

#include "core/ProgramState.h"

#include <algorithm>

namespace oskelo {
namespace {

// LastReview takes its text from LastModified; Name shares the default.
Field columnField(int column)
{
    switch (column) {
    case ContactListModel::Phone:
        return Field::Phone;
    case ContactListModel::Email:
        return Field::Email;
    case ContactListModel::LastReview:
        return Field::LastModified;
    default:
        return Field::Name;
    }
}

} // namespace

ContactListModel::ContactListModel(QObject *parent) : QAbstractTableModel(parent) {}

void ContactListModel::rebuild()
{
    const ProgramState &st = state();
    // Never more rows than the table holds contacts, whatever the count says.
    const int available = int(std::max<std::size_t>(st.Records.size(), 1) - 1);
    beginResetModel();
    rows_ = std::clamp<int>(st.RecordCount, 0, available);
    endResetModel();
}

void ContactListModel::clear()
{
    beginResetModel();
    rows_ = 0;
    endResetModel();
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int ContactListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_)
        return {};
    const auto &records = state().Records;
    const std::size_t slot = std::size_t(index.row()) + 1;
    // The table may have shrunk since the last rebuild, so a row within rows_ can still lack a
    // record.
    if (slot >= records.size())
        return QString();
    // The text is cut as a view, so a huge field is never copied whole.
    QStringView text = records[slot].view(columnField(index.column()));
    if (text.size() > ShownCharacters) {
        text.truncate(ShownCharacters);
        // When the cut falls between the two halves of a pair, the cell gets 4095 units instead of
        // 4096.
        if (text.back().isHighSurrogate()) // never half a character
            text.chop(1);
    }
    return text.toString();
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Name:
        return QStringLiteral("Name");
    case Phone:
        return QStringLiteral("Phone");
    case Email:
        return QStringLiteral("Email");
    case LastReview:
        return QStringLiteral("Last Review");
    default:
        return {};
    }
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace oskelo
