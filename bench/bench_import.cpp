// File > "Import file..." of a vCard of 32767 contacts into an empty book,
// through the real window command (the file dialog and the summary box
// answered at once), against reading and writing the address file of the
// same contacts with the program's own routines.
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "bench/support/AddressBookGenerator.h"
#include "bench/support/BenchFiles.h"

#include "core/AddressFile.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "interchange/VCard.h"
#include "mainwindow/frmMain.h"

#include <QAction>
#include <QApplication>

#include <benchmark/benchmark.h>

using namespace oskelo;

namespace {

// Answers the file dialog with one file and every choice with its first
// answer (Import); any plain message is a failure of the run.
class AnsweringDialogs final : public Dialogs
{
public:
    QString file;
    QStringList messages;
    void message(const QString &text) override { messages << text; }
    bool askYesNo(const QString &) override { return true; }
    int askChoice(const QString &, const QStringList &) override { return 0; }
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    std::optional<QString> chooseFile(const FileRequest &) override { return file; }
};

void emptyBook(const QString &path)
{
    ProgramState &st = state();
    st.Records.assign(1, ContactRecord());
    st.RecordCount = 0;
    st.CurrentFilePath = path;
}

void BM_AddressFileReadAndWrite(benchmark::State &st)
{
    for (auto _ : st) {
        if (!bench::readAndWriteFullBook())
            st.SkipWithError("address file failed");
    }
    state() = ProgramState();
}
BENCHMARK(BM_AddressFileReadAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportVCardIntoEmptyBook(benchmark::State &st)
{
    const std::vector<ContactRecord> contacts = bench::generateContacts(MaxRecordCount);
    AnsweringDialogs answers;
    answers.file = bench::writeFile(QStringLiteral("phone.vcf"), writeVCards(contacts));
    installDialogs(&answers);
    testing::setStatusWait([](std::chrono::milliseconds) {});
    const QString book = bench::tempDir().filePath(QStringLiteral("imported.adr"));
    {
        frmMain window;
        QAction *import = window.findChild<QAction *>(QStringLiteral("mnuImport"));
        for (auto _ : st) {
            st.PauseTiming();
            emptyBook(book);
            st.ResumeTiming();
            import->trigger();
        }
        if (!answers.messages.isEmpty() || state().RecordCount < 30000)
            st.SkipWithError("the import did not go through");
        st.counters["contacts"] = state().RecordCount;
    }
    testing::setStatusWait({});
    installDialogs(nullptr);
    state() = ProgramState();
}
BENCHMARK(BM_ImportVCardIntoEmptyBook)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::setProgramDirectory(bench::tempDir().path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testing::setProgramDirectory({});
    return 0;
}
