#pragma once
// What the test programs that need a world of their own (a desktop, a
// private network) share: they start themselves again inside it, before Qt,
// and a variable tells the new run that it is there, or every run why not.

#include <QString>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <climits>
#include <unistd.h>

namespace oskelo::testing {

// Runs `command` followed by this program's own file and its arguments, with
// `insideVariable` and `environment` set. Returns only when it could not, and
// then leaves `couldNot` (or why the program's file was not found) in
// `whyNotVariable`.
inline void restartInside(int argc, char **argv, std::vector<std::string> command, const char *insideVariable,
                          const char *whyNotVariable, const char *couldNot,
                          const std::vector<std::pair<const char *, const char *>> &environment = {})
{
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        setenv(whyNotVariable, "cannot find this program's own file", 1);
        return;
    }
    setenv(insideVariable, "1", 1);
    for (const auto &[name, value] : environment)
        setenv(name, value, 1);
    command.emplace_back(self);
    for (int i = 1; i < argc; ++i)
        command.emplace_back(argv[i]);
    std::vector<char *> raw;
    for (std::string &a : command)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    execvp(raw.front(), raw.data());
    unsetenv(insideVariable);
    setenv(whyNotVariable, couldNot, 1);
}

// Why this run is not inside, or the empty text when it is.
inline QString whyNotInside(const char *insideVariable, const char *whyNotVariable, const char *fallback)
{
    if (std::getenv(insideVariable))
        return {};
    const char *why = std::getenv(whyNotVariable);
    return QString::fromLocal8Bit(why ? why : fallback);
}

} // namespace oskelo::testing

// Skips the test, prefixed with `need`, when `missing()` gives a reason.
#define OSKELO_REQUIRE_OR_SKIP(missing, need)                                                                      \
    do {                                                                                                           \
        const QString why = missing();                                                                             \
        if (!why.isEmpty())                                                                                        \
            QSKIP(qPrintable(QStringLiteral(need) + why));                                                        \
    } while (false)

// A test program that calls `enter(argc, argv)` before Qt starts.
#define OSKELO_TEST_MAIN_AFTER(enter, TestObject)                                                                  \
    int main(int argc, char **argv)                                                                                \
    {                                                                                                              \
        enter(argc, argv);                                                                                         \
        QApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                      \
    }
