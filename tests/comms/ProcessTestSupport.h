#pragma once
// Ending the helper programs the comms tests start (servers, the modem
// stand-in), without the network namespace code that only some of them need.

#include <QProcess>

namespace oskelo::testing {

// Asks `p` to end, and kills it if it has not within three seconds, so a
// helper that hangs cannot keep the test waiting.
inline void stopProcess(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

} // namespace oskelo::testing
