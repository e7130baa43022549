#include "FingerText.h"

#include "Cp1252.h"

#include <QStringDecoder>

#include <algorithm>
#include <string>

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
    const QChar *in = text.constData();
    const qsizetype size = text.size();
    qsizetype bare = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] == u'\n' && (i == 0 || in[i - 1] != u'\r'))
            ++bare;
    }
    if (bare == 0)
        return text;

    QString out(size + bare, Qt::Uninitialized);
    QChar *o = out.data();
    qsizetype nextYield = yieldEvery > 0 ? yieldEvery : size;
    // Copy whole stretches between line feeds rather than one character at
    // a time: the text is mostly long runs without one.
    qsizetype from = 0;
    while (from < size) {
        const auto *hit = std::char_traits<char16_t>::find(reinterpret_cast<const char16_t *>(in + from),
                                                           std::size_t(size - from), u'\n');
        const QChar *lf = reinterpret_cast<const QChar *>(hit);
        const qsizetype end = lf ? lf - in : size;
        o = std::copy(in + from, in + end, o);
        if (!lf)
            break;
        if (end == 0 || in[end - 1] != u'\r')
            *o++ = u'\r';
        *o++ = u'\n';
        from = end + 1;
        if (yield && from >= nextYield) {
            yield();
            nextYield = from + yieldEvery;
        }
    }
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
