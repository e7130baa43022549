// The profile's costs: composing its texts, building and reading a profile
// file, and filling the profile view, for an ordinary contact and for one
// with a 16 MB field. The view is measured against a plain word-wrapped
// QLabel handed the whole text, which is what the cut avoids.

#include "bench/support/AddressBookGenerator.h"
#include "bench/support/BenchFiles.h"
#include "core/TextLines.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileTexts.h"
#include "profile/ProfileView.h"

#include <QApplication>
#include <QLabel>

#include <benchmark/benchmark.h>

using namespace oskelo;

namespace {

ContactRecord ordinary()
{
    static const ContactRecord r = bench::generateContacts(1).front();
    return r;
}

ContactRecord huge(qsizetype size)
{
    ContactRecord r = ordinary();
    QString remarks;
    remarks.reserve(size);
    while (remarks.size() < size)
        remarks += QStringLiteral("A remark that goes on and on, line after line.\r\n");
    remarks.truncate(size);
    r.setRemarks(remarks);
    return r;
}

void BM_OtherInfoText(benchmark::State &st)
{
    const ContactRecord r = st.range(0) ? huge(16 << 20) : ordinary();
    for (auto _ : st) {
        benchmark::DoNotOptimize(OtherInfoText(r));
        benchmark::DoNotOptimize(AddressBlock(r));
    }
}
BENCHMARK(BM_OtherInfoText)->Arg(0)->Arg(1)->ArgName("16MB")->Unit(benchmark::kMicrosecond);

void BM_ProfileFileBytes(benchmark::State &st)
{
    const ContactRecord r = ordinary();
    for (auto _ : st)
        benchmark::DoNotOptimize(profileFileBytes(r));
}
BENCHMARK(BM_ProfileFileBytes)->Unit(benchmark::kNanosecond);

void BM_ReadProfileFile(benchmark::State &st)
{
    const QString path = bench::writeFile(QStringLiteral("bench.pro"), *profileFileBytes(ordinary()));
    for (auto _ : st)
        benchmark::DoNotOptimize(readProfileFile(path));
}
BENCHMARK(BM_ReadProfileFile)->Unit(benchmark::kMicrosecond);

// An address file of 32767 contacts (7 MB) opened in the viewer: only the
// first contact is read.
void BM_ReadFirstOfAddressFile(benchmark::State &st)
{
    const QString &path = bench::fullBookPath();
    for (auto _ : st)
        benchmark::DoNotOptimize(readProfileFile(path));
}
BENCHMARK(BM_ReadFirstOfAddressFile)->Unit(benchmark::kMicrosecond);

void BM_ReadHugeProfileFile(benchmark::State &st)
{
    const QString path = bench::writeFile(QStringLiteral("huge.pro"), *profileFileBytes(huge(16 << 20)));
    for (auto _ : st)
        benchmark::DoNotOptimize(readProfileFile(path));
}
BENCHMARK(BM_ReadHugeProfileFile)->Unit(benchmark::kMillisecond);

// Filling the view as both windows do, and painting it once.
void BM_FillProfileView(benchmark::State &st)
{
    const ContactRecord r = st.range(0) ? huge(16 << 20) : ordinary();
    ProfileView view;
    for (auto _ : st) {
        view.setContactTexts(r);
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_FillProfileView)->Arg(0)->Arg(1)->ArgName("16MB")->Unit(benchmark::kMillisecond);

// What the cut saves: a word-wrapped label of the same size handed the whole
// remarks, at sizes far below 16 MB.
void BM_WholeTextInAWrappedLabel(benchmark::State &st)
{
    const QString text = crlfToLf(OtherInfoText(huge(st.range(0))));
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.resize(366, 92);
    for (auto _ : st) {
        label.setText(QString());
        label.setText(text);
        benchmark::DoNotOptimize(label.grab());
    }
}
BENCHMARK(BM_WholeTextInAWrappedLabel)->Arg(64 << 10)->Arg(1 << 20)->ArgName("bytes")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
