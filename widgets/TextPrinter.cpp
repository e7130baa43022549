#include "widgets/TextPrinter.h"

#include "core/ProgramFolders.h"
#include "widgets/PrintModule.h"


#include <memory>

namespace oskelo {
namespace {

TextPrinter *installed = nullptr;

// The system's default printer, through the print module beside the program
// file, loaded on the first print: Qt's print support and CUPS, and the
// libraries under them, are then not loaded at every start. The module stays
// loaded to the end of the process, so the printer it made stays valid.
class ModuleDefaultPrinter final : public TextPrinter
{
public:
    bool printText(const QString &text, QString &why) override
    {
        if (!tried_) {
            tried_ = true;
            if (auto make = reinterpret_cast<MakeTextPrinter>(moduleEntry(PrintModuleName, PrintModuleEntry)))
                printer_.reset(make());
        }
        if (!printer_) {
            why = QStringLiteral("Could not print: the module %1 beside the program could not be loaded.")
                      .arg(QLatin1String(PrintModuleName));
            return false;
        }
        return printer_->printText(text, why);
    }

private:
    bool tried_ = false;
    std::unique_ptr<TextPrinter> printer_;
};

} // namespace

TextPrinter &textPrinter()
{
    static ModuleDefaultPrinter system;
    return installed ? *installed : system;
}

void installTextPrinter(TextPrinter *printer) { installed = printer; }

} // namespace oskelo
