// Printing for real: the main window's print command through the same
// layout code to a PDF file read back by pdftotext, and through a private
// CUPS server whose default queue is a cups-pdf printer.

#include "tests/mainwindow/MainWindowHarness.h"
#include "tests/support/PrivateCups.h"
#include "widgets/print/Printers.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace oskelo;
using namespace oskelo::testing;

namespace {

// The -layout option keeps the text placed as on the page, and the dash sends the result to
// standard output, where it is captured. Nothing is written beside the PDF.
QString pdfText(const QString &pdf)
{
    QString text;
    runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &text);
    return text;
}

// Takes the number from the "Pages:" line that pdfinfo prints. Without such a line the result is
// -1, which no check on a page count accepts.
int pdfPages(const QString &pdf)
{
    QString info;
    runProgram(QStringLiteral("pdfinfo"), {pdf}, &info);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The lines that hold something, trailing blanks dropped.
QStringList filledLines(const QString &text)
{
    // Trimming also removes the form feed that pdftotext puts between pages. Otherwise the first
    // line of a later page would carry it in front and wouldn't match the plain text the tests
    // look for.
    QStringList out;
    for (const QString &line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && t != u"\f")
            out << t;
    }
    return out;
}

} // namespace

// The tests swap the harness's recording printer for a real one, either a PDF file or the system's
// default queue, and run the same print command. The harness is new for each test, while the CUPS
// server is started once and shared. Tests that change its queue rely on cleanup() to put it back,
// and tests that need the server skip themselves when it can't run.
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
    void queueThatTakesNoJob_data();
    void queueThatTakesNoJob();
    void noDefaultPrinter();

private:
    std::unique_ptr<MainWindowHarness> h;
    // One folder for the whole run, so each test has to use a file name of its own.
    QTemporaryDir out;
    std::unique_ptr<PrivateCups> cups;
};

void tst_printing::initTestCase()
{
    QVERIFY(out.isValid());
    // Without this program the PDF texts can't be read, so the run stops here instead of failing
    // test by test.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "pdftotext (poppler-utils)");
    cups = std::make_unique<PrivateCups>();
    // Only a warning: the two PDF tests need no print server and still run.
    if (!cups->skipReason().isEmpty())
        qWarning("CUPS tests will skip: %s", qPrintable(cups->skipReason()));
}

void tst_printing::cleanupTestCase()
{
    cups.reset();
}

void tst_printing::init() { h = std::make_unique<MainWindowHarness>(); }
void tst_printing::cleanup()
{
    // The window goes first, so nothing in it can still be using the queue while the server is
    // being reset.
    h.reset();
    // Undoes what a test did to the queue, such as stopping or deleting it. A failed restore is
    // reported here, because every later CUPS test would start from a wrong state.
    if (cups->skipReason().isEmpty())
        QVERIFY2(cups->restore(), qPrintable(cups->skipReason()));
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
    // Nine lines are printed but only two hold anything: the name, and the city line, which is cut
    // down to its comma by trimming.
    QCOMPARE(filledLines(pdfText(pdf)), (QStringList{"Ann", ","}));
    QCOMPARE(pdfPages(pdf), 1);
}

void tst_printing::notesLongerThanAPage()
{
    const QString pdf = QDir(out.path()).filePath(QStringLiteral("notes.pdf"));
    PdfFilePrinter printer(pdf);
    installTextPrinter(&printer);
    // The notes are 300 short numbered lines, to be followed over the page breaks, and one line of
    // 200 words that is far wider than the paper.
    QStringList notes;
    for (int i = 1; i <= 300; ++i)
        notes << QStringLiteral("note line %1").arg(i);
    QString longLine;
    for (int i = 1; i <= 200; ++i)
        longLine += QStringLiteral("word%1 ").arg(i);
    notes << longLine.trimmed();
    // An empty table is enough, since printing the notes needs no chosen contact.
    h->showWithTable({});
    h->window->setNotesText(notes.join(QStringLiteral("\r\n")));
    h->find<QTabWidget>("SSTab1")->setCurrentIndex(1);
    h->item("mnuPrint")->trigger();
    QVERIFY(h->fixture.dialogs.shown().isEmpty());

    const QString text = pdfText(pdf);
    const int pages = pdfPages(pdf);
    // At about 78 lines a page, 300 lines fill three pages and run on to a fourth, before the
    // wrapped long line is added.
    QVERIFY2(pages >= 4, qPrintable(QString::number(pages))); // about 78 lines a page
    const QStringList lines = filledLines(text);
    for (int i = 1; i <= 300; ++i)
        QVERIFY2(lines.count(QStringLiteral("note line %1").arg(i)) == 1, qPrintable(QString::number(i)));
    // The long line wraps within the page instead of running off it.
    const QStringList words = text.simplified().split(u' ');
    // Every word must come out whole, which shows that the wrap happens between words and that
    // none is cut off at the margin.
    for (int i = 1; i <= 200; ++i)
        QVERIFY2(words.contains(QStringLiteral("word%1").arg(i)), qPrintable(QString::number(i)));
    QVERIFY(!lines.contains(longLine.trimmed()));
}

void tst_printing::defaultCupsPrinterGetsTheJob()
{
    if (!cups->skipReason().isEmpty())
        QSKIP(qPrintable(cups->skipReason()));
    installTextPrinter(nullptr); // the system's default printer
    h->showWithTable({makeRecord({QStringLiteral("Carla Cups"), QStringLiteral("555-0199")})});
    state().CurrentRecord = 1;
    QString panel;
    h->fixture.setStatusWait([&](std::chrono::milliseconds) { panel = h->window->panelText(1); });
    h->item("mnuPrint")->trigger();
    QCOMPARE(h->fixture.dialogs.messages(), QStringList());
    QCOMPARE(panel, QStringLiteral("Job submitted to default printer!"));

    // The success message only says that the job was handed over. The PDF is written later by
    // another process, so the test has to wait for it.
    const QString found = cups->waitForPrintedPdf();
    QVERIFY2(!found.isEmpty(), "cups-pdf wrote no whole PDF within 30 seconds");
    const QString text = pdfText(found);
    QVERIFY2(text.contains(QStringLiteral("Carla Cups")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("555-0199")));
}

void tst_printing::queueThatTakesNoJob_data()
{
    QTest::addColumn<QString>("command"); // what the printer's owner did to the queue
    QTest::addColumn<QString>("said");    // what the message must say besides the queue's name
    QTest::newRow("rejecting jobs") << "cupsreject" << "not accepting jobs";
    QTest::newRow("stopped") << "cupsdisable" << "stopped";
}

void tst_printing::queueThatTakesNoJob()
{
    QFETCH(QString, command);
    QFETCH(QString, said);
    if (!cups->skipReason().isEmpty())
        QSKIP(qPrintable(cups->skipReason()));
    // The queue is changed before printing, and an exit code of 0 is required. Otherwise the test
    // would print to a working queue and fail for the wrong reason.
    QCOMPARE(cups->run(command, {cups->queue()}), 0);
    installTextPrinter(nullptr);
    h->showWithTable({makeRecord({QStringLiteral("Ann")})});
    state().CurrentRecord = 1;
    h->clickButton("Print");
    const QStringList messages = h->fixture.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(cups->queue()) && messages[0].contains(said), qPrintable(messages[0]));
    QCOMPARE(h->fixture.statusWaits(), 0);
    // The panel still shows the file path, so the success message was not put up and left
    // standing.
    QCOMPARE(h->window->panelText(1), QStringLiteral("File: ") + state().CurrentFilePath);
    // Nothing is left waiting to come out when the queue is started again.
    QCOMPARE(cups->unfinishedJobs(), QStringList());
}

void tst_printing::noDefaultPrinter()
{
    if (!cups->skipReason().isEmpty())
        QSKIP(qPrintable(cups->skipReason()));
    // Deleting the only queue leaves the server without a default printer; cleanup() sets it up
    // again.
    QCOMPARE(cups->run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), cups->queue()}), 0);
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
