#pragma once
// Reading the main window's multi-line boxes.

#include <QString>

class QPlainTextEdit;

namespace oskelo {

// A box's text as typed, with LF line breaks and every other character as it
// stands. (QPlainTextEdit::toPlainText turns a no-break space, which the
// files hold as byte 0xA0, into a blank.)
QString boxText(const QPlainTextEdit *box);

} // namespace oskelo
