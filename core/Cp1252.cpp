#include "core/Cp1252.h"

#include <array>
#include <cstdint>

namespace oskelo {
namespace {

// Bytes 0x80 to 0x9F; every other byte is the Latin-1 character of the same
// value. 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned in Windows-1252 and
// map to the control characters of the same value, as ICU maps them.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The characters of that block found in constant time: a perfect hash of
// the 32 characters into 64 slots (the multiplier was searched for so that no
// two share a slot). An empty slot holds character 0, which never gets here.
constexpr std::uint32_t kHashMultiplier = 0x64C371CF;
constexpr unsigned hashSlot(char16_t c) { return (std::uint32_t(c) * kHashMultiplier) >> 26; }

struct Slot
{
    char16_t character = 0;
    unsigned char byte = 0;
};

constexpr std::array<Slot, 64> makeSlots()
{
    std::array<Slot, 64> slots{};
    for (unsigned i = 0; i < kHigh.size(); ++i)
        slots[hashSlot(kHigh[i])] = Slot{kHigh[i], static_cast<unsigned char>(0x80 + i)};
    return slots;
}
constexpr std::array<Slot, 64> kSlots = makeSlots();

constexpr bool everyCharacterHasItsSlot()
{
    for (unsigned i = 0; i < kHigh.size(); ++i) {
        if (kSlots[hashSlot(kHigh[i])].character != kHigh[i])
            return false;
    }
    return true;
}
static_assert(everyCharacterHasItsSlot(), "two characters of the 0x80-0x9F block share a hash slot");

int reverseHigh(char16_t c)
{
    const Slot &slot = kSlots[hashSlot(c)];
    return slot.character == c ? slot.byte : -1;
}

} // namespace

char16_t cp1252ToUnicode(unsigned char b)
{
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
}

int unicodeToCp1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    return reverseHigh(c);
}

QString decodeCp1252(QByteArrayView bytes)
{
    // Latin-1 decoding is vectorised inside Qt; only the 0x80-0x9F block
    // differs, and it is rare in real address books, so patch it afterwards.
    QString text = QString::fromLatin1(bytes);
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    char16_t *dst = nullptr;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = src[i];
        if (b >= 0x80 && b < 0xA0) {
            if (!dst)
                dst = reinterpret_cast<char16_t *>(text.data());
            dst[i] = kHigh[b - 0x80];
        }
    }
    return text;
}

bool appendCp1252(QStringView text, QByteArray &out, qsizetype *badIndex)
{
    const qsizetype start = out.size();
    const qsizetype n = text.size();
    out.resize(start + n);
    char *dst = out.data() + start;
    const char16_t *src = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            dst[i] = char(c);
            continue;
        }
        const int b = reverseHigh(c);
        if (b < 0) {
            out.truncate(start + i);
            if (badIndex)
                *badIndex = i;
            return false;
        }
        dst[i] = char(b);
    }
    return true;
}

qsizetype firstNonCp1252(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (unicodeToCp1252(text[i].unicode()) < 0)
            return i;
    }
    return -1;
}

} // namespace oskelo
