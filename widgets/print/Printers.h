#pragma once
// The printers that Qt's print support and CUPS stand behind, with the page
// layout they share. The program reaches them through the print module
// (oskelo_print, widgets/PrintModule.h), so that these libraries load on the
// first print only; tests link them directly.

#include "widgets/TextPrinter.h"

class QPrinter;

namespace oskelo {

// The system's default printer, found anew at each print (the user may set
// one up while the program runs). No default printer is a failure, and so
// is a job that its queue refuses, keeps (a stopped queue; the job is
// cancelled) or drops: the queue's answer is read, not assumed.
class DefaultPrinter final : public TextPrinter
{
public:
    bool printText(const QString &text, QString &why) override;
};

// A PDF file at a fixed path, replaced at each print.
class PdfFilePrinter final : public TextPrinter
{
public:
    explicit PdfFilePrinter(QString path) : path_(std::move(path)) {}
    bool printText(const QString &text, QString &why) override;

private:
    QString path_;
};

// The layout every printer shares: `text` in the application's
// default font within the printer's margins, broken into pages. False with
// `why` when the printer could not start, take a page or finish the job.
bool printTextOn(QPrinter &printer, const QString &text, QString &why);

} // namespace oskelo
