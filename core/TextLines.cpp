#include "core/TextLines.h"

namespace oskelo {

QString lfToCrlf(const QString &text, const std::function<void()> &yield, qsizetype yieldEvery)
{
    // One pass: Qt's vectorised search finds each line feed, and the text
    // between two bare ones is appended whole, followed by the carriage
    // return; a line feed after a CR needs no cut at all.
    const QStringView in(text);
    const QChar *source = in.data();
    const qsizetype size = in.size();
    QString out;
    qsizetype from = 0; // start of what is not yet appended
    qsizetype nextYield = yieldEvery > 0 ? yieldEvery : size;
    for (qsizetype lf = in.indexOf(u'\n'); lf >= 0; lf = in.indexOf(u'\n', lf + 1)) {
        if (lf > 0 && source[lf - 1] == u'\r')
            continue;
        if (out.isNull())
            out.reserve(size + size / 32 + 16); // room for a line end every 32 characters
        out.append(source + from, lf - from);
        out.append(u'\r');
        from = lf; // the line feed opens the next piece
        if (yield && lf >= nextYield) {
            yield();
            nextYield = lf + yieldEvery;
        }
    }
    if (out.isNull())
        return text;
    out.append(source + from, size - from);
    return out;
}

bool holdsLineBreakOrControl(QStringView text)
{
    for (QChar c : text) {
        if (isLineBreakOrControl(c))
            return true;
    }
    return false;
}

} // namespace oskelo
