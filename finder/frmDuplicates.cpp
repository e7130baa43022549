/*
 * Shows groups of matching contacts as a two-level tree and turns the current row into a merge or
 * a choice in the main list. Each refresh rebuilds the tree and groups_ together, and the rows
 * carry indices into groups_, so the two must not be changed apart. The references in groups_ pair
 * a position with an identity, which lets an action notice that the table has moved on since the
 * refresh. Changes announced by TableChanges lead to a refresh from the event loop, not at once.
 */
#include "finder/frmDuplicates.h"

#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/TableChanges.h"
#include "finding/Duplicates.h"
#include "widgets/WindowPlacement.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace oskelo {
namespace {

// A QPointer becomes null when its window is destroyed, so after a close the next request creates
// a new window.
QPointer<frmDuplicates> &theWindow()
{
    static QPointer<frmDuplicates> window;
    return window;
}

// Which group (from 0) and which contact of it (from 0, or -1 for the
// group's own row) a row stands for.
constexpr int GroupRole = Qt::UserRole;
constexpr int MemberRole = Qt::UserRole + 1;

} // namespace

void ShowDuplicatesWindow()
{
    frmDuplicates *window = frmDuplicates::openWindow();
    if (!window) {
        // The constructor fills the list itself, which is why only an already open window is
        // refreshed here.
        window = new frmDuplicates(mainWindow());
        showCentred(window);
    } else {
        window->refreshGroups();
    }
    bringToFront(window);
    window->findChild<QTreeWidget *>(QStringLiteral("List1"))->setFocus(Qt::OtherFocusReason);
}

frmDuplicates::frmDuplicates(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmDuplicates"));
    setWindowTitle(QStringLiteral("Find duplicates"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing this window does not count towards ending the application when its last window
    // closes.
    setAttribute(Qt::WA_QuitOnClose, false);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);

    List1 = new QTreeWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setColumnCount(3);
    List1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Phone"), QStringLiteral("Email")});
    List1->setUniformRowHeights(true);
    List1->setAllColumnsShowFocus(true);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click chooses a contact here, so it must not fold or unfold a group as well.
    List1->setExpandsOnDoubleClick(false);
    List1->header()->resizeSection(0, 190);
    List1->header()->resizeSection(1, 130);
    List1->installEventFilter(this);
    connect(List1, &QTreeWidget::itemDoubleClicked, this, [this] { chooseCurrentContact(); });

    Command1 = new QPushButton(QStringLiteral("Merge"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command1, &QPushButton::clicked, this, &frmDuplicates::Command1_Click);
    Command2 = new QPushButton(QStringLiteral("Close"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Label1, 1);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(List1, 1);
    layout->addLayout(buttons);
    setTabOrder(List1, Command1);
    setTabOrder(Command1, Command2);

    // Several announcements in a row cost one refresh: the first sets the flag and queues the
    // work, the others return early. With this window as its context, the queued call is dropped
    // if the window is destroyed first.
    connect(&TableChanges::instance(), &TableChanges::shown, this, [this] {
        if (refreshPending_)
            return;
        refreshPending_ = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the refresh, so that an announcement arriving during it can queue
            // another one.
            refreshPending_ = false;
            refreshGroups();
        });
    });

    resize(560, 380);
    refreshGroups();
    if (!theWindow())
        theWindow() = this;
}

frmDuplicates *frmDuplicates::openWindow() { return theWindow(); }

void frmDuplicates::refreshGroups()
{
    const ProgramState &st = state();
    const std::vector<DuplicateGroup> found = findDuplicateGroups(st.contacts());
    // Read before the list is cleared, since clearing also loses the current row.
    const int wasGroup = currentGroup();

    groups_.clear();
    List1->clear();
    QList<QTreeWidgetItem *> rows;
    for (std::size_t g = 0; g < found.size(); ++g) {
        std::vector<ContactRef> refs;
        const DuplicateGroup &group = found[g];
        const ContactRecord &first = st.Records[std::size_t(group.records.front())];
        auto *row = new QTreeWidgetItem({QStringLiteral("%1 (%2 contacts: %3)")
                                             .arg(first.Name())
                                             .arg(group.records.size())
                                             .arg(reasonText(group.reasons))});
        QFont bold = row->font(0);
        bold.setBold(true);
        row->setFont(0, bold);
        row->setData(0, GroupRole, int(g));
        row->setData(0, MemberRole, -1);
        for (std::size_t m = 0; m < group.records.size(); ++m) {
            const int index = group.records[m];
            const ContactRecord &r = st.Records[std::size_t(index)];
            // The identity is kept beside the index because the index alone would name a different
            // contact once rows are deleted or sorted.
            refs.push_back({index, r.identity()});
            auto *member = new QTreeWidgetItem(row, {r.Name(), r.Phone(), r.Email()});
            member->setData(0, GroupRole, int(g));
            member->setData(0, MemberRole, int(m));
        }
        groups_.push_back(std::move(refs));
        rows << row;
    }
    // The rows must be in the tree before the loop below, because an item without a view ignores
    // the request to span its columns.
    List1->addTopLevelItems(rows);
    // A group's row reads across the columns of its contacts' rows.
    for (QTreeWidgetItem *row : std::as_const(rows))
        row->setFirstColumnSpanned(true);
    List1->expandAll();
    // Keeps the selection near where it was. If group 2 was current and two groups remain, the
    // clamp gives 1; with no earlier row, -1 becomes 0.
    if (!rows.isEmpty())
        List1->setCurrentItem(rows.value(std::clamp(wasGroup, 0, int(rows.size()) - 1)));
    Command1->setEnabled(!groups_.empty());
    if (groups_.empty())
        Label1->setText(QStringLiteral("No likely duplicates."));
    else if (groups_.size() == 1)
        Label1->setText(QStringLiteral("1 group of likely duplicates."));
    else
        Label1->setText(QStringLiteral("%1 groups of likely duplicates.").arg(groups_.size()));
}

// Works for both levels, since a contact's row carries the same group index as its heading. Gives
// -1 when no row is current, which callers must check before indexing groups_.
int frmDuplicates::currentGroup() const
{
    const QTreeWidgetItem *item = List1 ? List1->currentItem() : nullptr;
    return item ? item->data(0, GroupRole).toInt() : -1;
}

void frmDuplicates::Command1_Click()
{
    const int g = currentGroup();
    if (g < 0 || std::size_t(g) >= groups_.size())
        return;
    // A copy, because a refresh while the question is open clears groups_ and would leave a
    // reference dangling.
    const std::vector<ContactRef> group = groups_[std::size_t(g)];
    const ProgramState &st = state();
    const ContactRef &first = group.front();
    // The index is checked since the table may have shrunk after the last refresh; the name is
    // then left empty.
    const QString name = first.record <= st.RecordCount && std::size_t(first.record) < st.Records.size()
                             ? st.Records[std::size_t(first.record)].Name()
                             : QString();
    if (!dialogs().askYesNo(QStringLiteral("Merge these %1 contacts into one, %2?").arg(group.size()).arg(name)))
        return;
    // The question let events run: merge only what it named. A merge
    // rebuilds the list, after which the groups are worked out again.
    if (!MergeContacts(group)) {
        const QPointer<frmDuplicates> alive(this);
        dialogs().message(
            QStringLiteral("Nothing was merged: the contact list changed while the question was open."));
        if (alive)
            refreshGroups();
    }
}

void frmDuplicates::chooseCurrentContact()
{
    const QTreeWidgetItem *item = List1->currentItem();
    if (!item)
        return;
    const int g = item->data(0, GroupRole).toInt();
    // A group's own row holds -1, which becomes 0, so choosing the heading chooses the group's
    // first contact.
    const int m = std::max(0, item->data(0, MemberRole).toInt());
    if (g < 0 || std::size_t(g) >= groups_.size() || std::size_t(m) >= groups_[std::size_t(g)].size())
        return;
    const ContactRef &ref = groups_[std::size_t(g)][std::size_t(m)];
    const ProgramState &st = state();
    // A queued refresh may not have run yet, so the entry at this position must still have the
    // identity seen earlier; otherwise nothing is chosen.
    if (ref.record <= st.RecordCount && std::size_t(ref.record) < st.Records.size()
        && st.Records[std::size_t(ref.record)].identity() == ref.identity)
        ChooseContact(ref.record);
}

void frmDuplicates::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// List1 receives its keys before the window does, so Enter is caught here. Returning true keeps
// the tree from handling the key too.
bool frmDuplicates::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == List1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chooseCurrentContact();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace oskelo
