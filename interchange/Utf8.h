#pragma once
// UTF-8 for every format that goes in and out: one encoder and one decoder.
// Both are our own rather than Qt's codec: a book is half a million short,
// mostly ASCII fields, and a call into the general codec for each costs more
// than the conversion itself (bench_interchange: BM_DecodeFieldsIntoOneBuffer
// against its WithQt twin, the way the vCard reader decodes, is some two and
// a half times as fast). The decoder takes eight or sixteen ASCII bytes at a
// time where SSE2 is there.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

namespace oskelo {

// Appends the UTF-8 bytes of `text` to `out`. A lone surrogate, which no
// reader of ours ever makes, becomes U+FFFD.
void appendUtf8(QStringView text, QByteArray &out);
// The same into `dst`, which has room for 3 * text.size() bytes (the most a
// UTF-16 unit takes); returns how many bytes it wrote.
qsizetype writeUtf8(QStringView text, char *dst);

// Puts the UTF-8 bytes of `c`, a character at or above U+0080, at `dst`
// and returns how many (at most four). `next` is the character after it (0
// at the end of the text); `pair` says whether the two were a surrogate pair
// and so both written. A lone surrogate becomes U+FFFD. Inline: it is the
// inner step of every UTF-8 writer's loop.
inline int putUtf8Character(char16_t c, char16_t next, char *dst, bool &pair)
{
    pair = false;
    if (c < 0x800) {
        dst[0] = char(0xC0 | (c >> 6));
        dst[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c >= 0xD800 && c < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
        pair = true;
        const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(next) - 0xDC00);
        dst[0] = char(0xF0 | (u >> 18));
        dst[1] = char(0x80 | ((u >> 12) & 0x3F));
        dst[2] = char(0x80 | ((u >> 6) & 0x3F));
        dst[3] = char(0x80 | (u & 0x3F));
        return 4;
    }
    const char16_t w = (c >= 0xD800 && c < 0xE000) ? char16_t(0xFFFD) : c;
    dst[0] = char(0xE0 | (w >> 12));
    dst[1] = char(0x80 | ((w >> 6) & 0x3F));
    dst[2] = char(0x80 | (w & 0x3F));
    return 3;
}

// Widens the UTF-8 `bytes` into `dst`, which has room for bytes.size()
// UTF-16 units (never more are needed), and returns the end of what it
// wrote. For bytes that are UTF-8 (the readers check their whole input
// first); other bytes give some text, never a read or write out of bounds.
char16_t *widenUtf8(QByteArrayView bytes, char16_t *dst);

// The text of the UTF-8 `bytes`, by widenUtf8 and so for UTF-8 only. Unlike
// QString::fromUtf8, which drops a byte-order mark at the start, it keeps one
// as the character U+FEFF: in a value, that is a character of its text.
QString utf8Text(QByteArrayView bytes);

// The first byte offset at which `bytes` stops being UTF-8, or -1 when it is
// UTF-8 throughout (overlong forms and surrogates count as not UTF-8).
qsizetype firstInvalidUtf8(QByteArrayView bytes);

} // namespace oskelo
