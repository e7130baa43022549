/*
 * Prints plain text on the system's default printer or into a PDF file. Both printer classes only
 * prepare a QPrinter and pass it to printTextOn, which lays the text out and draws it page by
 * page. textPrinter() hands out the installed printer if there is one, otherwise the default one.
 * A failure comes back as false with a sentence for the user in `why`, which stays untouched on
 * success.
 */
#include "TextPrinter.h"

#include "TextLines.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace oskelo {
namespace {

// Not owned: nothing here deletes it, so an installed printer must outlive its use. Installing
// nullptr brings the default printer back.
TextPrinter *installed = nullptr;

} // namespace

TextPrinter &textPrinter()
{
    static DefaultPrinter system;
    return installed ? *installed : system;
}

void installTextPrinter(TextPrinter *printer) { installed = printer; }

bool printTextOn(QPrinter &printer, const QString &text, QString &why)
{
    // A painter on a printer draws one page and cuts everything below it: a
    // text document breaks the pages and wraps long lines.
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setPlainText(crlfToLf(text));

    QPainter painter;
    if (!painter.begin(&printer)) {
        why = QStringLiteral("The printer could not be started.");
        return false;
    }
    // Makes the layout measure fonts at the printer's resolution. It has to come before the page
    // count, which depends on those measurements.
    document.documentLayout()->setPaintDevice(&printer);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const QSizeF size(page.width(), page.height());
    document.setPageSize(size);
    const int pages = document.pageCount();
    for (int i = 0; i < pages; ++i) {
        // begin() has already opened the first page, so only later ones are asked for.
        if (i > 0 && !printer.newPage()) {
            painter.end();
            why = QStringLiteral("The printer could not start page %1.").arg(i + 1);
            return false;
        }
        painter.save();
        // Page i starts at i * height in the document. With a height of 1000, i = 2 covers 2000 to
        // 3000 and is shifted up by 2000; the rectangle passed to drawContents is in document
        // coordinates and keeps the neighbouring pages out.
        painter.translate(0, -i * size.height());
        document.drawContents(&painter, QRectF(QPointF(0, i * size.height()), size));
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
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Oskelo"));
    if (!printer.isValid()) {
        why = QStringLiteral("The default printer \"%1\" cannot be used.").arg(info.printerName());
        return false;
    }
    return printTextOn(printer, text, why);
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
