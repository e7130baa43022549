/*
 * Recognises UTF-16 by its byte-order mark and converts the rest to UTF-8 through a QString.
 */
#include "interchange/Utf16.h"

#include <QString>

namespace oskelo {

std::optional<QByteArray> utf8OfMarkedUtf16(QByteArrayView bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    const auto b0 = uchar(bytes[0]), b1 = uchar(bytes[1]);
    const bool little = b0 == 0xFF && b1 == 0xFE;
    const bool big = b0 == 0xFE && b1 == 0xFF;
    if (!little && !big)
        return std::nullopt;
    // A mark with nothing after it gives an empty array, not nullopt. Building units from single
    // bytes works for any alignment and host byte order.
    const qsizetype units = (bytes.size() - 2) / 2;
    QString text(units, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(text.data());
    const auto *src = reinterpret_cast<const uchar *>(bytes.data()) + 2;
    for (qsizetype i = 0; i < units; ++i, src += 2)
        dst[i] = little ? char16_t(src[0] | (src[1] << 8)) : char16_t((src[0] << 8) | src[1]);
    return text.toUtf8();
}

} // namespace oskelo
