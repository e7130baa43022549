#pragma once
// A CUPS print queue, asked directly. Qt's print engine hands its finished
// document to CUPS and drops CUPS's answer, so a queue that refused the job,
// one that was stopped and one removed in the meantime all looked as if the
// job had been sent. The program makes the document as a PDF file itself,
// hands it over with these calls and reads what CUPS did with it.
//
// Every call asks the print server of the process's CUPS settings
// (CUPS_SERVER, the client configuration) and blocks until it answers.

#include <QString>

namespace oskelo {

struct PrintQueueState
{
    bool known = false;   // the server answered for the queue; nothing below holds otherwise
    bool stopped = false; // it keeps its jobs instead of printing them
    QString message;      // what the queue's owner or its driver last said; may be empty
};

// The queue `name` ("queue" or "queue/instance", as Qt names printers).
PrintQueueState printQueueState(const QString &name);

// Hands the PDF file at `pdfPath` to the queue `name` as one job titled
// `title`, on paper `media` (a page size name such as "A4"; empty: the
// queue's own). Returns the job's id, or 0 with the server's reason in
// `why`.
int submitPdfJob(const QString &name, const QString &pdfPath, const QString &title, const QString &media,
                 QString &why);

enum class PrintJobState { Unknown, Pending, Held, Processing, Stopped, Cancelled, Aborted, Completed };

struct PrintJobStatus
{
    PrintJobState state = PrintJobState::Unknown; // Unknown: the server gave no answer
    QString message;                              // the server's word on the job; may be empty
};

PrintJobStatus printJobStatus(int id);

// Cancels job `id` of the queue `name`; a job that has ended stays as it was.
void cancelPrintJob(const QString &name, int id);

// Whether a job just handed to the queue `name` will come out, from the
// job's status and the queue's state read after the hand-over: empty when
// it will, else the reason as a sentence for the user. A job that waits on
// a stopped queue counts as not printed (the caller cancels it), so that
// the job does not come out later, after the user was told it failed and
// printed it again elsewhere.
QString jobNotPrinted(const QString &name, const PrintJobStatus &job, const PrintQueueState &queue);

// The sentence for a queue that is stopped before anything is handed to it.
QString stoppedQueueText(const QString &name, const PrintQueueState &queue);

} // namespace oskelo
