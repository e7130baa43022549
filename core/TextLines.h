#pragma once
// Stored and composed texts break lines with CR LF; Qt's text boxes hold LF.
// Convert at the box's edge, both ways.

#include <QString>
#include <QStringView>

#include <functional>

namespace oskelo {

// CR LF pairs become LF, for showing stored text in a box. Inline, so that
// the print module uses it without linking the store.
inline QString crlfToLf(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return out;
}
// Every LF not already after a CR becomes CR LF, for storing a box's text;
// a CR without an LF after it is left alone. One pass over the text, and a
// text without such an LF comes back shared, not copied. `yield`, when
// given, is called about every `yieldEvery` characters, so that a caller can
// let window events run during a long conversion.
QString lfToCrlf(const QString &text, const std::function<void()> &yield = {}, qsizetype yieldEvery = 256 * 1024);

// A line break or another control character (categories Cc, Zl, Zp): in a
// line sent to a server or a header, it would end the line early and add
// lines of its own; in a message, it would break the line it is quoted on.
inline bool isLineBreakOrControl(QChar c)
{
    const QChar::Category cat = c.category();
    return cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}
// Whether `text` holds such a character.
bool holdsLineBreakOrControl(QStringView text);

} // namespace oskelo
