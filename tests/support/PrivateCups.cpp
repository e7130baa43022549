/*
 * Sets up a throwaway CUPS server for a test process and drives it through command-line tools. The
 * constructor calls start(), which lays out the folders and configuration under root_, launches
 * cupsd, points the process environment at its socket and then calls addQueue(). A step that
 * cannot be done leaves its reason in skip_, so an empty skip_ means the queue is ready. The later
 * calls start short-lived programs through runProgram() and judge the queue by their exit codes,
 * their output and the files in the pdf folder. They rely on CUPS_SERVER, which start() sets.
 */
#include "tests/support/PrivateCups.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace oskelo::testing {

int runProgram(const QString &program, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // False after 30 seconds, but also when the program could not be started; kill() then has
    // nothing to end. The second wait lets the killed process be reaped before its output and
    // status are read.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    // A program that failed to start still has NormalExit and exit code 0, so without the check of
    // error() a missing tool would pass for success. A tool that exits with 1 gives 1; a killed
    // one gives -1.
    return p.exitStatus() == QProcess::NormalExit && p.error() != QProcess::FailedToStart ? p.exitCode() : -1;
}

PrivateCups::PrivateCups()
{
    // Keeps the rule that skip_ is empty only after a successful start, even if a failing path
    // gave no reason of its own.
    if (!start() && skip_.isEmpty())
        skip_ = QStringLiteral("the private print server could not be set up");
}

PrivateCups::~PrivateCups()
{
    if (cupsd_.state() != QProcess::NotRunning) {
        // It has no work left; it would take a minute over a clean stop.
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(2000)) {
            cupsd_.kill();
            cupsd_.waitForFinished();
        }
    }
    // This file lies in /etc/cups, outside root_, so the temporary folder's clean-up does not
    // reach it. The name is empty when start() gave up before choosing it.
    if (!instanceConfig_.isEmpty())
        QFile::remove(instanceConfig_);
}

bool PrivateCups::start()
{
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/cupsd"))
        || !QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf"))) {
        skip_ = QStringLiteral("cupsd or the cups-pdf backend is not installed");
        return false;
    }
    if (geteuid() != 0) {
        skip_ = QStringLiteral("a private cupsd runs the cups-pdf backend only as root");
        return false;
    }
    if (!root_.isValid()) {
        skip_ = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir root(root_.path());
    // The filters run as the print user: it must reach the server's folders.
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    for (const char *sub : {"spool", "tmp", "cache", "state", "log", "pdf", "pdf-spool"})
        root.mkdir(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(root.filePath(QStringLiteral("tmp"))).constData(), 01777);
    const QString socket = root.filePath(QStringLiteral("cups.sock"));
    const auto write = [](const QString &path, const QString &text) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    };
    write(root.filePath(QStringLiteral("cupsd.conf")),
          QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                         "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n")
              .arg(socket));
    write(root.filePath(QStringLiteral("cups-files.conf")),
          QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\nStateDir %1/state\n"
                         "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nAccessLog %1/log/access_log\n"
                         "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\nFatalErrors none\nSystemGroup root\n")
              .arg(root.path()));
    // The process id keeps test programs running at the same time apart. With id 4242 the queue is
    // oskelotest4242 and its file /etc/cups/cups-pdf-oskelotest4242.conf; addQueue() puts the same
    // name into the device URI, which is how the backend finds this file, so the two must stay
    // alike.
    queue_ = QStringLiteral("oskelotest%1").arg(QCoreApplication::applicationPid());
    instanceConfig_ = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(queue_);
    if (!write(instanceConfig_, QStringLiteral("Out %1/pdf\nAnonDirName %1/pdf\nSpool %1/pdf-spool\nLog %1/log\n")
                                    .arg(root.path()))) {
        skip_ = QStringLiteral("cannot write %1").arg(instanceConfig_);
        instanceConfig_.clear();
        return false;
    }

    cupsd_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With -f cupsd stays in the foreground, so cupsd_ is the server itself and the destructor can
    // stop it.
    cupsd_.start(QStringLiteral("/usr/sbin/cupsd"),
                 {QStringLiteral("-f"), QStringLiteral("-c"), root.filePath(QStringLiteral("cupsd.conf")),
                  QStringLiteral("-s"), root.filePath(QStringLiteral("cups-files.conf"))});
    if (!cupsd_.waitForStarted(5000)) {
        skip_ = QStringLiteral("cupsd did not start: %1").arg(cupsd_.errorString());
        return false;
    }
    // A started process is not yet listening: look for the socket up to 100 times, 50 ms apart,
    // about 5 seconds.
    for (int i = 0; i < 100 && !QFileInfo::exists(socket) && cupsd_.state() == QProcess::Running; ++i)
        QThread::msleep(50);
    if (!QFileInfo::exists(socket)) {
        skip_ = QStringLiteral("cupsd did not open its socket");
        return false;
    }
    // Set before addQueue(), because lpadmin inherits this environment and finds the server by it.
    // PRINTER and LPDEST would take precedence over the server's default queue, so they go.
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    return addQueue();
}

bool PrivateCups::addQueue()
{
    QString output;
    // After -p, -E makes the new queue enabled and accepting; placed before it, the option would
    // ask for encryption instead.
    if (run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue_, QStringLiteral("-E"), QStringLiteral("-v"),
                                        QStringLiteral("cups-pdf:/") + queue_, QStringLiteral("-P"),
                                        QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"),
                                        // The other renderers turn the fonts into pictures of
                                        // letters that pdftotext cannot read.
                                        QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo")},
            &output)
        != 0) {
        skip_ = QStringLiteral("lpadmin could not add the queue: %1").arg(output);
        return false;
    }
    if (run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), queue_}) != 0) {
        skip_ = QStringLiteral("lpadmin could not make the queue the default");
        return false;
    }
    return true;
}

int PrivateCups::run(const QString &program, const QStringList &args, QString *output) const
{
    return runProgram(program, args, output);
}

QStringList PrivateCups::unfinishedJobs() const
{
    QString output;
    run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("not-completed"), QStringLiteral("-o"), queue_},
        &output);
    return output.split(u'\n', Qt::SkipEmptyParts);
}

QString PrivateCups::waitForPrintedPdf() const
{
    // cups-pdf writes the job's PDF into its folder through Ghostscript: it
    // is there once it reads as a whole PDF.
    const QString folder = QDir(root_.path()).filePath(QStringLiteral("pdf"));
    // 300 rounds with 100 ms between them make the 30 seconds; the time pdfinfo takes comes on
    // top. Each round lists the folder afresh and tests one file, so a PDF still being written is
    // simply tried again. qWait() keeps the test's event loop running meanwhile.
    for (int i = 0; i < 300; ++i) {
        QDirIterator it(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
        const QString next = it.hasNext() ? it.next() : QString();
        QString info;
        if (!next.isEmpty() && runProgram(QStringLiteral("pdfinfo"), {next}, &info) == 0
            && QRegularExpression(QStringLiteral("Pages:\\s+[1-9]")).match(info).hasMatch())
            return next;
        QTest::qWait(100);
    }
    return {};
}

bool PrivateCups::restore()
{
    // lpstat fails for a queue that no longer exists, as after a test deleted it; it is then added
    // anew.
    if (run(QStringLiteral("lpstat"), {QStringLiteral("-p"), queue_}) != 0)
        return addQueue();
    // Jobs go before files, so that a waiting job does not print into the folder once it has been
    // emptied.
    run(QStringLiteral("cancel"), {QStringLiteral("-a"), queue_});
    QDirIterator printed(QDir(root_.path()).filePath(QStringLiteral("pdf")), QDir::Files, QDirIterator::Subdirectories);
    while (printed.hasNext())
        QFile::remove(printed.next());
    // Undoes what a test may have done with cupsreject, cupsdisable or another default printer.
    // The first command to fail ends the chain and gives false.
    return run(QStringLiteral("cupsaccept"), {queue_}) == 0 && run(QStringLiteral("cupsenable"), {queue_}) == 0
        && run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), queue_}) == 0;
}

} // namespace oskelo::testing
