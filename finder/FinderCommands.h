#pragma once
// The find and duplicate commands of the Tools menu, and the two steps of
// theirs that change what the main window shows. Each acts on the program
// state at the moment it runs.

#include <cstdint>
#include <span>

namespace oskelo {

// Tools > "Find...": shows the find window beside the main window, created
// on first use, with the focus in its text box and the text selected, so
// that typing starts a new search.
void ShowFindWindow();

// Tools > "Find duplicates...": shows the duplicates window with the groups
// of the table as it is now, created on first use.
void ShowDuplicatesWindow();

// Makes Records(record) the current contact and selects its row in the
// contact list, scrolled into view, as a press on the row does. Nothing
// happens for an index outside the table.
void ChooseContact(int record);

// A contact of the table as a window saw it: where it was and which entry
// it was, so that a command can tell whether the table changed since.
struct ContactRef
{
    int record = 0; // 1-based
    std::uint64_t identity = 0;
};

// Merges the contacts of `group` into the first of them in table order
// (mergeContacts in finding/Duplicates.h), removes the others, makes the
// merged contact the current one, rebuilds the list and writes the address
// file once, as one step that Edit > "Undo" takes back ("Undo merge of Ann
// Smith"). Returns false, changing nothing, when the group has
// fewer than two contacts or a contact is no longer where `group` saw it.
// A failed write is reported as every change's is; the table keeps the
// merge.
bool MergeContacts(std::span<const ContactRef> group);

} // namespace oskelo
