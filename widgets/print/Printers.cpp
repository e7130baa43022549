#include "widgets/print/Printers.h"

#include "core/TextLines.h"
#include "widgets/print/PrintQueue.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace oskelo {

bool printTextOn(QPrinter &printer, const QString &text, QString &why)
{
    // A painter on a printer draws one page and cuts everything below it: a
    // text document breaks the pages and wraps long lines.
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setPlainText(crlfToLf(text));

    // Some drivers and the PDF writer give no margins at all; text right at
    // the paper's edge is cut by most printers.
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    if (margins.left() < 10 || margins.top() < 10 || margins.right() < 10 || margins.bottom() < 10)
        printer.setPageMargins(QMarginsF(std::max(margins.left(), 15.0), std::max(margins.top(), 15.0),
                                         std::max(margins.right(), 15.0), std::max(margins.bottom(), 15.0)),
                               QPageLayout::Millimeter);

    QPainter painter;
    if (!painter.begin(&printer)) {
        why = QStringLiteral("The printer could not be started.");
        return false;
    }
    document.documentLayout()->setPaintDevice(&printer);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const qreal pageHeight = page.height();
    document.setPageSize(page.size());
    // The layout is lazy; the lines of every page must exist before they
    // are sorted onto the pages.
    document.documentLayout()->documentSize();

    // The layout moves a line that would cross a page's foot to the next
    // page. Each line is drawn on its own page only: drawing the document
    // through a clip per page would put a moved line's paragraph on both
    // pages, hidden on one but still there for text extraction and
    // screen readers.
    struct PlacedLine
    {
        QTextLine line;
        QPointF at; // the paragraph's place in the document
    };
    QList<QList<PlacedLine>> pages(1);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal top = layout->position().y() + line.y();
            const auto index = qsizetype(std::max<qreal>(0, top / pageHeight + 1e-6));
            if (pages.size() <= index)
                pages.resize(index + 1);
            pages[index] << PlacedLine{line, layout->position()};
        }
    }
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0 && !printer.newPage()) {
            painter.end();
            why = QStringLiteral("The printer could not start page %1.").arg(p + 1);
            return false;
        }
        painter.save();
        painter.translate(0, -qreal(p) * pageHeight);
        for (const PlacedLine &placed : pages[p])
            placed.line.draw(&painter, placed.at);
        painter.restore();
    }
    if (!painter.end()) {
        why = QStringLiteral("The print job could not be finished.");
        return false;
    }
    return true;
}

bool DefaultPrinter::printText(const QString &text, QString &why)
{
    // QPrinter() with no printer still looks valid (it falls back to a PDF
    // file): ask for the default printer itself.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        why = QStringLiteral("There is no default printer. Set one up in the system's printer settings and try again.");
        return false;
    }
    const QString name = info.printerName();
    QPrinter printer(info, QPrinter::HighResolution);
    if (!printer.isValid()) {
        why = QStringLiteral("The default printer \"%1\" cannot be used.").arg(name);
        return false;
    }
    // A stopped queue still takes jobs and keeps them: nothing comes out
    // now, and the job would come out later, unasked.
    const PrintQueueState before = printQueueState(name);
    if (before.known && before.stopped) {
        why = stoppedQueueText(name, before);
        return false;
    }

    // Qt's own hand-over to the print system drops its answer: the document
    // is made here as the PDF file that Qt would have sent, on the printer's
    // paper, and handed over by us.
    QTemporaryFile document(QDir::temp().filePath(QStringLiteral("oskelo-print-XXXXXX.pdf")));
    if (!document.open()) {
        why = QStringLiteral("The print job could not be made: %1").arg(document.errorString());
        return false;
    }
    document.close();
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(document.fileName());
    pdf.setDocName(QStringLiteral("Oskelo"));
    pdf.setPageLayout(printer.pageLayout());
    if (!printTextOn(pdf, text, why))
        return false;

    QString refused;
    const int job = submitPdfJob(name, document.fileName(), QStringLiteral("Oskelo"),
                                 printer.pageLayout().pageSize().key(), refused);
    if (job == 0) {
        why = QStringLiteral("The printer \"%1\" did not take the job: %2").arg(name, refused);
        return false;
    }
    // The queue may have been stopped, or the job cancelled, since the look
    // above.
    why = jobNotPrinted(name, printJobStatus(job), printQueueState(name));
    if (!why.isEmpty()) {
        cancelPrintJob(name, job);
        return false;
    }
    return true;
}

bool PdfFilePrinter::printText(const QString &text, QString &why)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path_);
    printer.setDocName(QStringLiteral("Oskelo"));
    return printTextOn(printer, text, why);
}

} // namespace oskelo
