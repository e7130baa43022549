#pragma once
// Long work (reading a large import, writing its pictures) tells whoever
// waits for it how far it has come, and learns from the answer whether to
// go on. No thread, timer or window here: the work calls, the caller
// decides what to show and when to stop.

#include <QString>

#include <functional>

namespace oskelo {

// Called now and then on the thread that does the work: `done` of `total`,
// in the work's own unit (bytes read, contacts checked). Returning false
// asks the work to stop: it gives up at its next report, changing nothing
// it was given, and what it returns is incomplete (a reader's result holds
// the error stoppedOnRequest()), for the caller who asked to drop. An empty
// report is never called: the work runs to its end.
using ProgressReport = std::function<bool(qint64 done, qint64 total)>;

// Tells `report` (when there is one) how far the work is; whether to go on.
inline bool goOn(const ProgressReport &report, qint64 done, qint64 total)
{
    return !report || report(done, total);
}

// The error of a reader that stopped because its report said so.
inline QString stoppedOnRequest() { return QStringLiteral("stopped on request"); }

// Work made of steps reports through one report over the whole: step
// reports whose `done` of `total` go from `from` to `to` thousandths of
// `whole` (0 <= from <= to <= 1000). Empty when `whole` is.
ProgressReport progressPart(const ProgressReport &whole, int from, int to);

} // namespace oskelo
