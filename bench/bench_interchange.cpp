// Converting a 32767-contact book from the address file to vCard and back,
// as oskelo-convert does it (read the file, convert, write through a durable
// replace), against reading and writing the address file itself with the
// program's own routines. The parts of the conversion are measured alone
// too, in memory, for vCard and CSV.

#include "bench/support/AddressBookGenerator.h"
#include "bench/support/BenchFiles.h"
#include "core/AddressFile.h"
#include "core/DurableWrite.h"
#include "core/ProgramState.h"
#include "interchange/ContactCsv.h"
#include "interchange/Interchange.h"
#include "interchange/Utf8.h"
#include "interchange/VCard.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#include <benchmark/benchmark.h>

using namespace oskelo;

namespace {

constexpr int Contacts = MaxRecordCount;

const std::vector<ContactRecord> &contacts()
{
    static const std::vector<ContactRecord> table = bench::generateContacts(Contacts);
    return table;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One step of oskelo-convert: a file in one format to a file in another.
bool convertFile(const QString &in, ContactFormat from, const QString &out, ContactFormat to)
{
    const ImportResult read = readContacts(from, readAll(in));
    QByteArray bytes;
    QString error;
    return read.ok() && writeContacts(to, read.contacts, bytes, error) && replaceFileDurably(out, bytes);
}

void BM_AddressFileReadAndWrite(benchmark::State &st)
{
    for (auto _ : st) {
        if (!bench::readAndWriteFullBook())
            st.SkipWithError("address file failed");
    }
    state() = ProgramState();
}
BENCHMARK(BM_AddressFileReadAndWrite)->Unit(benchmark::kMillisecond);

void BM_ConvertToVCardAndBack(benchmark::State &st)
{
    const QString &in = bench::fullBookPath();
    const QString vcf = bench::tempDir().filePath(QStringLiteral("book.vcf"));
    const QString back = bench::tempDir().filePath(QStringLiteral("back.adr"));
    for (auto _ : st) {
        if (!convertFile(in, ContactFormat::AddressFile, vcf, ContactFormat::VCard)
            || !convertFile(vcf, ContactFormat::VCard, back, ContactFormat::AddressFile))
            st.SkipWithError("conversion failed");
    }
    if (readAll(back) != bench::fullBookBytes())
        st.SkipWithError("the book did not come back unchanged");
}
BENCHMARK(BM_ConvertToVCardAndBack)->Unit(benchmark::kMillisecond);

void BM_ConvertToCsvAndBack(benchmark::State &st)
{
    const QString &in = bench::fullBookPath();
    const QString csv = bench::tempDir().filePath(QStringLiteral("book.csv"));
    const QString back = bench::tempDir().filePath(QStringLiteral("back.adr"));
    for (auto _ : st) {
        if (!convertFile(in, ContactFormat::AddressFile, csv, ContactFormat::Csv)
            || !convertFile(csv, ContactFormat::Csv, back, ContactFormat::AddressFile))
            st.SkipWithError("conversion failed");
    }
}
BENCHMARK(BM_ConvertToCsvAndBack)->Unit(benchmark::kMillisecond);

void BM_WriteVCards(benchmark::State &st)
{
    qsizetype size = 0;
    for (auto _ : st) {
        const QByteArray bytes = writeVCards(contacts());
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    st.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_WriteVCards)->Unit(benchmark::kMillisecond);

void BM_ReadVCards(benchmark::State &st)
{
    const QByteArray bytes = writeVCards(contacts());
    for (auto _ : st)
        benchmark::DoNotOptimize(readVCards(bytes).contacts.size());
    st.SetBytesProcessed(std::int64_t(st.iterations()) * bytes.size());
}
BENCHMARK(BM_ReadVCards)->Unit(benchmark::kMillisecond);

void BM_WriteCsv(benchmark::State &st)
{
    for (auto _ : st)
        benchmark::DoNotOptimize(writeContactCsv(contacts()).size());
}
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond);

void BM_ReadCsv(benchmark::State &st)
{
    const QByteArray bytes = writeContactCsv(contacts());
    for (auto _ : st)
        benchmark::DoNotOptimize(readContactCsv(bytes).contacts.size());
    st.SetBytesProcessed(std::int64_t(st.iterations()) * bytes.size());
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);

// Every field of the book as UTF-8, as the readers meet them: half a million
// short, mostly ASCII texts.
const std::vector<QByteArray> &fieldBytes()
{
    static const std::vector<QByteArray> fields = [] {
        std::vector<QByteArray> out;
        for (const ContactRecord &r : contacts()) {
            for (Field f : AllFields)
                out.push_back(r.view(f).toUtf8());
        }
        return out;
    }();
    return fields;
}

// The decoder that every reader uses, against Qt's general codec on the same
// fields: the pair that says whether our own is worth keeping.
void BM_DecodeFields(benchmark::State &st)
{
    for (auto _ : st) {
        for (const QByteArray &f : fieldBytes())
            benchmark::DoNotOptimize(utf8Text(f).size());
    }
}
BENCHMARK(BM_DecodeFields)->Unit(benchmark::kMillisecond);

void BM_DecodeFieldsWithQt(benchmark::State &st)
{
    for (auto _ : st) {
        for (const QByteArray &f : fieldBytes())
            benchmark::DoNotOptimize(QString::fromUtf8(f).size());
    }
}
BENCHMARK(BM_DecodeFieldsWithQt)->Unit(benchmark::kMillisecond);

// The same for the vCard reader's way, a whole record's fields into one
// buffer with no allocation between them.
void BM_DecodeFieldsIntoOneBuffer(benchmark::State &st)
{
    std::vector<char16_t> buffer(1 << 16);
    for (auto _ : st) {
        for (const QByteArray &f : fieldBytes())
            benchmark::DoNotOptimize(widenUtf8(f, buffer.data()));
    }
}
BENCHMARK(BM_DecodeFieldsIntoOneBuffer)->Unit(benchmark::kMillisecond);

void BM_DecodeFieldsIntoOneBufferWithQt(benchmark::State &st)
{
    std::vector<char16_t> buffer(1 << 16);
    for (auto _ : st) {
        for (const QByteArray &f : fieldBytes()) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            benchmark::DoNotOptimize(decoder.appendToBuffer(reinterpret_cast<QChar *>(buffer.data()), f));
        }
    }
}
BENCHMARK(BM_DecodeFieldsIntoOneBufferWithQt)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
