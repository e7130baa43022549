#pragma once
// What the benchmarks of windows share: the book they show, the paints they
// wait for, and a program that runs them with a display of its own.

#include "core/ContactRecord.h"

#include <QObject>

#include <vector>

class QEvent;

namespace oskelo::bench {

// Makes `table` (slot 0 empty) the program's book, as if read from a file.
void useTable(const std::vector<ContactRecord> &table);

// Counts the paints of a widget.
class PaintCounter final : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override;
};

// Lets events run until `counter` has seen a paint (or a second has gone).
void waitForPaint(const PaintCounter &counter, int before);

// The whole of a benchmark program's main() whose benchmarks open windows:
// offscreen unless a platform is named, so that no display is needed.
int runWindowBenchmarks(int argc, char **argv);

} // namespace oskelo::bench
