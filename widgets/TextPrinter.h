#pragma once
// Printing a plain text as one document: the recovery window's text, the
// main window's record, notes and topics. Behind a small interface so that a
// test prints through the same layout code to a PDF file, or records what
// was asked.

#include <QString>

class QPrinter;

namespace oskelo {

class TextPrinter
{
public:
    virtual ~TextPrinter() = default;
    // Prints `text` (lines broken by CR LF or LF; long lines wrap, long texts
    // go on over as many pages as they need) as one document. Returns true
    // once the print system has taken the job to print it; otherwise false,
    // with the reason as a sentence for the user in `why`.
    virtual bool printText(const QString &text, QString &why) = 0;
};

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

// The printer the program prints on: the installed one, else a
// DefaultPrinter. Installing nullptr puts the default back; ownership stays
// with the caller, who must install nullptr before destroying it.
TextPrinter &textPrinter();
void installTextPrinter(TextPrinter *printer);

// The layout every printer above shares: `text` in the application's
// default font within the printer's margins, broken into pages. False with
// `why` when the printer could not start, take a page or finish the job.
bool printTextOn(QPrinter &printer, const QString &text, QString &why);

} // namespace oskelo
