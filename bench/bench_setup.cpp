// What setup's "Done" costs: the fourteen keys of section "User" written key
// by key (each one a whole, synced replacement of the settings file), against
// one key, and the password digest made on the way.
//
//   BM_WriteOneKey              one WriteIniValue
//   BM_DoneWithoutPassword      WriteUserSettings, empty password
//   BM_PasswordDigest           makePasswordDigest alone
//   BM_DoneWithPassword         WriteUserSettings with a password

#include "core/PasswordDigest.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "dialogs/SetupValues.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace oskelo;

namespace {

UserSettings sampleSettings()
{
    UserSettings s;
    s.Name = QStringLiteral("Ann Smith");
    s.EmailAddress = QStringLiteral("ann@example.org");
    s.StartupFile = QStringLiteral("/home/ann/book.adr");
    s.LoadFile = QStringLiteral("1");
    s.AreaCode = QStringLiteral("016");
    s.Phone = QStringLiteral("555 1234");
    s.PhonePrefix = QStringLiteral("9");
    s.ComPort = QStringLiteral("2");
    s.SmtpServer = QStringLiteral("mail.example.org");
    s.ReturnAddress = QStringLiteral("ann@example.org");
    s.Country = QStringLiteral("Germany");
    s.Sound = QStringLiteral("1");
    return s;
}

// A settings file as a shut-down leaves it, in a fresh folder.
struct SettingsFile
{
    SettingsFile()
    {
        state().SettingsPath = dir.filePath(QStringLiteral("oskelo.ini"));
        QFile f(state().SettingsPath);
        if (f.open(QIODevice::WriteOnly))
            f.write("[Window Settings]\r\nLeft=4200\r\nTop=3450\r\nWidth=6960\r\nHeight=4620\r\n"
                    "Column1=1800\r\nColumn2=1440\r\nColumn3=1800\r\nColumn4=1440\r\n");
    }
    QTemporaryDir dir;
};

void BM_WriteOneKey(benchmark::State &st)
{
    SettingsFile file;
    for (auto _ : st)
        benchmark::DoNotOptimize(WriteIniValue(UserSection, QStringLiteral("Name"), QStringLiteral("Ann Smith")));
}
BENCHMARK(BM_WriteOneKey)->Unit(benchmark::kMillisecond);

void BM_DoneWithoutPassword(benchmark::State &st)
{
    SettingsFile file;
    const UserSettings s = sampleSettings();
    for (auto _ : st)
        benchmark::DoNotOptimize(WriteUserSettings(s));
}
BENCHMARK(BM_DoneWithoutPassword)->Unit(benchmark::kMillisecond);

void BM_PasswordDigest(benchmark::State &st)
{
    for (auto _ : st)
        benchmark::DoNotOptimize(makePasswordDigest(QStringLiteral("Open Sesame")));
}
BENCHMARK(BM_PasswordDigest)->Unit(benchmark::kMillisecond);

void BM_DoneWithPassword(benchmark::State &st)
{
    SettingsFile file;
    UserSettings s = sampleSettings();
    s.Password = QStringLiteral("Open Sesame");
    for (auto _ : st)
        benchmark::DoNotOptimize(WriteUserSettings(s));
}
BENCHMARK(BM_DoneWithPassword)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
