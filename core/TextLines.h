#pragma once
// Stored and composed texts break lines with CR LF; Qt's text boxes hold LF.
// Convert at the box's edge, both ways.

#include <QString>

namespace oskelo {

// CR LF pairs become LF, for showing stored text in a box.
QString crlfToLf(const QString &text);
// Every LF not already after a CR becomes CR LF, for storing a box's text.
QString lfToCrlf(const QString &text);

} // namespace oskelo
