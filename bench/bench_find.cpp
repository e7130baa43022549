// Finding in a full book (32767 contacts, the most the count holds): one
// keystroke in the find window, from the key to the painted result list, for
// the kinds of keystroke there are (the first letter, one more letter, a
// letter taken back so that the whole book is scanned again, a digit of a
// phone number, a text no contact holds); the index the window makes when it
// opens and after each change of the book; and the duplicate groups of the
// whole book.
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise; under an X server:
// xvfb-run -a env QT_QPA_PLATFORM=xcb bench/bench_find

#include "bench/support/AddressBookGenerator.h"
#include "bench/support/WindowBench.h"

#include "core/ProgramState.h"
#include "finder/FinderCommands.h"
#include "finder/frmFind.h"
#include "finding/Duplicates.h"
#include "finding/FieldSearch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>

#include <benchmark/benchmark.h>

using namespace oskelo;

namespace {

using bench::PaintCounter;
using bench::waitForPaint;

constexpr int FullBook = 32767;

void useTable(int count)
{
    bench::useTable(bench::generateTable(count));
}

void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// One keystroke: the text before it, and the key (a character, or
// Backspace when empty).
struct Keystroke
{
    const char *before;
    const char16_t *key;
};

const Keystroke keystrokes[] = {
    {"", u"m"},          // 0: the first letter: a hit in nearly every contact
    {"mü", u"l"},        // 1: one more letter: only the hits so far are scanned
    {"smith", nullptr},  // 2: Backspace: the whole book again, thousands of hits
    {"(61", u"3"},       // 3: a phone number's digit
    {"xylophon", u"e"},  // 4: nothing holds it
    {"xylophone", nullptr}, // 5: Backspace to a text nothing holds: a whole scan without a hit
};

void BM_FindKeystroke(benchmark::State &s)
{
    useTable(FullBook);
    const Keystroke &k = keystrokes[s.range(0)];
    ShowFindWindow();
    frmFind *window = frmFind::openWindow();
    auto *box = window->findChild<QLineEdit *>(QStringLiteral("Text1"));
    auto *list = window->findChild<QTreeView *>(QStringLiteral("List1"));
    PaintCounter counter;
    list->viewport()->installEventFilter(&counter);
    settle();
    const QString before = QString::fromUtf8(k.before);
    const int key = k.key ? Qt::Key_unknown : Qt::Key_Backspace;
    const QString text = k.key ? QString::fromUtf16(k.key) : QString();
    for (auto _ : s) {
        s.PauseTiming();
        box->setText(before);
        box->end(false);
        settle();
        s.ResumeTiming();
        const int painted = counter.paints;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(box, &release);
        waitForPaint(counter, painted);
    }
    s.counters["hits"] = double(list->model()->rowCount());
    list->viewport()->removeEventFilter(&counter);
    window->close();
    settle();
}
BENCHMARK(BM_FindKeystroke)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The search alone, without the window: a whole scan of the book for a
// text with thousands of hits, and for one that nothing holds.
void BM_FindWholeScan(benchmark::State &s)
{
    useTable(FullBook);
    FieldSearchIndex index;
    index.build(state().contacts());
    const QString query = s.range(0) ? QStringLiteral("xylophone") : QStringLiteral("smit");
    std::size_t hits = 0;
    for (auto _ : s) {
        index.forgetLastQuery();
        hits = index.find(query).size();
    }
    s.counters["hits"] = double(hits);
}
BENCHMARK(BM_FindWholeScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The index of the whole book, made when the window opens and after every
// change of the book (in the idle time after it, not at a keystroke).
void BM_FindIndexBuild(benchmark::State &s)
{
    useTable(FullBook);
    FieldSearchIndex index;
    for (auto _ : s)
        index.build(state().contacts());
}
BENCHMARK(BM_FindIndexBuild)->Unit(benchmark::kMillisecond);

void BM_FindDuplicates(benchmark::State &s)
{
    useTable(int(s.range(0)));
    std::size_t groups = 0;
    for (auto _ : s)
        groups = findDuplicateGroups(state().contacts()).size();
    s.counters["groups"] = double(groups);
}
BENCHMARK(BM_FindDuplicates)->Arg(FullBook)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWindowBenchmarks(argc, argv);
}
