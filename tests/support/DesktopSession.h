#pragma once
// A desktop of its own for the tests that need what only a real one gives:
// an X server (Xvfb), where windows stack and a click lands on whatever is
// on top, and a D-Bus session with the accessibility bus (at-spi2-core),
// where a screen reader, or any other client, hears what the program tells
// it. The test program starts itself again inside desktop-session.sh (an
// Xvfb on a display it picks itself, and dbus-run-session), before Qt, on
// the xcb platform with Qt's accessibility bridge on. Where that cannot be
// made, the tests that need it skip and say why.

#include "tests/support/RestartInside.h"

#include <QString>
#include <QTest>

#include <cstdlib>

#include <unistd.h>

namespace oskelo::testing {

inline const char *const DesktopVariable = "OSKELO_DESKTOP_SESSION";
inline const char *const NoDesktopVariable = "OSKELO_NO_DESKTOP_SESSION";

// Starts this program again inside a private X server and D-Bus session,
// unless it already runs in one. Returns only when it could not (and then
// says why in OSKELO_NO_DESKTOP_SESSION).
inline void enterDesktopSession(int argc, char **argv)
{
    if (std::getenv(DesktopVariable))
        return;
    const struct
    {
        const char *path, *package;
    } needed[] = {{"/usr/bin/Xvfb", "xvfb"},
                  {"/usr/bin/dbus-run-session", "dbus-daemon"},
                  {"/usr/libexec/at-spi-bus-launcher", "at-spi2-core"},
                  {"/usr/bin/xdotool", "xdotool"}};
    for (const auto &n : needed) {
        if (access(n.path, X_OK) != 0) {
            setenv(NoDesktopVariable, (std::string("needs ") + n.path + " (Debian " + n.package + ")").c_str(), 1);
            return;
        }
    }
    restartInside(argc, argv, {"/bin/bash", DESKTOP_SESSION_SCRIPT}, DesktopVariable, NoDesktopVariable,
                  "could not run desktop-session.sh",
                  {{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
}

// Why the desktop cannot be had, or the empty text when it is there.
inline QString desktopSessionMissing()
{
    return whyNotInside(DesktopVariable, NoDesktopVariable, "not started inside a desktop session of its own");
}

} // namespace oskelo::testing

#define REQUIRE_DESKTOP_SESSION()                                                                                  \
    OSKELO_REQUIRE_OR_SKIP(oskelo::testing::desktopSessionMissing, "needs a desktop session: ")

// A test program that runs on a desktop of its own.
#define OSKELO_DESKTOP_TEST_MAIN(TestObject) OSKELO_TEST_MAIN_AFTER(oskelo::testing::enterDesktopSession, TestObject)
