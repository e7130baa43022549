#pragma once
// Masked one-line boxes that show a fixed character for each typed one ("X"
// at the password prompt, "*" in setup) instead of the style's dot, and that
// tell assistive technology nothing of what is typed.

#include <QChar>

class QLineEdit;

namespace oskelo {

// Puts `box` into password echo mode with `mask` as the shown character. The
// style that draws it is owned by the box.
//
// From then on every text change the box reports to the accessibility bus
// (a screen reader, or any other client there) carries `mask` characters in
// place of the text, for as long as the box lives; text that leaves the box
// is masked even after its echo mode is turned off, so that the denial
// shown in the clear does not read the typed password out as removed.
void setPasswordCharacter(QLineEdit *box, QChar mask);

} // namespace oskelo
