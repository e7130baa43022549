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
    // Two passes over the text, each finding the line feeds with Qt's
    // vectorised search and copying the stretches between them whole: the
    // first counts the bare ones, so the result is allocated once.
    const QStringView in(text);
    const qsizetype size = in.size();
    qsizetype bare = 0;
    for (qsizetype lf = in.indexOf(u'\n'); lf >= 0; lf = in.indexOf(u'\n', lf + 1)) {
        if (lf == 0 || in[lf - 1] != u'\r')
            ++bare;
    }
    if (bare == 0)
        return text;

    QString out(size + bare, Qt::Uninitialized);
    QChar *o = out.data();
    const QChar *source = in.data();
    qsizetype nextYield = yieldEvery > 0 ? yieldEvery : size;
    qsizetype from = 0;
    while (from < size) {
        const qsizetype lf = in.indexOf(u'\n', from);
        const qsizetype end = lf < 0 ? size : lf;
        o = std::copy(source + from, source + end, o);
        if (lf < 0)
            break;
        if (lf == 0 || source[lf - 1] != u'\r')
            *o++ = u'\r';
        *o++ = u'\n';
        from = lf + 1;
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
