// The whole program from outside: launch to the first paint of its list,
// and Esc to the end of the process, beside a bare Qt Widgets window that
// maps the same address file and shows it in a lazy QTableView
// (startup/BareWindow.cpp). Each iteration starts the bare window and the
// program one after the other, so that both meet the same machine load;
// the counters give the medians and their ratio.
//
// Wants an X server, as a person's desktop has:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build/bench/bench_startup
//
// The first paint is seen from inside each process by a Qt generic plugin
// (startup/PaintProbe.cpp), which both load alike; it also presses the Esc.

#include "bench/support/AddressBookGenerator.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int FullBook = 32767;

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

struct Run
{
    double toPaintMs = 0; // launch to the end of the list's first paint
    double toExitMs = 0;  // from then (Esc) to the end of the process
    bool ok = false;
    std::string error;
};

// Starts `argv` with the probe loaded, waits for its paint and its end.
Run launch(const std::vector<std::string> &argv, int rows, const std::string &configHome)
{
    Run r;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        r.error = "pipe";
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps its end under a fixed number.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("OSKELO_PROBE_", 0) != 0 && v.rfind("QT_QPA_GENERIC_PLUGINS=", 0) != 0
            && v.rfind("QT_PLUGIN_PATH=", 0) != 0 && v.rfind("XDG_CONFIG_HOME=", 0) != 0)
            env.push_back(v);
    }
    env.push_back("QT_PLUGIN_PATH=" OSKELO_BENCH_PLUGIN_DIR);
    env.push_back("QT_QPA_GENERIC_PLUGINS=paintprobe");
    env.push_back("OSKELO_PROBE_FD=3");
    env.push_back("OSKELO_PROBE_ROWS=" + std::to_string(rows));
    env.push_back("XDG_CONFIG_HOME=" + configHome);
    std::vector<char *> envp, args;
    for (auto &v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto &a : argCopy)
        args.push_back(a.data());
    args.push_back(nullptr);

    const long long start = monotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        r.error = std::string("cannot start ") + args[0] + ": " + std::strerror(spawned);
        return r;
    }
    std::string line;
    char buf[64];
    pollfd p{fds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos) {
        if (::poll(&p, 1, 10000) <= 0)
            break;
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, std::size_t(n));
    }
    ::close(fds[0]);
    if (line.find('\n') == std::string::npos)
        ::kill(pid, SIGKILL); // no paint within 10 s: something is wrong
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const long long end = monotonicNs();
    if (line.find('\n') == std::string::npos) {
        r.error = "no paint of the list was reported (is there an X server? run under xvfb-run -a)";
        return r;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.error = "the process did not end normally";
        return r;
    }
    const long long painted = std::stoll(line);
    r.toPaintMs = double(painted - start) / 1e6;
    r.toExitMs = double(end - painted) / 1e6;
    r.ok = true;
    return r;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// A program folder of its own for every benchmark: the program and its
// shipped files copied there (the shut-down writes its notes there), the
// book, and a settings file that names it.
struct Setup
{
    QTemporaryDir dir;
    QString program, settings, book;
    explicit Setup(int contacts)
    {
        const QDir source(QStringLiteral(OSKELO_PROGRAM_DIR_PATH));
        for (const QString &name : source.entryList(QDir::Files))
            QFile::copy(source.filePath(name), dir.filePath(name));
        QDir(dir.path()).mkdir(QStringLiteral("Information"));
        program = dir.filePath(QStringLiteral("oskelo"));
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        QDir(dir.path()).mkdir(QStringLiteral("config"));
        settings = dir.filePath(QStringLiteral("oskelo.ini"));
        book = dir.filePath(QStringLiteral("book.adr"));
        QFile f(settings);
        f.open(QIODevice::WriteOnly);
        if (contacts > 0) {
            QFile b(book);
            b.open(QIODevice::WriteOnly);
            b.write(oskelo::bench::generateAddressFile(contacts));
            f.write("[User]\r\nLoad file=1\r\nStartup file=" + book.toLocal8Bit() + "\r\n");
        }
    }
};

void BM_LaunchToPaintedList(benchmark::State &s)
{
    const int contacts = int(s.range(0));
    Setup setup(contacts);
    const std::string configHome = setup.dir.filePath(QStringLiteral("config")).toStdString();
    const std::vector<std::string> program = {setup.program.toStdString(), setup.settings.toStdString()};
    std::vector<std::string> bare = {OSKELO_BARE_WINDOW};
    if (contacts > 0)
        bare.push_back(setup.book.toStdString());

    // One untimed pair first, so that both start from a warm file cache.
    launch(bare, contacts, configHome);
    launch(program, contacts, configHome);

    std::vector<double> programPaint, programExit, barePaint, bareExit;
    for (auto _ : s) {
        const Run b = launch(bare, contacts, configHome);
        const Run p = launch(program, contacts, configHome);
        if (!b.ok || !p.ok) {
            s.SkipWithError((b.ok ? p.error : b.error).c_str());
            return;
        }
        s.SetIterationTime(p.toPaintMs / 1000);
        programPaint.push_back(p.toPaintMs);
        programExit.push_back(p.toExitMs);
        barePaint.push_back(b.toPaintMs);
        bareExit.push_back(b.toExitMs);
    }
    s.counters["oskelo_paint_ms"] = median(programPaint);
    s.counters["bare_paint_ms"] = median(barePaint);
    s.counters["paint_ratio"] = median(programPaint) / median(barePaint);
    s.counters["oskelo_esc_exit_ms"] = median(programExit);
    s.counters["bare_esc_exit_ms"] = median(bareExit);
}
BENCHMARK(BM_LaunchToPaintedList)
    ->ArgName("contacts")
    ->Arg(0)
    ->Arg(FullBook)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
