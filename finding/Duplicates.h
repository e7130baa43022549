#pragma once
// Likely duplicates in a book, and merging them into one contact. Qt Core
// only; the window and the table's change are elsewhere.
//
// Two contacts are likely the same person when they share an e-mail address
// (letter case not counting), a phone number (its digits, a leading country
// code or trunk prefix not counting: "+49 30 1234567" is "030 1234567"), or
// a name (case, accents and blanks not counting, and "Smith, John" is "John
// Smith"). Contacts linked that way, directly or through others, form one
// group. The groups are found by sorting the keys, so a full book takes a
// sort of some 100,000 short texts, never a comparison of all pairs.

#include "core/ContactRecord.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace oskelo {

// Why contacts were put in one group; a group may have several reasons.
enum DuplicateReason : unsigned {
    SameEmail = 1,
    SamePhone = 2,
    SameName = 4,
};

struct DuplicateGroup
{
    std::vector<int> records; // 1-based indices into the table, ascending; at least two
    unsigned reasons = 0;     // DuplicateReason bits
    friend bool operator==(const DuplicateGroup &, const DuplicateGroup &) = default;
};

// The groups of `contacts` (Records(1) onwards), in the order of their first
// contact.
std::vector<DuplicateGroup> findDuplicateGroups(std::span<const ContactRecord> contacts);

// "same e-mail, same name" for a group's reasons, in that order.
QString reasonText(unsigned reasons);

// The contacts of a group as one: a copy of the first (the same entry, its
// identity kept) in which every empty field takes the first non-empty value
// that a later contact has. Every other value that differs from the one
// kept is added to Remarks as a line of its own labelled with the field
// ("Phone: 555-0199", "Remarks: " and the other Remarks), once, and not when
// Remarks already holds that line, so no text of any contact is lost. The
// field of the last change, LastModified, is `stamp`: a merge is a change.
ContactRecord mergeContacts(std::span<const ContactRecord> group, const QString &stamp);

} // namespace oskelo
