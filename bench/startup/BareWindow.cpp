// The floor the program's start-up is measured against: a bare Qt Widgets
// program that maps an address file, splits it into records and shows them
// in a lazy QTableView of the same four columns, and ends on Esc. Nothing
// else: no settings, no notes, no topics, no sounds, no menus.
//
//   bench_bare_window [BOOK.adr]      (no argument: an empty list)

#include <QAbstractTableModel>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

#include <array>
#include <vector>

namespace {

// Windows-1252 bytes 0x80..0x9F; the others are their own code points.
constexpr std::array<char16_t, 32> High = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
};

QString decode(const uchar *p, qsizetype n)
{
    QString s(n, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(s.data());
    for (qsizetype i = 0; i < n; ++i)
        out[i] = p[i] >= 0x80 && p[i] <= 0x9f ? High[p[i] - 0x80] : char16_t(p[i]);
    return s;
}

class Book final : public QAbstractTableModel
{
public:
    explicit Book(const QString &path)
    {
        if (path.isEmpty())
            return;
        file_.setFileName(path);
        if (!file_.open(QIODevice::ReadOnly))
            return;
        data_ = file_.map(0, file_.size());
        if (!data_)
            return;
        // Field starts of every record: 15 fields, each ended by 0xA4.
        const qsizetype n = file_.size();
        qsizetype p = 0;
        while (p < n && data_[p] != 0xBB && data_[p] != 0xB6)
            ++p;
        while (p < n && data_[p] == 0xBB) {
            std::array<qsizetype, 16> at{};
            ++p;
            for (int f = 0; f < 15; ++f) {
                at[f] = p;
                while (p < n && data_[p] != 0xA4)
                    ++p;
                if (p == n)
                    return;
                ++p;
            }
            at[15] = p;
            records_.push_back(at);
        }
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(records_.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        static constexpr int Fields[4] = {0, 1, 2, 14}; // Name, Phone, Email, last change
        const auto &at = records_[std::size_t(index.row())];
        const int f = Fields[index.column()];
        return decode(data_ + at[f], at[f + 1] - at[f] - 1);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const char *const Names[4] = {"Name", "Phone", "Email", "Last Review"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return QString::fromLatin1(Names[section]);
        return {};
    }

private:
    QFile file_;
    const uchar *data_ = nullptr;
    std::vector<std::array<qsizetype, 16>> records_;
};

class List final : public QTableView
{
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            QCoreApplication::quit();
        else
            QTableView::keyPressEvent(event);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Book book(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    List list;
    list.setObjectName(QStringLiteral("ListView1"));
    list.setModel(&book);
    list.verticalHeader()->hide();
    list.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list.verticalHeader()->setDefaultSectionSize(list.fontMetrics().height() + 4);
    list.setShowGrid(false);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.resize(464, 289); // the main window's design size, 6960 x 4335 twips
    list.setWindowTitle(QStringLiteral("Bare list"));
    list.show();
    return app.exec();
}
