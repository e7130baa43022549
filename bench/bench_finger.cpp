// The finger answer's line-end conversion, set_lf_to_crlf, on answers of
// 1 MB and 10 MB with bare line feeds (a line of 64 characters each), to
// show it is linear; against one plain copy of the same text, the least
// any conversion that returns a new text must cost. And the search of the
// same answers for bidirectional controls before they are shown
// (showableFingerAnswer), which finds none in them and copies nothing.

#include "comms/FingerText.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace oskelo;

namespace {

QString answer(qsizetype bytes)
{
    const QString line = QStringLiteral("user    tty1     2026-12-24 21:45 (:0)   idle 0:01  Office 12").leftJustified(63, u' ')
                         + u'\n';
    QString text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += line;
    text.truncate(bytes);
    return text;
}

void BM_set_lf_to_crlf(benchmark::State &state)
{
    const QString text = answer(state.range(0));
    for (auto _ : state) {
        QString out = set_lf_to_crlf(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_showableFingerAnswer(benchmark::State &state)
{
    const QString text = answer(state.range(0));
    for (auto _ : state) {
        QString out = showableFingerAnswer(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_plainCopy(benchmark::State &state)
{
    const QString text = answer(state.range(0));
    for (auto _ : state) {
        QString out(text.constData(), text.size()); // a deep copy
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

constexpr int64_t MB = 1000 * 1000;

} // namespace

BENCHMARK(BM_set_lf_to_crlf)->Arg(1 * MB)->Arg(10 * MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_showableFingerAnswer)->Arg(1 * MB)->Arg(10 * MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plainCopy)->Arg(1 * MB)->Arg(10 * MB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
