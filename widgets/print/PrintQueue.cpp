/*
 * Asks CUPS about a print queue, hands it a PDF file, follows the job and puts failures into words
 * for the user. Both state queries build an IPP request around a URI, send it through one helper
 * that owns the answer, and copy what they need into plain structs. A query without a usable
 * answer leaves its struct at the defaults, which the wording functions do not count as a failure.
 * Submitting and cancelling go through CUPS's own job calls instead.
 */
#include "widgets/print/PrintQueue.h"

#include <QByteArray>
#include <QFile>

#include <cups/cups.h>

#include <iterator>
#include <memory>

namespace oskelo {
namespace {

struct IppDelete
{
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// Qt names a printer's instance after a slash; CUPS knows the queue alone.
QByteArray queueName(const QString &name)
{
    // "Office/duplex" becomes "Office"; a name without a slash passes unchanged.
    return name.section(u'/', 0, 0).toUtf8();
}

// The formatted path is percent-encoded, so a queue "Front Desk" gives a path ending in
// /printers/Front%20Desk. The host in the URI only names the object: the connection used by ask()
// decides which server is asked.
QByteArray localUri(const char *resource, const QByteArray &rest)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "%s%s", resource,
                     rest.constData());
    return QByteArray(uri);
}

// The answer to `request` (which it takes), or null when the server gave none
// or refused.
Ipp ask(ipp_t *request)
{
    // cupsDoRequest frees the request even when it fails, so no caller may use or delete it
    // afterwards.
    Ipp response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    // IPP numbers its success codes from zero up to this one; anything higher is a redirection or
    // an error. A refused response is still freed here by its owner.
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return nullptr;
    return response;
}

// The string from ippGetString belongs to the response, so it is copied before the caller's
// response goes. A missing attribute reads as empty.
QString text(ipp_t *response, const char *attribute)
{
    ipp_attribute_t *a = ippFindAttribute(response, attribute, IPP_TAG_TEXT);
    const char *value = a ? ippGetString(a, 0, nullptr) : nullptr;
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

QString lastError()
{
    const QString why = QString::fromUtf8(cupsLastErrorString()).trimmed();
    return why.isEmpty() ? QStringLiteral("the print server gave no reason") : why;
}

// " (what it said)", or nothing.
QString saying(const QString &message)
{
    return message.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(message);
}

} // namespace

PrintQueueState printQueueState(const QString &name)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 localUri("/printers/", queueName(name)).constData());
    static const char *const wanted[] = {"printer-state", "printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr,
                  wanted);
    const Ipp response = ask(request);
    PrintQueueState state;
    if (!response)
        return state;
    ipp_attribute_t *printerState = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
    if (!printerState)
        return state;
    // Set only once printer-state was found, so an answer without it counts as no answer.
    state.known = true;
    state.stopped = ippGetInteger(printerState, 0) == IPP_PSTATE_STOPPED;
    state.message = text(response.get(), "printer-state-message");
    return state;
}

int submitPdfJob(const QString &name, const QString &pdfPath, const QString &title, const QString &media,
                 QString &why)
{
    cups_option_t *options = nullptr;
    int optionCount = 0;
    if (!media.isEmpty())
        optionCount = cupsAddOption("media", media.toUtf8().constData(), optionCount, &options);
    const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, queueName(name).constData(),
                                  QFile::encodeName(pdfPath).constData(), title.toUtf8().constData(), optionCount,
                                  options);
    // CUPS has finished with the options by now, and freeing them before the check covers both the
    // failure and the success path.
    cupsFreeOptions(optionCount, options);
    if (id <= 0) {
        why = lastError();
        return 0;
    }
    return id;
}

PrintJobStatus printJobStatus(int id)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                 localUri("/jobs/", QByteArray::number(id)).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char *const wanted[] = {"job-state", "job-printer-state-message", "job-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr,
                  wanted);
    const Ipp response = ask(request);
    PrintJobStatus status;
    // No response and a response without job-state end alike, as Unknown.
    ipp_attribute_t *jobState = response ? ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM) : nullptr;
    if (!jobState)
        return status;
    switch (ippGetInteger(jobState, 0)) {
    case IPP_JSTATE_PENDING: status.state = PrintJobState::Pending; break;
    case IPP_JSTATE_HELD: status.state = PrintJobState::Held; break;
    case IPP_JSTATE_PROCESSING: status.state = PrintJobState::Processing; break;
    case IPP_JSTATE_STOPPED: status.state = PrintJobState::Stopped; break;
    case IPP_JSTATE_CANCELED: status.state = PrintJobState::Cancelled; break;
    case IPP_JSTATE_ABORTED: status.state = PrintJobState::Aborted; break;
    case IPP_JSTATE_COMPLETED: status.state = PrintJobState::Completed; break;
    default: break;
    }
    status.message = text(response.get(), "job-state-message");
    // The job's own message comes first; the printer's message is used only when the job has none.
    if (status.message.isEmpty())
        status.message = text(response.get(), "job-printer-state-message");
    return status;
}

void cancelPrintJob(const QString &name, int id)
{
    // The final 0 cancels the job without purging it from the server.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queueName(name).constData(), id, 0);
}

QString stoppedQueueText(const QString &name, const PrintQueueState &queue)
{
    // Both values go into one arg call, so a "%2" inside a printer's name is not taken for a
    // placeholder. With the message "Paused" the text reads: is stopped (Paused), so nothing was
    // printed.
    return QStringLiteral("The printer \"%1\" is stopped%2, so nothing was printed. Start it again in the system's "
                          "printer settings and try again.")
        .arg(name, saying(queue.message));
}

QString jobNotPrinted(const QString &name, const PrintJobStatus &job, const PrintQueueState &queue)
{
    switch (job.state) {
    case PrintJobState::Cancelled:
        return QStringLiteral("The print job on \"%1\" was cancelled%2.").arg(name, saying(job.message));
    case PrintJobState::Aborted:
        return QStringLiteral("The printer \"%1\" could not print the job%2.").arg(name, saying(job.message));
    case PrintJobState::Stopped:
        return QStringLiteral("The printer \"%1\" stopped the job%2, so nothing was printed.")
            .arg(name, saying(job.message));
    case PrintJobState::Pending:
    case PrintJobState::Held:
        // Waiting is normal on a running queue, so a pending or held job fails only when the queue
        // is known to be stopped.
        return queue.known && queue.stopped ? stoppedQueueText(name, queue) : QString();
    case PrintJobState::Unknown:
    case PrintJobState::Processing:
    case PrintJobState::Completed:
        break;
    }
    return {};
}

} // namespace oskelo
