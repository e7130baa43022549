#include "core/Sorting.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>

namespace oskelo {

std::optional<Field> sortKeyField(int index)
{
    switch (index) {
    case 1:
        return Field::Name;
    case 2:
        return Field::Phone;
    case 3:
        return Field::Email;
    case 4:
        return Field::LastModified;
    default:
        return std::nullopt;
    }
}

std::vector<std::uint32_t> selectionSortOrder(std::span<const QStringView> keys)
{
    const std::size_t n = keys.size();
    std::vector<std::uint32_t> at(n); // at[p]: the entry now at position p
    std::iota(at.begin(), at.end(), 0u);
    if (n < 2)
        return at;

    // Rank the keys once, equal keys sharing a rank, so that the walk below
    // compares small integers instead of texts.
    std::vector<std::uint32_t> byKey(at);
    std::sort(byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) { return ordinalLess(keys[a], keys[b]); });
    std::vector<std::uint32_t> rank(n);
    std::uint32_t r = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && ordinalLess(keys[byKey[k - 1]], keys[byKey[k]]))
            ++r;
        rank[byKey[k]] = r;
    }

    // Replay the walk. Pass i picks the leftmost smallest key among positions
    // i..n-1. A leaf holds (rank, position) packed so that the smaller value
    // is the smaller rank and, among equal ranks, the leftmost position; a
    // position already passed holds the largest value. The root is then the
    // pick of the pass, and a swap changes two leaves.
    constexpr std::uint64_t Done = std::numeric_limits<std::uint64_t>::max();
    const std::size_t leaves = std::bit_ceil(n);
    std::vector<std::uint64_t> tree(2 * leaves, Done);
    const auto leafValue = [&](std::size_t p) { return (std::uint64_t(rank[at[p]]) << 32) | p; };
    for (std::size_t p = 0; p < n; ++p)
        tree[leaves + p] = leafValue(p);
    for (std::size_t node = leaves - 1; node >= 1; --node)
        tree[node] = std::min(tree[2 * node], tree[2 * node + 1]);
    const auto setLeaf = [&](std::size_t p, std::uint64_t value) {
        std::size_t node = leaves + p;
        tree[node] = value;
        for (node /= 2; node >= 1; node /= 2) {
            const std::uint64_t m = std::min(tree[2 * node], tree[2 * node + 1]);
            if (tree[node] == m)
                break; // nothing above changes either
            tree[node] = m;
        }
    };

    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::size_t a = std::size_t(tree[1] & 0xFFFFFFFFu);
        std::swap(at[a], at[i]);
        setLeaf(i, Done);
        if (a != i)
            setLeaf(a, leafValue(a));
    }
    return at;
}

std::vector<std::uint32_t> selectionSortOrderByWalking(std::span<const QStringView> keys)
{
    const std::size_t n = keys.size();
    std::vector<std::uint32_t> at(n);
    std::iota(at.begin(), at.end(), 0u);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        std::size_t a = i;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (ordinalLess(keys[at[j]], keys[at[a]]))
                a = j;
        }
        std::swap(at[a], at[i]);
    }
    return at;
}

void applySortOrder(std::vector<ContactRecord> &table, std::size_t first, std::span<const std::uint32_t> order)
{
    std::vector<ContactRecord> moved;
    moved.reserve(order.size());
    for (std::uint32_t from : order)
        moved.push_back(std::move(table[first + from]));
    std::move(moved.begin(), moved.end(), table.begin() + std::ptrdiff_t(first));
}

} // namespace oskelo
