// Verify scans zipcodes.txt from the top on every click. Measured on the
// shipped table (42,000 lines and more) for a zip code near its end, against
// reading the same file line by line without parsing, in the same run:
//
//   BM_ReadLines         QFile::readLine into one buffer, nothing else
//   BM_ReadLinesAlloc    QFile::readLine giving a QByteArray per line
//   BM_FindZip           the lookup: open, read every field, close
//   BM_VerifyButton      a click on the editor's Verify button, boxes filled
//   BM_Ratio             lookup / plain read, both timed alternately here
//
// The table is taken from OSKELO_ZIPCODES when set, else from data/ in the
// source tree, else from the program folder; without any, a table of 42,000
// lines in the same format is made.

#include "core/AddressLookup.h"
#include "core/Platform.h"
#include "editor/RecordEditor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace oskelo;

namespace {

struct Table
{
    QString path;
    QString zip;     // ten lines before the end
    int linesToZip;  // the lines read up to and including that entry
    bool shipped;
};

QString generatedTable(QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("zipcodes.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the benchmark table");
    static const char *const states[] = {"NY", "PR", "MA", "CA", "TX", "AK", "WA", "FL"};
    for (int i = 0; i < 42000; ++i) {
        const QByteArray line = QStringLiteral("\"%1\",%2,%3,\"Town %4, %5\"\r\n")
                                    .arg(i + 501, 5, 10, QLatin1Char('0'))
                                    .arg(18.0 + (i % 5000) / 100.0, 0, 'f', 4)
                                    .arg(-66.0 - (i % 7000) / 100.0, 0, 'f', 4)
                                    .arg(i)
                                    .arg(QLatin1String(states[i % 8]))
                                    .toLatin1();
        f.write(line);
    }
    return path;
}

const Table &table()
{
    static QTemporaryDir dir;
    static const Table t = [] {
        Table out;
        QStringList candidates;
        if (qEnvironmentVariableIsSet("OSKELO_ZIPCODES"))
            candidates << qEnvironmentVariable("OSKELO_ZIPCODES");
        candidates << QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../data/zipcodes.txt"))
                   << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/zipcodes.txt"));
        for (const QString &c : candidates) {
            if (QFileInfo(c).isFile()) {
                out.path = QFileInfo(c).canonicalFilePath();
                out.shipped = true;
                break;
            }
        }
        if (out.path.isEmpty()) {
            out.path = generatedTable(dir);
            out.shipped = false;
        }
        QFile f(out.path);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(out.path));
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        const int target = int(lines.size()) - 10;
        out.zip = QString::fromLatin1(lines.at(target).split(',').at(0)).remove(u'"');
        out.linesToZip = target + 1;
        return out;
    }();
    return t;
}

void BM_ReadLines(benchmark::State &st)
{
    const Table &t = table();
    char buffer[4096];
    for (auto _ : st) {
        QFile f(t.path);
        if (!f.open(QIODevice::ReadOnly))
            st.SkipWithError("cannot open the table");
        int lines = 0;
        while (lines < t.linesToZip && f.readLine(buffer, sizeof buffer) > 0)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    st.counters["lines"] = t.linesToZip;
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

void BM_ReadLinesAlloc(benchmark::State &st)
{
    const Table &t = table();
    for (auto _ : st) {
        QFile f(t.path);
        if (!f.open(QIODevice::ReadOnly))
            st.SkipWithError("cannot open the table");
        int lines = 0;
        while (lines < t.linesToZip) {
            const QByteArray line = f.readLine();
            if (line.isEmpty())
                break;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ReadLinesAlloc)->Unit(benchmark::kMillisecond);

void BM_FindZip(benchmark::State &st)
{
    const Table &t = table();
    for (auto _ : st) {
        const ZipLookupResult found = findZip(t.path, t.zip);
        if (!found.place)
            st.SkipWithError("the zip code was not found");
        benchmark::DoNotOptimize(found);
    }
    st.SetLabel(t.shipped ? "shipped table" : "generated table");
}
BENCHMARK(BM_FindZip)->Unit(benchmark::kMillisecond);

void BM_VerifyButton(benchmark::State &st)
{
    const Table &t = table();
    testing::setProgramDirectory(QFileInfo(t.path).absolutePath());
    OpenEditorForAdd();
    QWidget *editor = recordEditorWindow();
    auto *zip = editor->findChild<QLineEdit *>(QStringLiteral("Text13"));
    auto *city = editor->findChild<QLineEdit *>(QStringLiteral("Text11"));
    auto *verify = editor->findChild<QPushButton *>(QStringLiteral("Command6"));
    zip->setText(t.zip);
    for (auto _ : st) {
        city->clear();
        verify->click();
        if (city->text().isEmpty())
            st.SkipWithError("Verify filled no city");
    }
    editor->close();
    testing::setProgramDirectory({});
}
BENCHMARK(BM_VerifyButton)->Unit(benchmark::kMillisecond);

// Both timed in the same loop, alternately, so that the ratio is not moved by
// what the machine does between two benchmarks.
void BM_Ratio(benchmark::State &st)
{
    const Table &t = table();
    using Clock = std::chrono::steady_clock;
    std::vector<double> plain, lookup;
    char buffer[4096];
    for (auto _ : st) {
        const auto t0 = Clock::now();
        {
            QFile f(t.path);
            f.open(QIODevice::ReadOnly);
            int lines = 0;
            while (lines < t.linesToZip && f.readLine(buffer, sizeof buffer) > 0)
                ++lines;
            benchmark::DoNotOptimize(lines);
        }
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(findZip(t.path, t.zip));
        const auto t2 = Clock::now();
        plain.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        lookup.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    st.counters["plain_ms"] = median(plain);
    st.counters["lookup_ms"] = median(lookup);
    st.counters["ratio"] = median(lookup) / median(plain);
}
BENCHMARK(BM_Ratio)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The Verify button lives in a window; no display is needed to click it.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
