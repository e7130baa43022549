// The recovery scan and the three spreadsheet writers on a 32767-contact
// book (about 7 MB), each against a floor measured in the same run: the
// codec's plain decoding of the same bytes for the scan, and one write of
// bytes of the file's size for the writers.

#include "bench/support/AddressBookGenerator.h"
#include "bench/support/BenchFiles.h"
#include "core/Cp1252.h"
#include "core/DurableWrite.h"
#include "core/ProgramState.h"
#include "core/Recovery.h"
#include "interchange/Spreadsheet.h"
#include "mainwindow/PageOutput.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

using namespace oskelo;

namespace {

const SpreadsheetGrid &grid()
{
    static const SpreadsheetGrid g = [] {
        const std::vector<ContactRecord> contacts = bench::generateContacts(MaxRecordCount);
        return exportGrid(std::span(contacts.data(), contacts.size()));
    }();
    return g;
}

void BM_DecodeCp1252(benchmark::State &st)
{
    for (auto _ : st)
        benchmark::DoNotOptimize(decodeCp1252(bench::fullBookBytes()));
    st.SetBytesProcessed(st.iterations() * bench::fullBookBytes().size());
}
BENCHMARK(BM_DecodeCp1252)->Unit(benchmark::kMillisecond);

void BM_RecoveryText(benchmark::State &st)
{
    for (auto _ : st)
        benchmark::DoNotOptimize(recoveryText(bench::fullBookBytes()));
    st.SetBytesProcessed(st.iterations() * bench::fullBookBytes().size());
}
BENCHMARK(BM_RecoveryText)->Unit(benchmark::kMillisecond);

void BM_RecoveryScanFile(benchmark::State &st)
{
    const QString &path = bench::fullBookPath();
    for (auto _ : st)
        benchmark::DoNotOptimize(scanFileForRecovery(path));
}
BENCHMARK(BM_RecoveryScanFile)->Unit(benchmark::kMillisecond);

// What the recovery window then does with the text: one setPlainText.
void BM_RecoveryTextIntoBox(benchmark::State &st)
{
    const QString text = recoveryText(bench::fullBookBytes());
    QPlainTextEdit box;
    box.resize(500, 300);
    box.show();
    for (auto _ : st) {
        box.setPlainText(text);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RecoveryTextIntoBox)->Unit(benchmark::kMillisecond)->Iterations(3);


// A file with no marker and no line break (a picture opened by mistake):
// one paragraph of `range` megabytes.
void BM_OneLineIntoBox(benchmark::State &st)
{
    const QString text = recoveryText(QByteArray(st.range(0) << 20, 'x'));
    QPlainTextEdit box;
    box.setLineWrapMode(st.range(1) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    box.resize(500, 300);
    box.show();
    for (auto _ : st) {
        box.setPlainText(text);
        QCoreApplication::processEvents();
        box.repaint();
    }
}
BENCHMARK(BM_OneLineIntoBox)->Unit(benchmark::kMillisecond)->Args({1, 0})->Args({4, 0})->Iterations(1);

void BM_WriteBytesFloor(benchmark::State &st)
{
    const QString path = bench::tempDir().filePath(QStringLiteral("floor.bin"));
    for (auto _ : st)
        if (!replaceFileDurably(path, bench::fullBookBytes()))
            st.SkipWithError("write failed");
}
BENCHMARK(BM_WriteBytesFloor)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State &st, SpreadsheetFormat format, const char *name)
{
    const QString path = bench::tempDir().filePath(QString::fromLatin1(name));
    QString error;
    for (auto _ : st)
        if (!writeSpreadsheet(path, grid(), format, &error))
            st.SkipWithError(qPrintable(error));
    st.counters["file_MB"] = double(QFile(path).size()) / 1e6;
}
BENCHMARK_CAPTURE(BM_Export, xls, SpreadsheetFormat::Xls, "book.xls")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, xlsx, SpreadsheetFormat::Xlsx, "book.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, csv, SpreadsheetFormat::Csv, "book.csv")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
