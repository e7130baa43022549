#include "comms/FingerText.h"

#include "core/Cp1252.h"
#include "core/TextLines.h"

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

namespace {

constexpr bool bidiControl(char16_t u)
{
    // Nearly every character of an answer is below the first of them.
    return u >= 0x061C &&
           (u == 0x061C || u - 0x200Eu < 2 || u - 0x202Au < 5 || u - 0x2066u < 4);
}

} // namespace

bool isBidiControl(QChar c) { return bidiControl(c.unicode()); }

QString showableFingerAnswer(const QString &answer)
{
    constexpr char16_t Substitute = 0x001A;
    const auto *text = reinterpret_cast<const char16_t *>(answer.constData());
    const qsizetype size = answer.size();
    QString shown; // null until a control is found: the answer is then shared, not copied
    const auto replaceIn = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (!bidiControl(text[i]))
                continue;
            if (shown.isNull())
                shown = QString(answer.constData(), size);
            shown[i] = QChar(Substitute);
        }
    };
    // Most answers hold nothing from U+061C up: a block of such characters
    // is passed by one test of a fixed length, which the compiler turns
    // into vector instructions.
    constexpr qsizetype Block = 64;
    qsizetype from = 0;
    for (; from + Block <= size; from += Block) {
        char16_t high = 0;
        for (qsizetype i = 0; i < Block; ++i)
            high |= text[from + i] >= 0x061C ? 1 : 0;
        if (high)
            replaceIn(from, from + Block);
    }
    replaceIn(from, size);
    return shown.isNull() ? answer : shown;
}

} // namespace oskelo
