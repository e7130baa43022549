#pragma once
// Real servers for the communication tests. The mail and finger tools talk
// to the fixed ports 25 and 79, so each test program runs in a private
// network namespace of its own (made at start, before Qt): the ports are
// free there, tests run side by side, and nothing leaves the machine. Where
// the namespace cannot be made (not root), the tests that need a server
// skip and say why. The program gets a host name of its own as well (a UTS
// namespace), so that a test can name the machine as it needs.

#include "tests/comms/ProcessTestSupport.h"
#include "tests/support/RestartInside.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <climits>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace oskelo::testing {

inline const char *const PrivateNetworkVariable = "OSKELO_PRIVATE_NETWORK";
inline const char *const NoNetworkVariable = "OSKELO_NO_PRIVATE_NETWORK";

// Starts this program again inside a new network and UTS namespace with its
// loopback up, unless it already runs in one. Returns only when it could
// not (and then says why in OSKELO_NO_PRIVATE_NETWORK).
inline void enterPrivateNetwork(int argc, char **argv)
{
    if (std::getenv(PrivateNetworkVariable))
        return;
    if (geteuid() != 0) {
        setenv(NoNetworkVariable, "a private network namespace needs root (unshare -n); not running as root", 1);
        return;
    }
    if (std::system("unshare -n -u sh -c 'ip link set lo up' >/dev/null 2>&1") != 0) {
        setenv(NoNetworkVariable, "'unshare -n -u' with 'ip link set lo up' failed here", 1);
        return;
    }
    restartInside(argc, argv, {"unshare", "-n", "-u", "--", "/bin/sh", "-c", "ip link set lo up && exec \"$0\" \"$@\""},
                  PrivateNetworkVariable, NoNetworkVariable, "could not run unshare");
}

// Why the servers cannot run, or the empty text when they can.
inline QString privateNetworkMissing()
{
    return whyNotInside(PrivateNetworkVariable, NoNetworkVariable, "not started inside a private network namespace");
}

#define REQUIRE_PRIVATE_NETWORK()                                                                                  \
    OSKELO_REQUIRE_OR_SKIP(oskelo::testing::privateNetworkMissing, "needs the test servers: ")

// A test program whose servers need the private network.
#define OSKELO_NETWORK_TEST_MAIN(TestObject) OSKELO_TEST_MAIN_AFTER(oskelo::testing::enterPrivateNetwork, TestObject)

// The control named `name` in `window`; a missing one ends the program, as
// every step after it would fail on it.
template <class T = QWidget>
T *controlIn(const QWidget *window, const char *name)
{
    T *w = window->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// `window` (when there is one) once it is on screen.
template <class Window>
Window *onScreen(Window *window)
{
    if (window)
        (void)QTest::qWaitForWindowExposed(window);
    return window;
}

// True once something accepts connections on `address`:`port` (within
// `waitMs`).
inline bool waitForListener(const QString &address, quint16 port, int waitMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < waitMs) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(address), port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

// Deletes every top-level window a test case opened, and whatever they
// left for deferred deletion, so the next case starts with none. Guarded
// pointers, as deleting one window may take others with it.
inline void deleteAllWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A server program for the length of a test case: started by the set-up,
// stopped when it goes.
class ServerProcess
{
public:
    ServerProcess(const QString &program, const QStringList &arguments)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test that is killed must not leave its server behind.
        process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start(program, arguments);
    }
    ~ServerProcess() { stop(); }
    bool started() { return process_.waitForStarted(5000); }
    void stop() { stopProcess(process_); }

private:
    QProcess process_;
};

// A scripted server on the loopback: records every byte a client sends and
// answers through `onData` (given the connection and everything received
// so far) and `onConnect`.
class ScriptedServer : public QObject
{
public:
    std::function<void(QTcpSocket *)> onConnect;
    std::function<void(QTcpSocket *, const QByteArray &)> onData;

    bool listen(const QString &address, quint16 port)
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                client_ = s;
                received_.clear();
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    received_ += s->readAll();
                    if (onData)
                        onData(s, received_);
                });
                if (onConnect)
                    onConnect(s);
            }
        });
        return server_.listen(QHostAddress(address), port);
    }
    QByteArray received() const { return received_; }
    QTcpSocket *client() const { return client_; }

private:
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    QByteArray received_;
};

} // namespace oskelo::testing
