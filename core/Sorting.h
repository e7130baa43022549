#pragma once
// The order of the contact list's sort. The list has always been sorted by a
// selection sort: for each position from the first, the first smallest key
// of the rest is swapped into place, even when it already is there. That
// walk is not stable (B1, B2, C with keys x, x, w become C, B2, B1), and
// people's books have been sorted that way for years, so the exact order it
// gives, ties included, is what the list must show. The walk itself takes
// n(n - 1)/2 comparisons, seconds for a full book; the functions here give
// the same order in O(n log n).

#include "core/ContactRecord.h"

#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace oskelo {

// The key comparison of the sort: ordinal and case-sensitive, UTF-16 code
// unit by code unit; a text that is a prefix of the other is the smaller, the
// empty text the smallest ("Zoe" < "adam", "10" < "9").
//
// Code units, not the Windows-1252 bytes the file holds. The two orders agree
// for every byte but 0x80-0x9F: those decode to characters above U+00FF (the
// euro sign U+20AC from 0x80, U+0152 from 0x8C, U+0178 from 0x9F), which sort
// here after every Latin-1 letter, whereas by byte they would come before
// U+00A0..U+00FF. The program kept its texts as UTF-16 on the desktop it was
// written for and compared them there, so the code-unit order is the one its
// users have always seen in their lists.
inline bool ordinalLess(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseSensitive) < 0;
}

// The field sort_list's Index sorts by: 1 Name, 2 Phone, 3 Email,
// 4 LastModified; nothing for any other Index.
std::optional<Field> sortKeyField(int index);

// The order the selection sort leaves `keys` in: entry p of the result is the
// index into `keys` of the entry that ends at position p. O(n log n) time,
// O(n) memory. Throws std::bad_alloc when memory runs out.
std::vector<std::uint32_t> selectionSortOrder(std::span<const QStringView> keys);

// The same order by the plain quadratic walk, step for step as the list did
// it; the definition the fast one is checked against. Not for real books.
std::vector<std::uint32_t> selectionSortOrderByWalking(std::span<const QStringView> keys);

// Puts the entries `first`..`first + order.size() - 1` of `table` into
// `order` (0-based within that range, as selectionSortOrder gives it).
// Entries outside the range stay where they are. Each entry keeps its
// identity. `order` must be a permutation of 0..order.size() - 1.
void applySortOrder(std::vector<ContactRecord> &table, std::size_t first, std::span<const std::uint32_t> order);

} // namespace oskelo
