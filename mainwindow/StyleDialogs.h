#pragma once
// The font and colour dialogs of the main window, behind a small interface
// that tests answer from a script.

#include <QColor>
#include <QFont>

#include <optional>

class QWidget;

namespace oskelo {

class StyleDialogs
{
public:
    virtual ~StyleDialogs() = default;
    // The chosen font (face, size, bold, italic, underline, strikeout), or
    // nothing when the user cancelled.
    virtual std::optional<QFont> chooseFont(const QFont &initial, QWidget *parent) = 0;
    // The chosen colour, or nothing when the user cancelled.
    virtual std::optional<QColor> chooseColor(const QColor &initial, QWidget *parent) = 0;
};

// The installed dialogs, else Qt's own. Installing nullptr puts Qt's back;
// ownership stays with the caller.
StyleDialogs &styleDialogs();
void installStyleDialogs(StyleDialogs *dialogs);

} // namespace oskelo
