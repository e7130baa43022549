#pragma once
// A scripted modem for the dialer's tests: socat makes a pair of linked
// pseudo-terminals in a private temporary folder, the program opens the near
// end, and dialer_modem.py on the far end echoes the dial command and answers
// as the test asks. Everything it receives and sends is logged, so a test
// can read the exact bytes the program wrote.

#include "tests/comms/ProcessTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace oskelo::testing {

class DialerModem
{
public:
    // "ok", "ok-split", "never", "no-carrier", "busy".
    explicit DialerModem(const QString &answer) : answer_(answer) {}
    ~DialerModem()
    {
        stopProcess(script_);
        stopProcess(socat_);
    }
    DialerModem(const DialerModem &) = delete;
    DialerModem &operator=(const DialerModem &) = delete;

    // Makes the pair and starts the script; false with the reason when not.
    bool start(QString *why)
    {
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (socat.isEmpty())
            return fail(why, QStringLiteral("socat is not installed (scripts/install-deps.sh installs it)"));
        if (!dir_.isValid())
            return fail(why, QStringLiteral("no temporary folder"));
        socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        socat_.start(socat, QStringList{QStringLiteral("pty,raw,echo=0,link=") + nearEnd(),
                                        QStringLiteral("pty,raw,echo=0,link=") + farEnd()});
        if (!socat_.waitForStarted(5000))
            return fail(why, QStringLiteral("socat did not start"));
        const QDeadlineTimer deadline(5000);
        while (!(QFileInfo::exists(nearEnd()) && QFileInfo::exists(farEnd()))) {
            if (deadline.hasExpired() || socat_.state() != QProcess::Running)
                return fail(why, QStringLiteral("socat made no pseudo-terminals"));
            QThread::msleep(5);
        }
        const QString script =
            qEnvironmentVariable("OSKELO_SOURCE_DIR") + QStringLiteral("/tests/comms/dialer_modem.py");
        script_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script_.start(QStringLiteral("/usr/bin/python3"),
                      QStringList{script, farEnd(), answer_, log("received"), log("sent")});
        if (!script_.waitForStarted(5000))
            return fail(why, QStringLiteral("the modem script did not start"));
        while (!script_.canReadLine()) {
            if (!script_.waitForReadyRead(5000))
                return fail(why, QStringLiteral("the modem script did not open its end"));
        }
        return true;
    }

    // The device the program opens.
    QString nearEnd() const { return dir_.filePath(QStringLiteral("A")); }
    QString farEnd() const { return dir_.filePath(QStringLiteral("B")); }
    QString folder() const { return dir_.path(); }

    // Everything the modem has received, and everything it has sent.
    QByteArray received() const { return read(log("received")); }
    QByteArray sent() const { return read(log("sent")); }

    // Waits (letting events run) until the modem has received `bytes` in all.
    bool waitForReceived(const QByteArray &bytes, int ms = 5000) const
    {
        const QDeadlineTimer deadline(ms);
        while (received() != bytes && !deadline.hasExpired())
            QTest::qWait(5);
        return received() == bytes;
    }

private:
    static bool fail(QString *why, const QString &reason)
    {
        if (why)
            *why = reason;
        return false;
    }
    QString log(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString answer_;
    QTemporaryDir dir_;
    QProcess socat_;
    QProcess script_;
};

} // namespace oskelo::testing
