// Reading and writing a 32767-contact address book (about 7 MB), against the
// cheapest possible work on the same bytes in the same run: a memchr split
// of the bytes already in memory, and writing them with one call.

#include "bench/support/AddressBookGenerator.h"
#include "bench/support/BenchFiles.h"
#include "core/AddressFile.h"
#include "core/AddressFormat.h"
#include "core/Platform.h"
#include "core/ProgramState.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <unistd.h>

using namespace oskelo;

namespace {

// The table for this many contacts has one slot more, because contacts start at index 1 and slot 0
// holds none.
constexpr int Contacts = MaxRecordCount;

void BM_MemchrSplit(benchmark::State &st)
{
    const QByteArray &bytes = bench::fullBookBytes();
    for (auto _ : st) {
        const char *p = bytes.constData();
        const char *end = p + bytes.size();
        std::size_t fields = 0;
        // The loop steps one byte past each hit and ends when memchr finds no more. Bytes after
        // the last 0xA4 add nothing to the count, so "a", 0xA4, "b" gives 1.
        while (const void *hit = std::memchr(p, 0xA4, std::size_t(end - p))) {
            p = static_cast<const char *>(hit) + 1;
            ++fields;
        }
        // The count is used nowhere else, so without this the compiler could drop the whole scan.
        benchmark::DoNotOptimize(fields);
    }
    // The rate is taken over the full book's bytes, as in BM_ReadAddressFile, so the two can be
    // compared directly.
    st.SetBytesProcessed(std::int64_t(st.iterations()) * bytes.size());
}
BENCHMARK(BM_MemchrSplit)->Unit(benchmark::kMillisecond);

void BM_ReadAddressFile(benchmark::State &st)
{
    const QString &path = bench::fullBookPath();
    for (auto _ : st) {
        // Each pass reads into a fresh state. The reset is inside the timed loop, so dropping the
        // previous pass's table counts towards the read.
        state() = ProgramState();
        if (!ReadAddressFile(path))
            st.SkipWithError("read failed");
        benchmark::DoNotOptimize(state().RecordCount);
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * bench::fullBookBytes().size());
}
BENCHMARK(BM_ReadAddressFile)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State &st)
{
    for (auto _ : st) {
        std::vector<ContactRecord> records;
        // Room for 32768 records is reserved up front, so growing the vector does not blur the
        // parse time. The vector is new in each pass, so its allocation and release are timed.
        records.reserve(Contacts + 1);
        benchmark::DoNotOptimize(parseAddressBytes(bench::fullBookBytes(), records, MaxRecordCount));
    }
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_WriteOneCall(benchmark::State &st)
{
    const QString path = bench::tempDir().filePath(QStringLiteral("plain.adr"));
    const bool sync = st.range(0) != 0;
    for (auto _ : st) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bench::fullBookBytes()) != bench::fullBookBytes().size())
            st.SkipWithError("write failed");
        if (sync) {
            // fsync covers only what the kernel already has, so QFile's own buffer must be flushed
            // first. Without the sync, that buffer goes out when f closes at the end of the pass,
            // still inside the timing.
            f.flush();
            ::fsync(f.handle());
        }
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * bench::fullBookBytes().size());
}
BENCHMARK(BM_WriteOneCall)->Arg(0)->Arg(1)->ArgName("fsync")->Unit(benchmark::kMillisecond);

// Argument: the share of contacts, in percent, that hold a character of the
// 0x80-0x9F block (8 in a real book with names and prices in it).
void BM_WriteAddressFile(benchmark::State &st)
{
    state() = ProgramState();
    state().Records = bench::generateTable(Contacts);
    // Slot 0 is skipped, so the percentage applies to real contacts only.
    bench::addWindowsBlockCharacters(std::span(state().Records).subspan(1), int(st.range(0)));
    state().RecordCount = Contacts;
    const QString path = bench::tempDir().filePath(QStringLiteral("written.adr"));
    for (auto _ : st) {
        if (!WriteAddressFile(path))
            st.SkipWithError("write failed");
    }
    st.SetBytesProcessed(std::int64_t(st.iterations()) * bench::fullBookBytes().size());
}
BENCHMARK(BM_WriteAddressFile)->Arg(0)->Arg(8)->ArgName("windows_block_pct")->Unit(benchmark::kMillisecond);

void BM_EncodeOnly(benchmark::State &st)
{
    auto table = bench::generateContacts(Contacts);
    bench::addWindowsBlockCharacters(table, int(st.range(0)));
    // Kept outside the loop, so any capacity the encoder leaves in it can serve the next pass.
    QByteArray out;
    for (auto _ : st)
        benchmark::DoNotOptimize(encodeAddressBytes(table, out));
}
BENCHMARK(BM_EncodeOnly)->Arg(0)->Arg(8)->ArgName("windows_block_pct")->Unit(benchmark::kMillisecond);

// The heap the loaded table takes, against the file's size.
void BM_TableMemory(benchmark::State &st)
{
    const QString &path = bench::fullBookPath();
    std::size_t used = 0;
    for (auto _ : st) {
        state() = ProgramState();
        malloc_trim(0);
        // Measured only after the old table is dropped. Otherwise the difference would compare two
        // full tables and come out near zero.
        const std::size_t before = mallinfo2().uordblks;
        ReadAddressFile(path);
        used = mallinfo2().uordblks - before;
    }
    st.counters["table_MB"] = double(used) / 1e6;
    st.counters["file_MB"] = double(bench::fullBookBytes().size()) / 1e6;
    st.counters["ratio"] = double(used) / double(bench::fullBookBytes().size());
}
// The pass count is fixed at three, and the counters show the last pass, since used is overwritten
// each time.
BENCHMARK(BM_TableMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark may leave a full table in the global state; it is released here, while app still
    // exists.
    state() = ProgramState();
    return 0;
}
