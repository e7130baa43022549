// Printing for real: the main window's print command through the same
// layout code to a PDF file read back by pdftotext, and through a private
// CUPS server whose default queue is a cups-pdf printer.

#include "tests/mainwindow/MainWindowHarness.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

QString pdfText(const QString &pdf)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

int pdfPages(const QString &pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The lines that hold something, trailing blanks dropped.
QStringList filledLines(const QString &text)
{
    QStringList out;
    for (const QString &line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && t != u"\f")
            out << t;
    }
    return out;
}

} // namespace

class tst_printing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void recordOfANameOnly();
    void notesLongerThanAPage();
    void defaultCupsPrinterGetsTheJob();
    void noDefaultPrinter();

private:
    bool startCups();
    void stopCups();

    std::unique_ptr<MainWindowHarness> h;
    QTemporaryDir out;

    // The private print server.
    QTemporaryDir cupsRoot;
    QProcess cupsd;
    QString instance;       // the cups-pdf instance, also the queue's name
    QString instanceConfig; // its configuration file, which cups-pdf reads from /etc/cups only
    QString cupsSkip;
};

bool tst_printing::startCups()
{
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/cupsd"))
        || !QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf"))) {
        cupsSkip = QStringLiteral("cupsd or the cups-pdf backend is not installed");
        return false;
    }
    if (geteuid() != 0) {
        cupsSkip = QStringLiteral("a private cupsd runs the cups-pdf backend only as root");
        return false;
    }
    if (!cupsRoot.isValid()) {
        cupsSkip = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir root(cupsRoot.path());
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
    instance = QStringLiteral("oskelotest%1").arg(QCoreApplication::applicationPid());
    instanceConfig = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(instance);
    if (!write(instanceConfig, QStringLiteral("Out %1/pdf\nAnonDirName %1/pdf\nSpool %1/pdf-spool\nLog %1/log\n")
                                   .arg(root.path()))) {
        cupsSkip = QStringLiteral("cannot write %1").arg(instanceConfig);
        instanceConfig.clear();
        return false;
    }

    cupsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                {QStringLiteral("-f"), QStringLiteral("-c"), root.filePath(QStringLiteral("cupsd.conf")),
                 QStringLiteral("-s"), root.filePath(QStringLiteral("cups-files.conf"))});
    if (!cupsd.waitForStarted(5000)) {
        cupsSkip = QStringLiteral("cupsd did not start: %1").arg(cupsd.errorString());
        return false;
    }
    for (int i = 0; i < 100 && !QFileInfo::exists(socket) && cupsd.state() == QProcess::Running; ++i)
        QThread::msleep(50);
    if (!QFileInfo::exists(socket)) {
        cupsSkip = QStringLiteral("cupsd did not open its socket");
        return false;
    }
    // Every print client of this process, Qt's included, asks this server.
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    int code = 0;
    const QString added = run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), instance, QStringLiteral("-E"),
                                                          QStringLiteral("-v"), QStringLiteral("cups-pdf:/") + instance,
                                                          QStringLiteral("-P"),
                                                          QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"),
                                                          // The other renderers turn the fonts into pictures
                                                          // of letters that pdftotext cannot read.
                                                          QStringLiteral("-o"),
                                                          QStringLiteral("pdftops-renderer-default=pdftocairo")},
                              &code);
    if (code != 0) {
        cupsSkip = QStringLiteral("lpadmin could not add the queue: %1").arg(added);
        return false;
    }
    run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), instance}, &code);
    if (code != 0) {
        cupsSkip = QStringLiteral("lpadmin could not make the queue the default");
        return false;
    }
    return true;
}

void tst_printing::stopCups()
{
    if (cupsd.state() != QProcess::NotRunning) {
        // It has no work left; it would take a minute over a clean stop.
        cupsd.terminate();
        if (!cupsd.waitForFinished(2000)) {
            cupsd.kill();
            cupsd.waitForFinished();
        }
    }
    if (!instanceConfig.isEmpty())
        QFile::remove(instanceConfig);
}

void tst_printing::initTestCase()
{
    QVERIFY(out.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "pdftotext (poppler-utils)");
    if (!startCups())
        qWarning("CUPS tests will skip: %s", qPrintable(cupsSkip));
}

void tst_printing::cleanupTestCase()
{
    stopCups();
}

void tst_printing::init() { h = std::make_unique<MainWindowHarness>(); }
void tst_printing::cleanup()
{
    h.reset();
}

void tst_printing::recordOfANameOnly()
{
    const QString pdf = QDir(out.path()).filePath(QStringLiteral("record.pdf"));
    PdfFilePrinter printer(pdf);
    installTextPrinter(&printer);
    h->showWithTable({makeRecord({QStringLiteral("Ann")})});
    state().CurrentRecord = 1;
    h->item("mnuPrint")->trigger();
    QVERIFY(h->fixture.dialogs.shown().isEmpty());
    QCOMPARE(filledLines(pdfText(pdf)), (QStringList{"Ann", ","}));
    QCOMPARE(pdfPages(pdf), 1);
}

void tst_printing::notesLongerThanAPage()
{
    const QString pdf = QDir(out.path()).filePath(QStringLiteral("notes.pdf"));
    PdfFilePrinter printer(pdf);
    installTextPrinter(&printer);
    QStringList notes;
    for (int i = 1; i <= 300; ++i)
        notes << QStringLiteral("note line %1").arg(i);
    QString longLine;
    for (int i = 1; i <= 200; ++i)
        longLine += QStringLiteral("word%1 ").arg(i);
    notes << longLine.trimmed();
    h->showWithTable({});
    h->window->setNotesText(notes.join(QStringLiteral("\r\n")));
    h->find<QTabWidget>("SSTab1")->setCurrentIndex(1);
    h->item("mnuPrint")->trigger();
    QVERIFY(h->fixture.dialogs.shown().isEmpty());

    const QString text = pdfText(pdf);
    const int pages = pdfPages(pdf);
    QVERIFY2(pages >= 4, qPrintable(QString::number(pages))); // about 78 lines a page
    const QStringList lines = filledLines(text);
    for (int i = 1; i <= 300; ++i)
        QVERIFY2(lines.count(QStringLiteral("note line %1").arg(i)) == 1, qPrintable(QString::number(i)));
    // The long line wraps within the page instead of running off it.
    const QStringList words = text.simplified().split(u' ');
    for (int i = 1; i <= 200; ++i)
        QVERIFY2(words.contains(QStringLiteral("word%1").arg(i)), qPrintable(QString::number(i)));
    QVERIFY(!lines.contains(longLine.trimmed()));
}

void tst_printing::defaultCupsPrinterGetsTheJob()
{
    if (!cupsSkip.isEmpty())
        QSKIP(qPrintable(cupsSkip));
    installTextPrinter(nullptr); // the system's default printer
    h->showWithTable({makeRecord({QStringLiteral("Carla Cups"), QStringLiteral("555-0199")})});
    state().CurrentRecord = 1;
    QString panel;
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { panel = h->window->panelText(1); });
    h->item("mnuPrint")->trigger();
    QCOMPARE(h->fixture.dialogs.messages(), QStringList());
    QCOMPARE(panel, QStringLiteral("Job submitted to default printer!"));

    // cups-pdf writes the job's PDF into its folder through Ghostscript: it
    // is there once it reads as a whole PDF.
    const QString folder = QDir(cupsRoot.path()).filePath(QStringLiteral("pdf"));
    QString found;
    for (int i = 0; i < 300 && found.isEmpty(); ++i) {
        QDirIterator it(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
        const QString next = it.hasNext() ? it.next() : QString();
        if (!next.isEmpty() && pdfPages(next) > 0)
            found = next;
        else
            QTest::qWait(100);
    }
    QVERIFY2(!found.isEmpty(), "cups-pdf wrote no whole PDF within 30 seconds");
    const QString text = pdfText(found);
    QVERIFY2(text.contains(QStringLiteral("Carla Cups")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("555-0199")));
}

void tst_printing::noDefaultPrinter()
{
    if (!cupsSkip.isEmpty())
        QSKIP(qPrintable(cupsSkip));
    int code = 0;
    run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), instance}, &code);
    QCOMPARE(code, 0);
    installTextPrinter(nullptr);
    h->showWithTable({makeRecord({QStringLiteral("Ann")})});
    state().CurrentRecord = 1;
    h->item("mnuPrint")->trigger();
    QCOMPARE(h->fixture.dialogs.messages(),
             QStringList{"There is no default printer. Set one up in the system's printer settings and try again."});
    QCOMPARE(h->fixture.statusWaits(), 0);
}

QTEST_MAIN(tst_printing)
#include "tst_printing.moc"
