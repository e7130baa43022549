#include "FingerText.h"

#include "Cp1252.h"

#include <QStringDecoder>

#include <algorithm>

namespace oskelo {

FingerTarget splitFingerQuery(const QString &query)
{
    const qsizetype at = query.indexOf(u'@');
    if (at < 0)
        return {QString(), query};
    return {query.left(at), query.mid(at + 1)};
}

bool fingerQueryHasControl(const QString &query)
{
    for (QChar c : query) {
        const QChar::Category cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}

QString set_lf_to_crlf(const QString &text, const std::function<void()> &yield, qsizetype yieldEvery)
{
    // One pass: Qt's vectorised search finds each line feed, and the text
    // between two bare ones is appended whole, followed by the carriage
    // return; a line feed after a CR needs no cut at all. A text without a
    // bare line feed is returned as it is, shared, never copied.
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

QString decodeFingerAnswer(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeCp1252(bytes);
}

} // namespace oskelo
