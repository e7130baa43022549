/*
 * Converts between UTF-16 and UTF-8 and finds where bytes stop being valid UTF-8. The encoder
 * leaves characters outside ASCII to putUtf8Character. The decoder, widenUtf8, does not check its
 * input, so bytes of unknown origin go through firstInvalidUtf8 first.
 */
#include "interchange/Utf8.h"

#include <QChar>
#include <QString>

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace oskelo {

qsizetype writeUtf8(QStringView text, char *dst)
{
    const qsizetype n = text.size();
    const char16_t *src = text.utf16();
    qsizetype at = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (c < 0x80) {
            dst[at++] = char(c);
        } else {
            bool pair = false;
            at += putUtf8Character(c, i + 1 < n ? src[i + 1] : char16_t(0), dst + at, pair);
            // A surrogate pair was written as one character, so its second half is skipped.
            i += pair;
        }
    }
    return at;
}

void appendUtf8(QStringView text, QByteArray &out)
{
    const qsizetype at = out.size();
    out.resize(at + 3 * text.size()); // the most a UTF-16 unit can take
    // The array grows once to the worst case and is then cut to what was written. A pair takes 4
    // bytes for two units, within the 6 allowed.
    out.truncate(at + writeUtf8(text, out.data() + at));
}

qsizetype firstInvalidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2;
            c = b & 0x1F;
            least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            c = b & 0x0F;
            least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            c = b & 0x07;
            least = 0x10000;
        } else {
            return i;
        }
        // Every failure returns the offset where the character starts, not that of the offending
        // byte inside it.
        if (n - i < length)
            return i;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        // least catches overlong forms: C0 80 decodes to 0, below 0x80. ED A0 80 decodes to
        // 0xD800, a surrogate, and is refused as well.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return i;
        i += length;
    }
    return -1;
}

char16_t *widenUtf8(QByteArrayView bytes, char16_t *dst)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + bytes.size();
    while (p < end) {
#if defined(__SSE2__)
        while (end - p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // The mask has a bit for each byte of 0x80 or above, so zero means plain ASCII.
            // Interleaving with zero bytes then turns each byte into one 16-bit unit.
            if (_mm_movemask_epi8(chunk) != 0)
                break;
            // Whole-block stores fit, because no form yields more units than it has bytes, so dst
            // has at least as much room left as there is input.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(chunk, _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 8), _mm_unpackhi_epi8(chunk, _mm_setzero_si128()));
            p += 16;
            dst += 16;
        }
        // Most fields are shorter than sixteen bytes: eight at a time too.
        if (end - p >= 8) {
            const __m128i chunk = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
            if (_mm_movemask_epi8(chunk) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(chunk, _mm_setzero_si128()));
                p += 8;
                dst += 8;
                continue;
            }
        }
#endif
        // The rest of an ASCII run, the tail of most fields.
        while (p < end && *p < 0x80)
            *dst++ = *p++;
        if (p == end)
            break;
        const unsigned char b = *p;
        // A stray continuation byte counts as a two-byte form here; the length check below still
        // keeps reads inside the input.
        const std::ptrdiff_t length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (end - p < length) { // a form cut off by the end: not UTF-8
            *dst++ = QChar::ReplacementCharacter;
            break;
        }
        if (length == 2) {
            *dst++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
        } else if (length == 3) {
            *dst++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        } else {
            const char32_t u = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6)
                               | char32_t(p[3] & 0x3F);
            *dst++ = QChar::highSurrogate(u);
            *dst++ = QChar::lowSurrogate(u);
        }
        p += length;
    }
    return dst;
}

QString utf8Text(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    // One unit per byte is the most widenUtf8 can need; the surplus is cut afterwards. A two-byte
    // character such as "é" leaves one unit.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    text.truncate(widenUtf8(bytes, begin) - begin);
    return text;
}

} // namespace oskelo
