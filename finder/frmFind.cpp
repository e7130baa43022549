/*
 * Turns typed text into rows of contacts. search() hands the text to the index, the model keeps
 * the hits as record numbers, and painting a cell reads the contact's present values from the
 * program state. Such numbers go stale when the table changes, so tableShown() queues a rebuild
 * with a new search, and search() itself compares generation and count first, for a keystroke that
 * comes before the queued rebuild. Keys pressed in the box or the list pass through eventFilter(),
 * which closes the window, chooses a contact or moves along the rows.
 */
#include "finder/frmFind.h"

#include "core/ProgramState.h"
#include "core/TableChanges.h"
#include "finder/FinderCommands.h"
#include "finding/SearchText.h"
#include "widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace oskelo {
namespace {

// The pointer turns null by itself when Qt deletes the window, so a closed window is never handed
// out again.
QPointer<frmFind> &theWindow()
{
    static QPointer<frmFind> window;
    return window;
}

// The contact that row `h` stands for, or nullptr when the table no longer
// holds it (it changed, and the rows follow at the next rebuild).
const ContactRecord *contactOf(const SearchHit &h)
{
    const ProgramState &st = state();
    // Record numbers start at 1 and index Records directly: with a RecordCount of 3, numbers 1 to
    // 3 pass, and Records must have at least 4 elements for 3 to be read.
    if (h.record < 1 || h.record > st.RecordCount || std::size_t(h.record) >= st.Records.size())
        return nullptr;
    return &st.Records[std::size_t(h.record)];
}

// Compares one line in the same forms the index uses, so the line shown is one that made the hit.
// An empty q.plain would be held by every line; rows exist only for a query whose plain form is
// not empty.
bool lineHolds(QStringView line, const SearchQuery &q)
{
    const QString plain = folded(line, Spelling::Plain);
    if (plain.contains(q.plain) || (!q.umlauts.isEmpty() && plain.contains(q.umlauts)))
        return true;
    // Without an umlaut both spellings fold alike, so the second folding is spared. "Müller" gives
    // "muller" above and "mueller" here.
    if (hasUmlaut(line)) {
        const QString umlauts = folded(line, Spelling::Umlauts);
        if (umlauts.contains(q.plain) || (!q.umlauts.isEmpty() && umlauts.contains(q.umlauts)))
            return true;
    }
    return !q.digits.isEmpty() && phoneDigits(line).contains(q.digits);
}

// A field's text on one row: of a text of several lines (Remarks), the
// first line that holds the query.
QString shownText(QStringView value, const SearchQuery &q)
{
    if (!value.contains(u'\n') && !value.contains(u'\r'))
        return value.toString();
    const QString text = value.toString();
    const QStringList lines = text.split(QChar(u'\n'));
    for (const QString &line : lines) {
        const QString bare = line.endsWith(u'\r') ? line.chopped(1) : line;
        if (lineHolds(bare, q))
            return bare;
    }
    // Reached when no single line holds the query, for instance when the contact was edited after
    // the search. split() returns at least one element, so there is a first line.
    const QString first = lines.constFirst();
    return first.endsWith(u'\r') ? first.chopped(1) : first;
}

} // namespace

void ShowFindWindow()
{
    frmFind *window = frmFind::openWindow();
    if (!window) {
        window = new frmFind(mainWindow());
        window->show();
        // Placed only after show(), because placeBeside() reads frameGeometry(), which leaves out
        // the window frame until the window has been shown.
        if (const QWidget *main = mainWindow())
            window->placeBeside(main);
    }
    bringToFront(window);
    // The box is a private member, so it is found by its objectName; renaming that breaks this
    // look-up.
    auto *box = window->findChild<QLineEdit *>(QStringLiteral("Text1"));
    box->setFocus(Qt::OtherFocusReason);
    // With the old query selected, typing replaces it.
    box->selectAll();
}

void FindResultsModel::setHits(const std::vector<SearchHit> &hits, const QString &query)
{
    // The reset makes the view drop its current row and selection, which is why search() sets a
    // current row afterwards.
    beginResetModel();
    hits_ = hits;
    // Parsed once here, since data() needs the folded forms for each Text cell it paints.
    query_ = SearchQuery::fromText(query);
    endResetModel();
}

int FindResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(hits_.size());
}

int FindResultsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FindResultsModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(hits_.size()))
        return {};
    const SearchHit &h = hits_[std::size_t(index.row())];
    const ContactRecord *r = contactOf(h);
    // A stale hit keeps its row but shows blank cells until the queued search replaces the rows.
    if (!r)
        return QString();
    switch (index.column()) {
    case Name: return r->Name();
    case FieldName: return fieldLabel(h.field);
    case Text: return shownText(r->view(h.field), query_);
    default: return {};
    }
}

QVariant FindResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name: return QStringLiteral("Name");
    case FieldName: return QStringLiteral("Field");
    case Text: return QStringLiteral("Text");
    default: return {};
    }
}

frmFind::frmFind(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    // Deletion on close is what empties theWindow(), so the next ShowFindWindow() builds a new
    // window with a new index.
    setAttribute(Qt::WA_DeleteOnClose);
    // An open find window does not keep the application running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    Label1 = new QLabel(QStringLiteral("Find contacts whose fields hold:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setClearButtonEnabled(true);
    Label1->setBuddy(Text1);
    // The focused child gets a key before this window does, so Enter, Esc and the row keys have to
    // be caught on the child itself.
    Text1->installEventFilter(this);

    model_ = new FindResultsModel(this);
    List1 = new QTreeView(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setModel(model_);
    List1->setRootIsDecorated(false);
    List1->setItemsExpandable(false);
    // Rows of one height: the view then never measures the rows it does not
    // show, which a hit on nearly every contact of a full book would cost.
    List1->setUniformRowHeights(true);
    List1->setAllColumnsShowFocus(true);
    List1->setSelectionBehavior(QAbstractItemView::SelectRows);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setTextElideMode(Qt::ElideRight);
    List1->header()->setStretchLastSection(true);
    List1->header()->setSectionsMovable(false);
    List1->header()->resizeSection(FindResultsModel::Name, 150);
    List1->header()->resizeSection(FindResultsModel::FieldName, 80);
    List1->installEventFilter(this);
    connect(List1, &QTreeView::doubleClicked, this, [this](const QModelIndex &) { chooseCurrent(); });

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Text1);
    layout->addWidget(List1, 1);
    layout->addWidget(Label2);
    setTabOrder(Text1, List1);

    connect(Text1, &QLineEdit::textChanged, this, &frmFind::search);
    connect(&TableChanges::instance(), &TableChanges::shown, this, &frmFind::tableShown);

    resize(460, 340);
    rebuildIndex();
    // Only the first window registers; a further one made directly would leave the entry as it is.
    if (!theWindow())
        theWindow() = this;
}

frmFind::~frmFind() = default;

frmFind *frmFind::openWindow() { return theWindow(); }

// Generation and count are stored together with the index they describe, as search() judges by
// them whether the record numbers still fit. build() also forgets the last query, so the next
// find() scans all contacts.
void frmFind::rebuildIndex()
{
    index_.build(state().contacts());
    indexGeneration_ = TableChanges::instance().generation();
    indexCount_ = state().RecordCount;
}

void frmFind::tableShown()
{
    // After the change that rebuilt the list has finished, and once however
    // many rebuilds it made.
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    // Passing `this` as the context drops the call if the window is deleted before the event loop
    // gets to it. The flag is cleared first, so a change that comes later can queue another
    // rebuild.
    QTimer::singleShot(0, this, [this] {
        rebuildPending_ = false;
        rebuildIndex();
        search();
    });
}

void frmFind::search()
{
    if (indexGeneration_ != TableChanges::instance().generation() || indexCount_ != state().RecordCount)
        rebuildIndex();
    const QString query = Text1->text();
    // find() returns a reference to the index's own list, which the next find() replaces;
    // setHits() takes a copy.
    model_->setHits(index_.find(query), query);
    const int found = model_->rowCount();
    // A current row lets Enter choose the first hit without touching the list.
    if (found > 0)
        List1->setCurrentIndex(model_->index(0, 0));
    // Tests the parsed query, not the typed text, so a box holding only blanks clears the label
    // instead of reporting that nothing was found.
    if (SearchQuery::fromText(query).plain.isEmpty())
        Label2->clear();
    else if (found == 0)
        Label2->setText(QStringLiteral("No contact holds this text."));
    else if (found == 1)
        Label2->setText(QStringLiteral("1 contact found."));
    else
        Label2->setText(QStringLiteral("%1 contacts found.").arg(found));
}

void frmFind::chooseCurrent()
{
    // hit() does not check its row, so an empty model must stop here.
    if (model_->rowCount() == 0)
        return;
    QModelIndex current = List1->currentIndex();
    if (!current.isValid())
        current = model_->index(0, 0);
    ChooseContact(model_->hit(current.row()).record);
}

void frmFind::placeBeside(const QWidget *mainWindow)
{
    const QScreen *screen = mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect beside = mainWindow->frameGeometry();
    const int width = frameGeometry().width();
    // QRect::right() is left + width - 1, hence the + 1 here and below. On a screen 0 to 1919 with
    // a find window 476 wide, a main window from 100 to 899 puts it at 900. One from 1000 to 1899
    // has no room on the right, so it goes to 1000 - 476 = 524. One filling the screen has room on
    // neither side and gives 1920 - 476 = 1444.
    int left = beside.right() + 1;
    if (left + width > area.right() + 1)
        left = beside.left() - width >= area.left() ? beside.left() - width : area.right() + 1 - width;
    // The inner max keeps the upper bound from falling below the lower one when the window is
    // taller than the screen area, since std::clamp is undefined for such bounds. The window's top
    // then stays visible.
    const int top = std::clamp(beside.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frameGeometry().height()));
    move(left, top);
}

// Takes Esc when the focus is on neither the box nor the list; those two are served by
// eventFilter().
void frmFind::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool frmFind::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chooseCurrent();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Only the box passes these keys on. The copy sent to List1 comes through this filter
        // again with List1 as `watched`, falls to the break and reaches the tree, so it is not
        // sent round in a loop.
        if (watched == Text1) {
            // The rows move while the typing goes on in the box.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(List1, &copy);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace oskelo
