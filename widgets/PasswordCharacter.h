#pragma once
// Masked one-line boxes that show a fixed character for each typed one ("X"
// at the password prompt, "*" in setup) instead of the style's dot.

#include <QChar>

class QLineEdit;

namespace oskelo {

// Puts `box` into password echo mode with `mask` as the shown character. The
// style that draws it is owned by the box.
void setPasswordCharacter(QLineEdit *box, QChar mask);

} // namespace oskelo
