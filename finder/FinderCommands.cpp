/*
 * Two operations on the shared program state: one moves the current contact, the other folds
 * several contacts into one. Both check their indices against the table before touching it. A
 * merge checks its whole group first, so a refusal leaves the table, the undo steps and the
 * address file alone.
 */
#include "finder/FinderCommands.h"

#include "core/AddressFile.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"
#include "core/UndoSteps.h"
#include "finding/Duplicates.h"

#include <algorithm>
#include <vector>

namespace oskelo {

void ChooseContact(int record)
{
    ProgramState &st = state();
    if (record < 1 || record > st.RecordCount || std::size_t(record) >= st.Records.size())
        return;
    st.CurrentRecord = std::int16_t(record);
    contactListView().selectRow(record);
}

bool MergeContacts(std::span<const ContactRef> group)
{
    ProgramState &st = state();
    std::vector<ContactRef> refs(group.begin(), group.end());
    // Sorting puts the contact to keep first and brings repeated references side by side, where
    // the loop below can refuse them.
    std::sort(refs.begin(), refs.end(), [](const ContactRef &a, const ContactRef &b) { return a.record < b.record; });
    if (refs.size() < 2)
        return false;
    std::vector<ContactRecord> contacts;
    contacts.reserve(refs.size());
    for (std::size_t k = 0; k < refs.size(); ++k) {
        const ContactRef &r = refs[k];
        if (r.record < 1 || r.record > st.RecordCount || std::size_t(r.record) >= st.Records.size()
            || st.Records[std::size_t(r.record)].identity() != r.identity || (k > 0 && refs[k - 1].record == r.record))
            return false;
        contacts.push_back(st.Records[std::size_t(r.record)]);
    }

    const int kept = refs.front().record;
    recordUndoStep(UndoKind::Merge, contacts.front().Name());
    st.Records[std::size_t(kept)] = mergeContacts(contacts, currentStamp());
    // From the last, so the indices of the ones still to go stay as they were.
    for (auto r = refs.rbegin(); r != refs.rend() - 1; ++r)
        st.Records.erase(st.Records.begin() + r->record);
    // Merging contacts 2, 5 and 9 out of 10 erases slots 9 and 5, so the count becomes 8 and the
    // table keeps 9 slots, slot 0 being uncounted.
    st.RecordCount = std::int16_t(st.RecordCount - std::int16_t(refs.size() - 1));
    st.Records.resize(std::size_t(st.RecordCount) + 1);
    // Every contact removed stood after the kept one, which keeps its place.
    st.CurrentRecord = std::int16_t(kept);
    RefreshContactList();
    WriteAddressFile(st.CurrentFilePath);
    return true;
}

} // namespace oskelo
