#pragma once
// Printing a plain text as one document: the recovery window's text, the
// main window's record, notes and topics. Behind a small interface so that a
// test prints through the same layout code to a PDF file, or records what
// was asked.

#include <QString>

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

// The printer the program prints on: the installed one, else the system's
// default printer (widgets/print/Printers.h), through the print module
// loaded on the first print; without the module every print fails with a
// reason. Installing nullptr puts the default back; ownership stays with
// the caller, who must install nullptr before destroying it.
TextPrinter &textPrinter();
void installTextPrinter(TextPrinter *printer);

} // namespace oskelo
