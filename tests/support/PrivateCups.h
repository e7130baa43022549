#pragma once
// A print server of the test's own: cupsd on a socket in a temporary folder,
// with one cups-pdf queue as its default printer, which writes every job it
// prints as a PDF file into a folder of the server's. Every print client of
// the test process (Qt's and the program's own) asks this server, through
// CUPS_SERVER. The cups-pdf backend runs only as root: as any other user
// (or without cupsd or cups-pdf) the server is not started and skipReason()
// says why.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace oskelo::testing {

class PrivateCups
{
public:
    PrivateCups();  // starts the server and adds the queue
    ~PrivateCups(); // stops it and removes the queue's cups-pdf configuration

    PrivateCups(const PrivateCups &) = delete;
    PrivateCups &operator=(const PrivateCups &) = delete;

    // Empty when the server runs.
    const QString &skipReason() const { return skip_; }
    // The queue's name, also the default printer's.
    const QString &queue() const { return queue_; }

    // Runs one of the CUPS commands (lpadmin, cupsreject, cupsdisable, lpstat,
    // ...) against this server; its exit code, -1 when it did not end, and
    // its output in `output`.
    int run(const QString &program, const QStringList &args, QString *output = nullptr) const;

    // The jobs of the queue that have not ended (printing, waiting, held or
    // stopped), one line each as lpstat gives them.
    QStringList unfinishedJobs() const;

    // The first whole PDF that cups-pdf has written, waiting for it up to
    // 30 seconds; empty when none came.
    QString waitForPrintedPdf() const;

    // The queue as it was added: accepting, running, the default, with no
    // job left in it and no PDF printed. False when that could not be made.
    bool restore();

private:
    bool start();
    bool addQueue();

    QTemporaryDir root_;
    QProcess cupsd_;
    QString queue_;
    QString instanceConfig_; // cups-pdf reads an instance's configuration from /etc/cups only
    QString skip_;
};

// Runs `program` to its end (30 seconds at most); its exit code, -1 when it
// did not end normally, and its output, standard error included.
int runProgram(const QString &program, const QStringList &args, QString *output = nullptr);

} // namespace oskelo::testing
