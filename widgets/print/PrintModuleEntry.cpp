// The entry point that the program's text printer looks up when it loads
// this module on the first print.

#include "widgets/PrintModule.h"
#include "widgets/print/Printers.h"

extern "C" Q_DECL_EXPORT oskelo::TextPrinter *oskelo_make_text_printer()
{
    return new oskelo::DefaultPrinter;
}
