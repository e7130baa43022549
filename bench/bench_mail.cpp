// A send with STARTTLS and AUTH on the loopback: the composer's time from
// Send to "Message sent!" beside the same send by Python's smtplib (a new
// connection each time: EHLO, STARTTLS, EHLO, AUTH PLAIN, MAIL, RCPT, DATA,
// QUIT, the certificate checked against the same authority), both against
// one aiosmtpd that serves a certificate from a test authority made with
// openssl. The password is typed once, before the timing, as a person types
// it at the first send of a run.
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "bench/support/WindowBench.h"
#include "comms/MailAccount.h"
#include "core/Keyring.h"
#include "comms/frmMail.h"
#include "core/Platform.h"
#include "core/ProgramState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace oskelo;

namespace {

const QString Password = QStringLiteral("bench-password");

class Answers final : public Dialogs
{
public:
    void message(const QString &) override {}
    bool askYesNo(const QString &) override { return false; }
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    QString passwordBox(const QString &, const QString &) override { return Password; }
    std::optional<QString> chooseFile(const FileRequest &) override { return std::nullopt; }
};

class NoKeyring final : public Keyring
{
public:
    void read(const QString &, std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    void write(const QString &, const QString &, std::function<void(bool)> done) override { done(false); }
};

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The server, its certificates and the settings, for the whole run.
struct Setup
{
    QTemporaryDir dir;
    quint16 port = freePort();
    QProcess server;
    Answers answers;
    NoKeyring keyring;
    bool ready = false;

    Setup()
    {
        const QString source = QStringLiteral(OSKELO_SOURCE_DIR "/tests/comms/");
        if (QProcess::execute(QStringLiteral("/bin/sh"), {source + "make_test_certs.sh", dir.path()}) != 0)
            return;
        // Both clients trust the test authority alone, so that both build
        // the same small store at each handshake.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(dir.filePath(QStringLiteral("ca.crt"))));
        QSslConfiguration::setDefaultConfiguration(tls);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral("/usr/bin/python3"),
                     {source + "smtp_tls_server.py", "--port", QString::number(port), "--cert",
                      dir.filePath("good.crt"), "--key", dir.filePath("good.key"), "--password", Password,
                      "--record", dir.filePath("record"), "--box", dir.filePath("box")});
        if (!server.waitForReadyRead(20000))
            return;
        installDialogs(&answers);
        oskelo::testing::setKeyring(&keyring);
        oskelo::testing::setSmtpPause([](std::chrono::milliseconds) {});
        state().SettingsPath = dir.filePath(QStringLiteral("oskelo.ini"));
        writeMailAccount({QStringLiteral("localhost"), port, SmtpSecurity::StartTls, true, QStringLiteral("ann")});
        ready = true;
    }
    ~Setup()
    {
        installDialogs(nullptr);
        oskelo::testing::setKeyring(nullptr);
        server.terminate();
        server.waitForFinished(3000);
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

const QString Body = QStringLiteral("Hello Bob,\nsee you at noon.\nAnn");

void BM_ComposerSend(benchmark::State &state)
{
    if (!setup().ready) {
        state.SkipWithError("the mail server did not start");
        return;
    }
    oskelo::state().CurrentRecord = 0;
    auto *w = new frmMail;
    w->findChild<QLineEdit *>("Text1")->setText(QStringLiteral("bob@example.org"));
    w->findChild<QLineEdit *>("Text2")->setText(QStringLiteral("Ann Smith"));
    w->findChild<QLineEdit *>("Text3")->setText(QStringLiteral("ann@example.org"));
    w->findChild<QLineEdit *>("Text4")->setText(QStringLiteral("Plans"));
    w->findChild<QPlainTextEdit *>("Text5")->setPlainText(Body);
    w->show();
    auto *send = w->findChild<QPushButton *>("Command1");
    const auto sendOnce = [&] {
        send->click();
        QElapsedTimer t;
        t.start();
        while (w->statusText() != u"Message sent!" && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return w->statusText() == u"Message sent!";
    };
    if (!sendOnce()) { // the password is typed here, once
        state.SkipWithError("the composer did not send");
        delete w;
        return;
    }
    for (auto _ : state) {
        if (!sendOnce()) {
            state.SkipWithError("the composer did not send");
            break;
        }
    }
    delete w;
}

void BM_SmtplibSend(benchmark::State &state)
{
    if (!setup().ready) {
        state.SkipWithError("the mail server did not start");
        return;
    }
    // One Python for the whole run; each line on its input is one send.
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {"-c", QStringLiteral(R"(
import smtplib, ssl, sys
from email.message import EmailMessage
context = ssl.create_default_context(cafile=sys.argv[1])
m = EmailMessage()
m["To"] = "bob@example.org"; m["From"] = "Ann Smith <ann@example.org>"; m["Subject"] = "Plans"
m.set_content(sys.argv[3])
while sys.stdin.readline():
    with smtplib.SMTP("localhost", int(sys.argv[2])) as s:
        s.starttls(context=context)
        s.login("ann", sys.argv[4])
        s.send_message(m)
    print("sent", flush=True)
)"),
                  setup().dir.filePath("ca.crt"), QString::number(setup().port), Body, Password});
    python.waitForStarted();
    const auto sendOnce = [&] {
        python.write("\n");
        while (!python.canReadLine()) {
            if (!python.waitForReadyRead(10000))
                return false;
        }
        return python.readLine().startsWith("sent");
    };
    sendOnce();
    for (auto _ : state) {
        if (!sendOnce()) {
            state.SkipWithError("smtplib did not send");
            break;
        }
    }
    python.closeWriteChannel();
    python.waitForFinished(5000);
}

} // namespace

BENCHMARK(BM_ComposerSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_SmtplibSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

int main(int argc, char **argv)
{
    return bench::runWindowBenchmarks(argc, argv);
}
