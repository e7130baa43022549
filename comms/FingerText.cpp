#include "comms/FingerText.h"

#include "core/Cp1252.h"
#include "core/TextLines.h"

#include <QStringDecoder>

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
    return holdsLineBreakOrControl(query);
}

QString set_lf_to_crlf(const QString &text, const std::function<void()> &yield, qsizetype yieldEvery)
{
    return lfToCrlf(text, yield, yieldEvery);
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
