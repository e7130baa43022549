// The main window's costs with a full book (32767 contacts, the most the
// count holds): the sort against std::stable_sort of the same keys and the
// plain selection sort it stands for, the list rebuild and its first paint
// at 100 and 32767 contacts, a paint with a huge name among them, the
// start-up to a shown, painted window, and the shut-down when nothing
// changed.
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise; for the start-up as a
// person sees it run it under an X server: xvfb-run -a env QT_QPA_PLATFORM=xcb
// bench/bench_mainwindow --benchmark_filter=Startup

#include "bench/support/AddressBookGenerator.h"
#include "bench/support/WindowBench.h"

#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/Sorting.h"
#include "core/Startup.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

using namespace oskelo;

namespace {

using bench::PaintCounter;
using bench::useTable;
using bench::waitForPaint;

constexpr int FullBook = 32767;

// The generated book in a shuffled order, the same for every run.
const std::vector<ContactRecord> &shuffledTable(int count)
{
    static std::map<int, std::vector<ContactRecord>> tables;
    auto &t = tables[count];
    if (t.empty()) {
        t = bench::generateTable(count);
        std::mt19937 rng(42);
        std::shuffle(t.begin() + 1, t.end(), rng);
    }
    return t;
}

std::vector<QStringView> nameKeys(const std::vector<ContactRecord> &table)
{
    std::vector<QStringView> keys;
    keys.reserve(table.size() - 1);
    for (std::size_t i = 1; i < table.size(); ++i)
        keys.push_back(table[i].view(Field::Name));
    return keys;
}

// ---- sorting

void BM_SortOrder_Fast(benchmark::State &s)
{
    const auto keys = nameKeys(shuffledTable(int(s.range(0))));
    for (auto _ : s)
        benchmark::DoNotOptimize(selectionSortOrder(keys));
    s.SetItemsProcessed(s.iterations() * std::int64_t(keys.size()));
}
BENCHMARK(BM_SortOrder_Fast)->Arg(FullBook)->Unit(benchmark::kMillisecond);

void BM_SortOrder_StableSort(benchmark::State &s)
{
    const auto keys = nameKeys(shuffledTable(int(s.range(0))));
    for (auto _ : s) {
        std::vector<QStringView> copy = keys;
        std::stable_sort(copy.begin(), copy.end(), ordinalLess);
        benchmark::DoNotOptimize(copy.data());
    }
    s.SetItemsProcessed(s.iterations() * std::int64_t(keys.size()));
}
BENCHMARK(BM_SortOrder_StableSort)->Arg(FullBook)->Unit(benchmark::kMillisecond);

// The walk itself, to show what the fast order saves; it must agree.
void BM_SortOrder_SelectionSortWalk(benchmark::State &s)
{
    const auto keys = nameKeys(shuffledTable(int(s.range(0))));
    std::vector<std::uint32_t> walked;
    for (auto _ : s)
        walked = selectionSortOrderByWalking(keys);
    if (walked != selectionSortOrder(keys))
        s.SkipWithError("the fast order differs from the selection sort's");
}
BENCHMARK(BM_SortOrder_SelectionSortWalk)->Arg(FullBook)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole command: status text, the order, moving the records, the
// rebuild, the sound.
void BM_SortList_Window(benchmark::State &s)
{
    const auto &table = shuffledTable(int(s.range(0)));
    frmMain window;
    for (auto _ : s) {
        s.PauseTiming();
        useTable(table);
        s.ResumeTiming();
        window.sort_list(1);
    }
    const auto expected = selectionSortOrder(nameKeys(table));
    for (std::size_t p = 0; p < expected.size(); ++p) {
        if (state().Records[p + 1].identity() != table[expected[p] + 1].identity()) {
            s.SkipWithError("sort_list(1) left another order than the selection sort");
            break;
        }
    }
}
BENCHMARK(BM_SortList_Window)->Arg(FullBook)->Unit(benchmark::kMillisecond);

// ---- the list

void BM_RefreshContactList(benchmark::State &s)
{
    useTable(shuffledTable(int(s.range(0))));
    frmMain window;
    window.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    for (auto _ : s)
        RefreshContactList();
    s.counters["rows"] = double(state().RecordCount);
}
BENCHMARK(BM_RefreshContactList)->Arg(100)->Arg(FullBook)->Unit(benchmark::kMicrosecond);

// A rebuild after the count changed, as after a delete or an add.
void BM_RefreshContactList_CountChanged(benchmark::State &s)
{
    useTable(shuffledTable(int(s.range(0))));
    const std::int16_t full = state().RecordCount;
    frmMain window;
    window.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    for (auto _ : s) {
        state().RecordCount = state().RecordCount == full ? std::int16_t(full - 1) : full;
        RefreshContactList();
    }
}
BENCHMARK(BM_RefreshContactList_CountChanged)->Arg(100)->Arg(FullBook)->Unit(benchmark::kMicrosecond);

// A rebuild from an empty list to the whole book, as after Open.
void BM_RefreshContactList_FromEmpty(benchmark::State &s)
{
    useTable(shuffledTable(int(s.range(0))));
    const std::int16_t full = state().RecordCount;
    frmMain window;
    window.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    for (auto _ : s) {
        s.PauseTiming();
        state().RecordCount = 0;
        RefreshContactList();
        state().RecordCount = full;
        s.ResumeTiming();
        RefreshContactList();
    }
}
BENCHMARK(BM_RefreshContactList_FromEmpty)->Arg(100)->Arg(FullBook)->Unit(benchmark::kMicrosecond);

// The rebuild and the paint that follows it on a shown window.
void BM_RefreshAndFirstPaint(benchmark::State &s)
{
    useTable(shuffledTable(int(s.range(0))));
    frmMain window;
    window.show();
    auto *list = window.findChild<QTableView *>(QStringLiteral("ListView1"));
    PaintCounter counter;
    list->viewport()->installEventFilter(&counter);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    for (auto _ : s) {
        const int before = counter.paints;
        RefreshContactList();
        waitForPaint(counter, before);
    }
    list->viewport()->removeEventFilter(&counter);
}
BENCHMARK(BM_RefreshAndFirstPaint)->Arg(100)->Arg(FullBook)->Unit(benchmark::kMicrosecond);

// A paint of the list whose first contact has a name of range(0)
// characters, among 100 ordinary ones: the cell is handed only what it can
// show, so the paint costs what it does for ordinary names.
void BM_PaintWithAHugeName(benchmark::State &s)
{
    std::vector<ContactRecord> table = shuffledTable(100);
    table[1].setName(QStringLiteral("Ann Example ").repeated(s.range(0) / 12));
    useTable(table);
    frmMain window;
    window.show();
    auto *list = window.findChild<QTableView *>(QStringLiteral("ListView1"));
    RefreshContactList();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    for (auto _ : s)
        list->viewport()->repaint();
}
BENCHMARK(BM_PaintWithAHugeName)->Arg(12)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// ---- start-up

// From the window's construction to a shown window whose list has painted
// the start-up file's contacts: the window's load step, the settings, the
// read of the start-up file, the rebuild, the first paint.
void BM_StartupToPaintedList(benchmark::State &s)
{
    QTemporaryDir dir;
    const QDir program(dir.path());
    QFile notes(program.filePath(QStringLiteral("notes.txt")));
    notes.open(QIODevice::WriteOnly);
    notes.write("\r\n");
    notes.close();
    program.mkdir(QStringLiteral("Information"));
    QFile book(program.filePath(QStringLiteral("book.adr")));
    book.open(QIODevice::WriteOnly);
    book.write(bench::generateAddressFile(int(s.range(0))));
    book.close();
    const QString ini = program.filePath(QStringLiteral("oskelo.ini"));
    QFile settings(ini);
    settings.open(QIODevice::WriteOnly);
    settings.write("[User]\r\nLoad file=1\r\nStartup file=" + QFile::encodeName(book.fileName()) + "\r\n");
    settings.close();
    testing::setProgramDirectory(dir.path());

    double shownMs = 0;
    for (auto _ : s) {
        QElapsedTimer t;
        t.start();
        auto window = std::make_unique<frmMain>();
        auto *list = window->findChild<QTableView *>(QStringLiteral("ListView1"));
        PaintCounter counter;
        list->viewport()->installEventFilter(&counter);
        RunStartup({dir.path(), {ini}}, *window, nullptr);
        shownMs += double(t.nsecsElapsed()) / 1e6;
        // The start-up ends with the rebuild; the paint after it is the
        // first that shows the contacts.
        waitForPaint(counter, counter.paints);
        if (list->model()->rowCount() != s.range(0))
            s.SkipWithError("the start-up file was not listed");
        s.PauseTiming();
        list->viewport()->removeEventFilter(&counter);
        window->close();
        window.reset();
        QCoreApplication::processEvents();
        s.ResumeTiming();
    }
    s.counters["startup_returned_ms"] = benchmark::Counter(shownMs / double(s.iterations()));
    testing::setProgramDirectory({});
}
BENCHMARK(BM_StartupToPaintedList)->Arg(100)->Arg(FullBook)->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- shut-down

// The shut-down steps of a window whose notes, geometry and columns are as
// they were read: what every quit without a change costs before the
// process ends.
void BM_ShutDownNothingChanged(benchmark::State &s)
{
    QTemporaryDir dir;
    const QDir program(dir.path());
    QFile notes(program.filePath(QStringLiteral("notes.txt")));
    notes.open(QIODevice::WriteOnly);
    notes.write(QByteArray("Call Ann about the spring meeting.\r\n").repeated(30));
    notes.close();
    program.mkdir(QStringLiteral("Information"));
    testing::setProgramDirectory(dir.path());
    state().SettingsPath = program.filePath(QStringLiteral("oskelo.ini"));
    state().CurrentFilePath = program.filePath(QStringLiteral("book.adr"));

    frmMain window;
    MainWindowLoadStep(window);
    window.show();
    QCoreApplication::processEvents();
    RunShutdown(window); // the settings now hold this geometry
    for (auto _ : s)
        RunShutdown(window);
    testing::setProgramDirectory({});
}
BENCHMARK(BM_ShutDownNothingChanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWindowBenchmarks(argc, argv);
}
