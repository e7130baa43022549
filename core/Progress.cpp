/*
 * Maps one step's progress onto its share of a larger report.
 */
#include "core/Progress.h"

#include <algorithm>

namespace oskelo {

ProgressReport progressPart(const ProgressReport &whole, int from, int to)
{
    if (!whole)
        return {};
    return [whole, from, to](qint64 done, qint64 total) {
        // From 200 to 600, 50 of 100 reports 400; a zero total reports `from`.
        const qint64 part = total > 0 ? std::clamp<qint64>(done, 0, total) * (to - from) / total : 0;
        return whole(from + part, 1000);
    };
}

} // namespace oskelo
