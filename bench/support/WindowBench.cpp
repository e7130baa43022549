/*
 * Surrounds window benchmarks with an application, a book and a way to wait for drawing.
 * runWindowBenchmarks creates the application before the benchmarks run. A PaintCounter works once
 * installed as an event filter, and waitForPaint then polls its count.
 */
#include "bench/support/WindowBench.h"

#include "core/ProgramState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace oskelo::bench {

void useTable(const std::vector<ContactRecord> &table)
{
    ProgramState &st = state();
    st.Records = table;
    // Slot 0 is not counted, so a table of 4 gives 3; the table must hold at least that slot.
    st.RecordCount = std::int16_t(table.size() - 1);
    st.CurrentFilePath = QStringLiteral("/tmp/bench.adr");
}

bool PaintCounter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++paints;
    return false;
}

// Read the count for before ahead of the change that causes the paint, or a paint already counted
// leaves this waiting out the second.
void waitForPaint(const PaintCounter &counter, int before)
{
    QElapsedTimer t;
    t.start();
    while (counter.paints == before && t.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int runWindowBenchmarks(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform while being constructed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace oskelo::bench
