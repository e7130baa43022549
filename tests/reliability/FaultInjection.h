#pragma once
// Failures of the file system on demand, for one folder: the Nth write,
// sync or rename of a file in it fails (by default every later one too, as a
// broken disk stays broken), with the errno the test names. The calls are
// caught where every writer of the program ends up, the C library, by
// definitions in the test program itself, which come before the library's;
// other files and other folders are not touched. libfiu's preload wrappers fail a call by
// chance or always, not the Nth one, and a preloaded library clashes with the
// sanitizers' runtime, which must come first.

#include <QByteArray>

#include <climits>

namespace oskelo::testing {

enum class FileCall { Write, Sync, Rename };

// While it lives, calls of `call` on files under `folder` fail with `error`:
// the `nth` one and the `times` - 1 after it.
class InjectedFailure
{
public:
    InjectedFailure(FileCall call, const QByteArray &folder, int nth, int error, int times = INT_MAX);
    ~InjectedFailure();
    InjectedFailure(const InjectedFailure &) = delete;
    InjectedFailure &operator=(const InjectedFailure &) = delete;
    // How many calls of the kind under the folder were seen.
    int seen() const;
};

} // namespace oskelo::testing
