// The sync against a real CardDAV server, beside vdirsyncer on the same
// Radicale in the same run: each iteration runs oskelo-sync and then the
// other client, both as whole processes timed from outside, and reports
// oskelo-sync's time (the benchmark's own) with the other's and the ratio
// as counters. Radicale runs on a loopback port with its files in the
// program's temporary folder; a filled address book is written into its
// storage folder directly (3000 PUTs would take five minutes) and warmed
// (Radicale makes its caches on first use) before anything is timed.
//
//   BM_Down            3000 cards into an empty book, against vdirsyncer's
//                      download of the same into an empty folder
//   BM_NothingChanged  a second sync with nothing changed on either side,
//                      both ways; `requests` counts what ours sent
//   BM_Up              3000 contacts of a book into an empty address book,
//                      against the same PUTs sent back to back over one
//                      kept-alive connection by bench/support/put_cards.py
//   BM_Down32767       the peak memory of a download of a full book (32767),
//                      and of the next sync (nothing changed), against the
//                      size of the address file and the process's own peak
//                      with no card
//   BM_ReadState32767  reading the sync state of a full book (about 18 MB,
//                      32767 cards of some 350 bytes), no server
//
// vdirsyncer's upload of 3000 cards (about five minutes) and its download of
// 32767 run only with --with-slow-vdirsyncer.

#include "bench/support/AddressBookGenerator.h"
#include "bench/support/BenchFiles.h"
#include "core/ContactRecord.h"
#include "interchange/Interchange.h"
#include "sync/CardText.h"
#include "sync/NetworkTransport.h"
#include "sync/SyncRun.h"
#include "sync/SyncState.h"
#include "tests/sync/Radicale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

using namespace oskelo;
using oskelo::testing::Radicale;

namespace {

constexpr int Cards = 3000;
bool slowVdirsyncer = false;

QString tempPath(const QString &name) { return bench::tempDir().filePath(name); }

// One finished child process: its wall time, its peak resident memory (of
// that process alone, as the kernel accounted it) and its exit code.
struct ChildRun
{
    bool started = false;
    double seconds = 0;
    double cpuSeconds = 0; // user and system
    double peakMB = 0;
    int exitCode = -1;
};

// GNU time, which reports the peak of the process it runs: a child spawned
// from here would be charged with this process's own peak as well, since
// Linux keeps the larger of the two across the exec.
const char *const PeakMeter = "/usr/bin/time";

// Runs `argv` with its output appended to `log` and stdin empty, under
// GNU time for its peak memory.
ChildRun runChild(const QStringList &argv, const QString &log)
{
    const QString peakFile = tempPath(QStringLiteral("peak.txt"));
    QFile::remove(peakFile);
    std::vector<QByteArray> bytes{PeakMeter, "-f", "%M", "-o", peakFile.toLocal8Bit()};
    for (const QString &a : argv)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> args;
    for (QByteArray &b : bytes)
        args.push_back(b.data());
    args.push_back(nullptr);
    const QByteArray logPath = log.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ChildRun run;
    pid_t pid = 0;
    const auto from = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.started = true;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                   + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Its last line is the peak in kilobytes (one before it tells of a
    // child that failed).
    QFile peak(peakFile);
    if (peak.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
        run.peakMB = lines.last().trimmed().toDouble() / 1024.0;
    }
    return run;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

int vcfFiles(const QString &folder)
{
    return int(QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files).size());
}

qsizetype contactsIn(const QString &bookPath)
{
    QFile f(bookPath);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const ImportResult read = readAddressContacts(f.readAll());
    return read.ok() ? qsizetype(read.contacts.size()) : -1;
}

// The generated contacts as cards, one file each, named by their UID.
void writeCards(const QString &folder, int count)
{
    QDir().mkpath(folder);
    const std::vector<ContactRecord> contacts = bench::generateContacts(count);
    for (int i = 0; i < count; ++i) {
        const QString uid = QStringLiteral("bench-%1").arg(i, 5, 10, QLatin1Char('0'));
        writeBytes(folder + u'/' + uid + QStringLiteral(".vcf"), cardOfContact(contacts[std::size_t(i)], uid));
    }
}

// A Radicale of the benchmark's own, its address book filled directly.
class Server
{
public:
    explicit Server(QString name) : root_(tempPath(name)) {}

    bool start(int cards)
    {
        radicale_.stop();
        QDir(root_).removeRecursively();
        if (cards > 0)
            writeCards(testing::radicaleBookFolder(root_), cards);
        return radicale_.start(root_);
    }
    QString bookUrl() const { return radicale_.url() + QStringLiteral("ann/book/"); }
    QString bookFolder() const { return testing::radicaleBookFolder(root_); }
    const QString &passwordFile() const { return radicale_.passwordFile; }

private:
    QString root_;
    Radicale radicale_;
};

QString log() { return tempPath(QStringLiteral("clients.log")); }

// oskelo-sync of `book` with the server (remembered after the first run).
ChildRun oskeloSync(const Server &server, const QString &book, int timeoutSeconds = 600)
{
    return runChild({QStringLiteral(OSKELO_SYNC_PROGRAM), QStringLiteral("--url"), server.bookUrl(),
                     QStringLiteral("--user"), testing::RadicaleUser, QStringLiteral("--password-file"),
                     server.passwordFile(), QStringLiteral("--timeout"), QString::number(timeoutSeconds), book},
                    log());
}

void removeBook(const QString &book)
{
    QFile::remove(book);
    QFile::remove(syncStatePath(book));
}

// vdirsyncer pairing the address book with a folder of .vcf files, its
// status in a folder of its own; the password read from the server's file
// by a command, as vdirsyncer's documentation advises.
class Vdirsyncer
{
public:
    explicit Vdirsyncer(QString name) : dir_(tempPath(name)) {}

    // A new pairing (no status) with `folder` as it is.
    bool reset(const Server &server)
    {
        QDir(dir_ + QStringLiteral("/status")).removeRecursively();
        QDir().mkpath(dir_ + QStringLiteral("/status"));
        QDir().mkpath(folder());
        const QString config = QStringLiteral("[general]\nstatus_path = \"%1/status/\"\n"
                                              "[pair book]\na = \"server\"\nb = \"local\"\ncollections = null\n"
                                              "conflict_resolution = \"a wins\"\n"
                                              "[storage server]\ntype = \"carddav\"\nurl = \"%2\"\nusername = \"%3\"\n"
                                              "password.fetch = [\"command\", \"cat\", \"%4\"]\n"
                                              "[storage local]\ntype = \"filesystem\"\npath = \"%5/\"\nfileext = \".vcf\"\n")
                                   .arg(dir_, server.bookUrl(), testing::RadicaleUser, server.passwordFile(), folder());
        return writeBytes(configPath(), config.toUtf8()) && run({QStringLiteral("discover"), QStringLiteral("book")}).exitCode == 0;
    }
    ChildRun sync() { return run({QStringLiteral("sync")}); }
    QString folder() const { return dir_ + QStringLiteral("/book"); }
    void emptyFolder() const
    {
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }

private:
    QString configPath() const { return dir_ + QStringLiteral("/config"); }
    ChildRun run(const QStringList &args)
    {
        return runChild(QStringList{QStringLiteral("vdirsyncer"), QStringLiteral("-c"), configPath()} + args, log());
    }
    QString dir_;
};

bool clientsInstalled(benchmark::State &state)
{
    if (!testing::radicaleInstalled()) {
        state.SkipWithError("Radicale is not installed (Debian radicale)");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("vdirsyncer")).isEmpty()) {
        state.SkipWithError("vdirsyncer is not installed (Debian vdirsyncer)");
        return false;
    }
    if (!QFileInfo(QString::fromLatin1(PeakMeter)).isExecutable()) {
        state.SkipWithError("GNU time is not installed (Debian time)");
        return false;
    }
    return true;
}

// A server of `cards` generated cards, started, filled and warmed on first
// use and shared by every benchmark and repetition after (Radicale's first
// reading of 32767 cards takes minutes); none, with the benchmark skipped,
// when the clients are missing or the server cannot be made ready.
Server *filledServer(benchmark::State &state, int cards)
{
    if (!clientsInstalled(state))
        return nullptr;
    static std::map<int, std::unique_ptr<Server>> servers;
    std::unique_ptr<Server> &server = servers[cards];
    if (!server) {
        auto s = std::make_unique<Server>(QStringLiteral("filled-%1").arg(cards));
        const QString scratch = tempPath(QStringLiteral("warm.adr"));
        removeBook(scratch);
        if (!s->start(cards) || oskeloSync(*s, scratch, 3600).exitCode != 0) {
            state.SkipWithError("Radicale did not start, or the first sync failed");
            return nullptr;
        }
        removeBook(scratch);
        server = std::move(s);
    }
    return server.get();
}

struct Figures
{
    double ours = 0;
    double oursCpu = 0; // of the time, what oskelo-sync itself spent working
    double other = 0;
    void add(const ChildRun &oursRun, const ChildRun &otherRun)
    {
        ours += oursRun.seconds;
        oursCpu += oursRun.cpuSeconds;
        other += otherRun.seconds;
    }
};

void report(benchmark::State &state, const Figures &sum, const char *otherName)
{
    const double n = double(state.iterations());
    state.counters[otherName] = sum.other / n;
    state.counters["ratio"] = sum.other > 0 ? sum.ours / sum.other : 0;
    state.counters["ours_cpu_s"] = sum.oursCpu / n;
}

void BM_Down(benchmark::State &state)
{
    Server *server = filledServer(state, Cards);
    if (!server)
        return;
    const QString book = tempPath(QStringLiteral("down.adr"));
    Vdirsyncer vdirsyncer(QStringLiteral("vdir-down"));
    Figures sum;
    for (auto _ : state) {
        removeBook(book);
        const ChildRun ours = oskeloSync(*server, book);
        if (ours.exitCode != 0 || contactsIn(book) != Cards) {
            state.SkipWithError("oskelo-sync did not bring every card (see clients.log)");
            return;
        }
        vdirsyncer.emptyFolder();
        if (!vdirsyncer.reset(*server)) {
            state.SkipWithError("vdirsyncer discover failed (see clients.log)");
            return;
        }
        const ChildRun theirs = vdirsyncer.sync();
        if (theirs.exitCode != 0 || vcfFiles(vdirsyncer.folder()) != Cards) {
            state.SkipWithError("vdirsyncer did not bring every card (see clients.log)");
            return;
        }
        state.SetIterationTime(ours.seconds);
        sum.add(ours, theirs);
    }
    report(state, sum, "vdirsyncer_s");
}

void BM_NothingChanged(benchmark::State &state)
{
    Server *server = filledServer(state, Cards);
    if (!server)
        return;
    const QString book = tempPath(QStringLiteral("same.adr"));
    Vdirsyncer vdirsyncer(QStringLiteral("vdir-same"));
    removeBook(book);
    vdirsyncer.emptyFolder();
    if (oskeloSync(*server, book).exitCode != 0 || !vdirsyncer.reset(*server) || vdirsyncer.sync().exitCode != 0) {
        state.SkipWithError("the first syncs failed (see clients.log)");
        return;
    }
    Figures sum;
    double requests = 0;
    for (auto _ : state) {
        const ChildRun ours = oskeloSync(*server, book);
        const ChildRun theirs = vdirsyncer.sync();
        if (ours.exitCode != 0 || theirs.exitCode != 0) {
            state.SkipWithError("a sync failed (see clients.log)");
            return;
        }
        state.SetIterationTime(ours.seconds);
        sum.add(ours, theirs);

        // The same sync once more in this process, to count its requests.
        state.PauseTiming();
        NetworkTransport transport(testing::RadicaleUser, testing::RadicalePassword, std::chrono::seconds(60));
        SyncState syncState;
        QString why;
        readSyncState(syncStatePath(book), syncState, why);
        SyncOptions options;
        options.addressBook = QUrl(server->bookUrl());
        const SyncOutcome outcome = runSync(transport, book, syncState, options);
        requests += outcome.ok ? transport.requestsSent() : -1;
        state.ResumeTiming();
    }
    report(state, sum, "vdirsyncer_s");
    state.counters["requests"] = requests / double(state.iterations());
}

void BM_Up(benchmark::State &state)
{
    if (!clientsInstalled(state))
        return;
    Server server(QStringLiteral("up"));
    const QString book = tempPath(QStringLiteral("up.adr"));
    const QString cards = tempPath(QStringLiteral("up-cards"));
    QDir(cards).removeRecursively();
    writeCards(cards, Cards);
    Figures sum;
    double vdirsyncerSeconds = 0;
    for (auto _ : state) {
        removeBook(book);
        writeBytes(book, bench::generateAddressFile(Cards));
        if (!server.start(0)) {
            state.SkipWithError("Radicale did not start");
            return;
        }
        const ChildRun ours = oskeloSync(server, book);
        if (ours.exitCode != 0 || vcfFiles(server.bookFolder()) != Cards) {
            state.SkipWithError("oskelo-sync did not send every contact (see clients.log)");
            return;
        }
        if (!server.start(0)) {
            state.SkipWithError("Radicale did not start");
            return;
        }
        const ChildRun floor = runChild({QStringLiteral("/usr/bin/python3"),
                                         QStringLiteral(OSKELO_SOURCE_DIR "/bench/support/put_cards.py"),
                                         server.bookUrl(), testing::RadicaleUser, server.passwordFile(), cards},
                                        log());
        if (floor.exitCode != 0 || vcfFiles(server.bookFolder()) != Cards) {
            state.SkipWithError("put_cards.py did not store every card (see clients.log)");
            return;
        }
        if (slowVdirsyncer) {
            Vdirsyncer vdirsyncer(QStringLiteral("vdir-up"));
            vdirsyncer.emptyFolder();
            writeCards(vdirsyncer.folder(), Cards);
            if (!server.start(0) || !vdirsyncer.reset(server)) {
                state.SkipWithError("Radicale or vdirsyncer discover failed (see clients.log)");
                return;
            }
            const ChildRun theirs = vdirsyncer.sync();
            if (theirs.exitCode != 0 || vcfFiles(server.bookFolder()) != Cards) {
                state.SkipWithError("vdirsyncer did not send every card (see clients.log)");
                return;
            }
            vdirsyncerSeconds += theirs.seconds;
        }
        state.SetIterationTime(ours.seconds);
        sum.add(ours, floor);
    }
    report(state, sum, "put_cards_s");
    if (slowVdirsyncer)
        state.counters["vdirsyncer_s"] = vdirsyncerSeconds / double(state.iterations());
}

void BM_Down32767(benchmark::State &state)
{
    Server *full = filledServer(state, MaxRecordCount);
    if (!full)
        return;
    Server &server = *full;
    const QString book = tempPath(QStringLiteral("full.adr"));
    // The process's own peak, with no card at all: what the cards add is
    // measured against it.
    static double ownPeak = 0;
    if (ownPeak == 0) {
        Server empty(QStringLiteral("empty"));
        const QString emptyBook = tempPath(QStringLiteral("empty.adr"));
        removeBook(emptyBook);
        const ChildRun none = empty.start(0) ? oskeloSync(empty, emptyBook) : ChildRun{};
        if (none.exitCode != 0) {
            state.SkipWithError("the sync of an empty address book failed (see clients.log)");
            return;
        }
        ownPeak = none.peakMB;
    }
    double cpu = 0, peak = 0, fileMB = 0, stateMB = 0, theirPeak = 0, theirSeconds = 0, againPeak = 0;
    for (auto _ : state) {
        removeBook(book);
        const ChildRun ours = oskeloSync(server, book, 3600);
        if (ours.exitCode != 0 || contactsIn(book) != MaxRecordCount) {
            state.SkipWithError("oskelo-sync did not bring every card (see clients.log)");
            return;
        }
        state.SetIterationTime(ours.seconds);
        cpu += ours.cpuSeconds;
        peak += ours.peakMB;
        // The next sync finds nothing changed, but reads the whole book and
        // its state to know it.
        const ChildRun again = oskeloSync(server, book, 3600);
        if (again.exitCode != 0) {
            state.SkipWithError("the second sync failed (see clients.log)");
            return;
        }
        againPeak += again.peakMB;
        fileMB += double(QFileInfo(book).size()) / (1024.0 * 1024.0);
        stateMB += double(QFileInfo(syncStatePath(book)).size()) / (1024.0 * 1024.0);
        if (slowVdirsyncer) {
            Vdirsyncer vdirsyncer(QStringLiteral("vdir-full"));
            vdirsyncer.emptyFolder();
            if (!vdirsyncer.reset(server)) {
                state.SkipWithError("vdirsyncer discover failed (see clients.log)");
                return;
            }
            const ChildRun theirs = vdirsyncer.sync();
            theirPeak += theirs.peakMB;
            theirSeconds += theirs.seconds;
        }
    }
    const double n = double(state.iterations());
    state.counters["ours_cpu_s"] = cpu / n;
    state.counters["peak_MB"] = peak / n;
    state.counters["file_MB"] = fileMB / n;
    state.counters["state_MB"] = stateMB / n;
    state.counters["peak_per_file"] = fileMB > 0 ? peak / fileMB : 0;
    state.counters["own_peak_MB"] = ownPeak;
    state.counters["above_own_per_file"] = fileMB > 0 ? (peak - n * ownPeak) / fileMB : 0;
    state.counters["unchanged_peak_MB"] = againPeak / n;
    state.counters["unchanged_above_own_per_file"] = fileMB > 0 ? (againPeak - n * ownPeak) / fileMB : 0;
    if (slowVdirsyncer) {
        state.counters["vdirsyncer_peak_MB"] = theirPeak / n;
        state.counters["vdirsyncer_s"] = theirSeconds / n;
    }
}

void BM_ReadState32767(benchmark::State &state)
{
    const QString path = tempPath(QStringLiteral("read.adr.sync"));
    static bool written = false;
    if (!written) {
        SyncState s;
        s.url = QStringLiteral("http://127.0.0.1:5232/ann/book/");
        s.user = QStringLiteral("ann");
        s.syncToken = QStringLiteral("http://radicale.org/ns/sync/1");
        const std::vector<ContactRecord> contacts = bench::generateContacts(MaxRecordCount);
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            const QString uid = QStringLiteral("card-%1").arg(i);
            s.cards.push_back({QStringLiteral("/ann/book/%1.vcf").arg(uid), '"' + QByteArray::number(quint64(i) * 7919) + '"',
                               uid, cardOfContact(contacts[i], uid), contactDigest(contacts[i]), true});
        }
        QString why;
        if (!writeSyncState(path, s, why)) {
            state.SkipWithError(qPrintable(why));
            return;
        }
        written = true;
    }
    for (auto _ : state) {
        SyncState s;
        QString why;
        if (!readSyncState(path, s, why) || s.cards.size() != std::size_t(MaxRecordCount)) {
            state.SkipWithError("the state did not read back");
            return;
        }
        benchmark::DoNotOptimize(s);
    }
    state.counters["state_MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

} // namespace

// Whole syncs of seconds each: one iteration a repetition, the median of
// the repetitions quoted.
BENCHMARK(BM_Down)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_NothingChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Up)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(1);
BENCHMARK(BM_Down32767)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_ReadState32767)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--with-slow-vdirsyncer") == 0) {
            slowVdirsyncer = true;
        } else {
            std::fprintf(stderr, "bench_sync: unknown option %s (benchmark options, or --with-slow-vdirsyncer)\n", argv[i]);
            return 2;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
