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

bool isBidiControl(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString showableFingerAnswer(const QString &answer)
{
    constexpr char16_t Substitute = 0x001A;
    QString shown = answer; // shared, not copied, when there is nothing to change
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (isBidiControl(shown.at(i)))
            shown[i] = QChar(Substitute);
    }
    return shown;
}

} // namespace oskelo
