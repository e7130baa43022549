// The contact list's commands: sorting, the mouse on the list, the copy
// commands, search and delete.

#include "mainwindow/frmMain.h"

#include "core/AddressFile.h"
#include "core/ProgramState.h"
#include "core/Sorting.h"
#include "core/StatusAndSound.h"
#include "core/UndoSteps.h"
#include "editor/RecordEditor.h"
#include "mainwindow/ContactListModel.h"
#include "mainwindow/ContactTableView.h"
#include "profile/ProfileCommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

#include <stdexcept>

namespace oskelo {
namespace {

// The contact CurrentRecord names, or nullptr when it names none.
ContactRecord *currentContact()
{
    ProgramState &st = state();
    if (!st.hasCurrentRecord() || std::size_t(st.CurrentRecord) >= st.Records.size())
        return nullptr;
    return &st.currentRecord();
}

// Keeps the hourglass up for as long as it lives.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    void restore()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
        active_ = false;
    }

private:
    bool active_ = true;
};

} // namespace

void frmMain::sort_list(std::int16_t Index)
{
    setPanelText(1, QStringLiteral("Sorting list..."));
    letEventsRun();
    WaitCursor hourglass;
    try {
        // Read only now: the events that just ran may have changed the table.
        ProgramState &st = state();
        if (const auto field = sortKeyField(Index)) {
            const int count = st.RecordCount;
            if (count < 0 || (count > 0 && std::size_t(count) >= st.Records.size()))
                throw std::runtime_error("The contact table holds fewer contacts than its count says.");
            if (count > 1) {
                std::vector<QStringView> keys;
                keys.reserve(std::size_t(count));
                for (int i = 1; i <= count; ++i)
                    keys.push_back(st.Records[std::size_t(i)].view(*field));
                const std::vector<std::uint32_t> order = selectionSortOrder(keys);
                keys.clear(); // they point into the records about to move
                applySortOrder(st.Records, 1, order);
            }
        }
        refresh();
        PlaySoundCue(QStringLiteral("done.wav"));
        hourglass.restore();
        setPanelText(1, QStringLiteral("Sort complete!"));
    } catch (const std::exception &e) {
        setPanelText(1, QStringLiteral("Reopen file to avoid errors."));
        hourglass.restore();
        dialogs().message(QString::fromLocal8Bit(e.what()));
    }
}

void frmMain::ListView1_MouseDown(int row, Qt::MouseButton button, const QPoint &globalPos)
{
    state().CurrentRecord = std::int16_t(row);
    if (button == Qt::RightButton)
        mnuPopup->popup(globalPos);
}

void frmMain::ListView1_EmptySpace()
{
    // After the press has been handled: the message waits four seconds, and
    // the list should not sit inside its press for that long.
    QTimer::singleShot(0, this, [] { ShowStatusMessage(QStringLiteral("Right mouse click on a name.")); });
}

void frmMain::ListView1_DblClick()
{
    ShowProfile();
}

void frmMain::ListView1_KeyCommand(int row, bool remove)
{
    // The highlighted row is the one a person working the keyboard means:
    // it becomes current, as a press on it would make it. Without one the
    // command acts on CurrentRecord, as from the menu.
    if (row >= 1)
        state().CurrentRecord = std::int16_t(row);
    if (remove)
        mnuDelete_Click();
    else
        OpenEditorForChange();
}

void frmMain::ListView1_ColumnClick(int logicalIndex)
{
    sort_list(std::int16_t(logicalIndex + 1));
}

void frmMain::copyToClipboard(CopyWhat what)
{
    const ContactRecord *r = currentContact();
    if (!r)
        return;
    QString text;
    switch (what) {
    case CopyWhat::Name:
        text = r->Name();
        break;
    case CopyWhat::Phone:
        text = r->Phone();
        break;
    case CopyWhat::Email:
        text = r->Email();
        break;
    case CopyWhat::Address:
        // Empty fields keep their separators, so the block always has its
        // three lines.
        text = r->Address() + QStringLiteral("\r\n") + r->City() + QStringLiteral(", ") + r->State() + u' '
               + r->Zip() + QStringLiteral("\r\n") + r->Country();
        break;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void frmMain::mnuSearch_Click()
{
    const QString keyword =
        dialogs().inputBox(QStringLiteral("Enter search keyword"), QStringLiteral("Search"), QString());
    if (keyword.isEmpty())
        return;
    const int count = state().RecordCount;
    for (int i = 1; i <= count; ++i) {
        const ProgramState &st = state();
        // The questions let events run; a table that shrank meanwhile ends
        // the walk instead of reading past its end.
        if (i > st.RecordCount || std::size_t(i) >= st.Records.size())
            break;
        const QString name = st.Records[std::size_t(i)].Name();
        if (!name.contains(keyword, Qt::CaseInsensitive))
            continue;
        // A contact appended since the last rebuild has no row to show yet;
        // it is still reported.
        scrollToRow(i);
        PlaySoundCue(QStringLiteral("buzzer.wav"));
        if (!dialogs().askYesNo(QStringLiteral("Found: ") + name + QStringLiteral(", continue looking for more?")))
            break;
    }
    PlaySoundCue(QStringLiteral("done.wav"));
    ShowStatusMessage(QStringLiteral("Search complete!"));
}

void frmMain::mnuDelete_Click()
{
    ProgramState &st = state();
    const ContactRecord *target = currentContact();
    if (!target) {
        // No contact chosen: nothing to ask and nothing to change.
        if (st.RecordCount < 0)
            st.RecordCount = 0;
        return;
    }
    const std::int16_t index = st.CurrentRecord;
    const std::uint64_t who = target->identity();
    if (!dialogs().askYesNo(QStringLiteral("Really delete ") + target->Name() + QStringLiteral(" ?")))
        return;
    // The question let events run: delete only the contact it named.
    target = currentContact();
    if (!target || st.CurrentRecord != index || target->identity() != who) {
        dialogs().message(QStringLiteral("Nothing was deleted: the contact list changed while the question was open."));
        return;
    }
    recordUndoStep(UndoKind::Delete, target->Name());
    st.Records.erase(st.Records.begin() + index);
    st.RecordCount = std::int16_t(st.RecordCount - 1);
    st.CurrentRecord = st.RecordCount;
    st.Records.resize(std::size_t(st.RecordCount) + 1);
    RefreshContactList();
    WriteAddressFile(st.CurrentFilePath);
}

} // namespace oskelo
