/*
 * Makes chosen file calls of the test process fail on demand. The extern "C" functions stand in
 * for the C library's own of the same names; each asks whether this call is to fail, and then
 * either sets errno and returns -1 or passes the arguments on. What fails is held in one global,
 * filled by the constructor of InjectedFailure and switched off by its destructor, so keep one
 * such object alive at a time.
 */
#include "tests/reliability/FaultInjection.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Armed
{
    std::atomic<bool> on{false};
    oskelo::testing::FileCall call = oskelo::testing::FileCall::Write;
    char folder[PATH_MAX] = {};
    std::size_t folderLength = 0;
    int nth = 1;
    int last = INT_MAX;
    int error = EIO;
    std::atomic<int> seen{0};
};
Armed armed;

// Finds the definition that comes after this one in the search order, which is the real function.
// The bytes are copied because C++ does not promise a cast from void * to a function pointer.
template <class F>
F next(const char *name)
{
    static_assert(sizeof(F) == sizeof(void *));
    void *p = ::dlsym(RTLD_NEXT, name);
    F f;
    std::memcpy(&f, &p, sizeof f);
    return f;
}

bool under(const char *path)
{
    // The character after the prefix decides: for /tmp/a, /tmp/a/x matches and /tmp/ab does not.
    // The folder must therefore come without a trailing slash.
    return path && std::strncmp(path, armed.folder, armed.folderLength) == 0
           && (path[armed.folderLength] == '/' || path[armed.folderLength] == '\0');
}

bool fdUnder(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    // readlink adds no terminator, so one byte is kept free for it.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    return under(target);
}

bool armedFor(oskelo::testing::FileCall call) { return armed.on.load() && armed.call == call; }

// Counts one call of the armed kind in the folder; whether it is one to fail.
bool countedCallFails()
{
    // Counting starts at 1. With nth 3 and last 4, the third and fourth calls fail.
    const int n = ++armed.seen;
    return n >= armed.nth && n <= armed.last;
}

// Whether this call fails; counts the calls of the armed kind in the folder.
bool failsNow(oskelo::testing::FileCall call, bool inFolder)
{
    // The order matters: a call of another kind or outside the folder must not reach the counter.
    return armedFor(call) && inFolder && countedCallFails();
}

// The same for a call on an open file. Finding the file's path takes a
// readlink, and every write of the process comes through here, so the path
// is looked up only while this kind of call is armed.
bool fdFailsNow(oskelo::testing::FileCall call, int fd)
{
    return armedFor(call) && fdUnder(fd) && countedCallFails();
}

bool relative(int dirfd, const char *path)
{
    return dirfd != AT_FDCWD && path && path[0] != '/';
}

} // namespace

extern "C" {

ssize_t write(int fd, const void *buf, size_t count)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (fdFailsNow(oskelo::testing::FileCall::Write, fd)) {
        errno = armed.error;
        return -1;
    }
    return real(fd, buf, count);
}

int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    if (fdFailsNow(oskelo::testing::FileCall::Sync, fd)) {
        errno = armed.error;
        return -1;
    }
    return real(fd);
}

int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    if (fdFailsNow(oskelo::testing::FileCall::Sync, fd)) {
        errno = armed.error;
        return -1;
    }
    return real(fd);
}

int rename(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    if (failsNow(oskelo::testing::FileCall::Rename, under(to))) {
        errno = armed.error;
        return -1;
    }
    return real(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    static const auto real = next<int (*)(int, const char *, int, const char *)>("renameat");
    // A target relative to an open directory cannot be matched by its text, so it counts as inside
    // the folder.
    if (failsNow(oskelo::testing::FileCall::Rename, relative(toDir, to) || under(to))) {
        errno = armed.error;
        return -1;
    }
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    static const auto real = next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    if (failsNow(oskelo::testing::FileCall::Rename, relative(toDir, to) || under(to))) {
        errno = armed.error;
        return -1;
    }
    return real(fromDir, from, toDir, to, flags);
}

} // extern "C"

namespace oskelo::testing {

InjectedFailure::InjectedFailure(FileCall call, const QByteArray &folder, int nth, int error, int times)
{
    armed.call = call;
    armed.folderLength = std::size_t(std::min<qsizetype>(folder.size(), PATH_MAX - 1));
    std::memcpy(armed.folder, folder.constData(), armed.folderLength);
    armed.folder[armed.folderLength] = '\0';
    armed.nth = nth;
    // Avoids overflow: nth 3 and times 2 give 4, while times INT_MAX means failing from nth on.
    armed.last = times > INT_MAX - nth ? INT_MAX : nth + times - 1;
    armed.error = error;
    armed.seen = 0;
    // Set last, so that a thread seeing it finds the other fields filled.
    armed.on = true;
}

InjectedFailure::~InjectedFailure()
{
    armed.on = false;
}

// Counts matching calls, whether they failed or went through.
int InjectedFailure::seen() const
{
    return armed.seen.load();
}

} // namespace oskelo::testing
