/*
 * Routes requests for a font or colour to whichever dialogs are installed, with a Qt-backed set as
 * the default.
 */
#include "mainwindow/StyleDialogs.h"

#include <QColorDialog>
#include <QFontDialog>

namespace oskelo {
namespace {

class QtStyleDialogs final : public StyleDialogs
{
public:
    std::optional<QFont> chooseFont(const QFont &initial, QWidget *parent) override
    {
        // getFont returns a font even after Cancel, so only the flag tells the two apart.
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, initial, parent, QStringLiteral("Font"));
        return ok ? std::optional(chosen) : std::nullopt;
    }
    std::optional<QColor> chooseColor(const QColor &initial, QWidget *parent) override
    {
        // A cancelled dialog gives an invalid colour.
        const QColor chosen = QColorDialog::getColor(initial, parent, QStringLiteral("Color"));
        return chosen.isValid() ? std::optional(chosen) : std::nullopt;
    }
};

StyleDialogs *installed = nullptr;

} // namespace

StyleDialogs &styleDialogs()
{
    static QtStyleDialogs qt;
    return installed ? *installed : qt;
}

// Only the pointer is kept, so the object has to outlive its time here.
void installStyleDialogs(StyleDialogs *dialogs) { installed = dialogs; }

} // namespace oskelo
