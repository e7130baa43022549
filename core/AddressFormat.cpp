#include "core/AddressFormat.h"

#include "core/Cp1252.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace oskelo {
namespace {

const char *findRecordOrDataEnd(const char *p, const char *end)
{
    // Writers put nothing between records, so the first byte almost always
    // matches; a plain loop beats two memchr passes here.
    for (; p < end; ++p) {
        if (*p == RecordStart || *p == DataEnd)
            return p;
    }
    return end;
}

// Puts right the characters of the 0x80-0x9F block, the one block where
// Windows-1252 differs from Latin-1, which Latin-1 widening turned into C1
// controls.
void patchWindowsBlock(const unsigned char *src, qsizetype length, char16_t *dst)
{
    for (qsizetype k = 0; k < length; ++k) {
        if (src[k] >= 0x80 && src[k] < 0xA0)
            dst[k] = cp1252ToUnicode(src[k]);
    }
}

// Finds the field ends of one record starting at `p`: stores the offset of
// each from `p` in `sep` and returns how many it found (15 for a complete
// record). Also tells whether the bytes scanned may hold a character of the
// 0x80-0x9F block. The scan looks at 16 bytes at a time: a book's fields are
// short, and one vector compare finds every field end in the block at once.
int findFieldEnds(const char *p, const char *end, std::array<std::uint32_t, FieldCount> &sep, bool &windowsBlock)
{
    int found = 0;
    const char *q = p;
#if defined(__SSE2__)
    const __m128i fieldEnd = _mm_set1_epi8(FieldEnd);
    const __m128i topThree = _mm_set1_epi8(char(0xE0));
    const __m128i block = _mm_set1_epi8(char(0x80));
    int blockBits = 0;
    while (end - q >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, fieldEnd)));
        blockBits |= _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(chunk, topThree), block));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            sep[std::size_t(found)] = std::uint32_t(q + bit - p);
            if (++found == FieldCount) {
                windowsBlock = blockBits != 0;
                return found;
            }
            mask &= mask - 1;
        }
        q += 16;
    }
    windowsBlock = blockBits != 0;
#else
    windowsBlock = false;
#endif
    for (; q < end; ++q) {
        const auto b = static_cast<unsigned char>(*q);
        if (b >= 0x80 && b < 0xA0)
            windowsBlock = true;
        if (*q == FieldEnd) {
            sep[std::size_t(found)] = std::uint32_t(q - p);
            if (++found == FieldCount)
                return found;
        }
    }
    return found;
}

// Widens `length` Latin-1 bytes from `src` into `dst`.
void widenLatin1(const unsigned char *src, qsizetype length, char16_t *dst)
{
    qsizetype k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= length; k += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + k));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + k + 8), _mm_unpackhi_epi8(chunk, zero));
    }
#endif
    for (; k < length; ++k)
        dst[k] = src[k];
}

} // namespace

// The text of every record of one parse, in one block: a record's string
// points into it at the offset its bytes had in the input (one byte is one
// character), as Qt's strings may start anywhere in their block. A load makes
// one allocation instead of one a contact, and touches only the pages its
// records take. A record that changes gets a copy of its own text at the
// first change, as any shared string does; the block goes with the last
// record that points into it.
class AddressParser::RecordText
{
public:
    explicit RecordText(qsizetype size) : size_(size) {}

    // The record whose bytes `[begin, end)` stand at `offset` in the input.
    QString widen(const char *begin, const char *end, qsizetype offset, bool windowsBlock)
    {
        const qsizetype length = end - begin;
        if (offset < 0 || length > size_ - offset) { // past the input's announced end
            QString own(length, Qt::Uninitialized);
            fill(begin, length, reinterpret_cast<char16_t *>(own.data()), windowsBlock);
            return own;
        }
        if (block_.isNull())
            block_ = QString(size_, Qt::Uninitialized);
        QStringPrivate slice(block_.data_ptr()); // one more reference to the block
        slice.ptr += offset;
        slice.size = length;
        QString text(std::move(slice));
        // Written through the block's own pointer: the record's string is
        // shared, and asking it for its data would copy it.
        fill(begin, length, block_.data_ptr().data() + offset, windowsBlock);
        return text;
    }

    static void fill(const char *bytes, qsizetype length, char16_t *to, bool windowsBlock)
    {
        widenLatin1(reinterpret_cast<const unsigned char *>(bytes), length, to);
        if (windowsBlock)
            patchWindowsBlock(reinterpret_cast<const unsigned char *>(bytes), length, to);
    }

private:
    qsizetype size_;
    QString block_;
};

namespace {

// The record's text when fields past `fieldsFound` are missing: its bytes
// `[begin, end)` widened, then an empty field for each one missing.
ContactRecord makePaddedRecord(const char *begin, const char *end, std::array<std::uint32_t, FieldCount> &sep,
                               int fieldsFound, bool windowsBlock)
{
    const qsizetype length = end - begin;
    QString packed(length, Qt::Uninitialized);
    AddressParser::RecordText::fill(begin, length, reinterpret_cast<char16_t *>(packed.data()), windowsBlock);
    for (int f = fieldsFound; f < FieldCount; ++f) {
        sep[std::size_t(f)] = std::uint32_t(packed.size());
        packed.append(QChar(ContactRecord::Separator));
    }
    return ContactRecord::fromPacked(std::move(packed), sep);
}

bool isOutsideLatin1Bytes(char16_t c) { return (c & 0xFF00) || (c - 0x80u) < 0x20u; }

// Rewrites the bytes of the characters that Latin-1 narrowing cannot give
// (above U+00FF, or in U+0080-U+009F) with their Windows-1252 bytes. Returns
// false on a character that has none. `dst` holds the narrowed text.
bool putRightWindowsBlock(const char16_t *src, char *dst, qsizetype n)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight characters at a time; such characters are rare even in a record
    // that holds one, so most blocks are skipped after one compare.
    const __m128i highByte = _mm_set1_epi16(short(0xFF00));
    const __m128i c1Low = _mm_set1_epi16(0x7F);
    const __m128i c1High = _mm_set1_epi16(0xA0);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i odd = _mm_or_si128(_mm_and_si128(c, highByte),
                                         _mm_and_si128(_mm_cmpgt_epi16(c, c1Low), _mm_cmplt_epi16(c, c1High)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(odd, zero)) == 0xFFFF)
            continue;
        for (qsizetype k = i; k < i + 8; ++k) {
            if (isOutsideLatin1Bytes(src[k])) {
                const int b = unicodeToCp1252(src[k]);
                if (b < 0)
                    return false;
                dst[k] = char(b);
            }
        }
    }
#endif
    for (; i < n; ++i) {
        if (isOutsideLatin1Bytes(src[i])) {
            const int b = unicodeToCp1252(src[i]);
            if (b < 0)
                return false;
            dst[i] = char(b);
        }
    }
    return true;
}

} // namespace

AddressParser::AddressParser(std::vector<ContactRecord> &records, qsizetype maxRecords, qsizetype totalSize,
                             qsizetype maxRecordBytes)
    : records_(records),
      maxRecords_(maxRecords),
      maxRecordBytes_(std::clamp<qsizetype>(maxRecordBytes, 0, MaxRecordBytes)),
      totalSize_(totalSize)
{
}

AddressParser::~AddressParser() = default;

std::optional<ParseResult> AddressParser::feed(QByteArrayView piece, qsizetype offset, bool last, qsizetype &consumed)
{
    const char *const base = piece.data();
    const char *const end = base + piece.size();
    const char *p = base;
    auto at = [&](const char *q) { return offset + (q - base); };
    // Record text is widened into one block for the whole input; it is made
    // at the first record, so a scan that finds none allocates nothing.
    if (!text_)
        text_ = std::make_unique<RecordText>(std::max(totalSize_, offset + piece.size()));
    for (;;) {
        p = findRecordOrDataEnd(p, end);
        if (p == end) {
            consumed = piece.size();
            if (last)
                return ParseResult{ParseResult::Stop::EndOfInput, at(p)};
            return std::nullopt;
        }
        if (*p == DataEnd)
            return ParseResult{ParseResult::Stop::Complete, at(p)};
        if (added_ >= maxRecords_)
            return ParseResult{ParseResult::Stop::TooManyRecords, at(p)};
        const char *const recordStart = p;
        ++p; // the record start
        // Field ends past the limit would not fit the record's offsets.
        const char *const scanEnd = end - p > maxRecordBytes_ ? p + maxRecordBytes_ : end;
        std::array<std::uint32_t, FieldCount> sep{};
        bool windowsBlock = false;
        const int fields = findFieldEnds(p, scanEnd, sep, windowsBlock);
        if (fields < FieldCount && scanEnd != end)
            return ParseResult{ParseResult::Stop::RecordTooLarge, at(recordStart)};
        if (fields < FieldCount && !last) {
            // The record goes on in the next piece, which starts with it.
            consumed = recordStart - base;
            return std::nullopt;
        }
        if (fields < FieldCount) {
            // Cut off inside field `fields`: it keeps what was there, the rest stay empty.
            records_.push_back(makePaddedRecord(p, end, sep, fields, windowsBlock));
            return ParseResult{ParseResult::Stop::EndOfInput, at(end)};
        }
        const char *recordEnd = p + sep[FieldCount - 1] + 1;
        records_.push_back(ContactRecord::fromPacked(text_->widen(p, recordEnd, at(p), windowsBlock), sep));
        p = recordEnd;
        ++added_;
    }
}

ParseResult parseAddressBytes(QByteArrayView bytes, std::vector<ContactRecord> &records, qsizetype maxRecords,
                              qsizetype maxRecordBytes)
{
    AddressParser parser(records, maxRecords, bytes.size(), maxRecordBytes);
    qsizetype consumed = 0;
    return *parser.feed(bytes, 0, true, consumed);
}

std::optional<UnwritableField> appendRecordBytes(const ContactRecord &record, QByteArray &out)
{
    const qsizetype start = out.size();
    const QString &packed = record.packed();
    if (packed.isEmpty()) {
        out.append(RecordStart);
        out.append(FieldCount, FieldEnd);
        return std::nullopt;
    }
    const qsizetype n = packed.size();
    out.resize(start + 1 + n);
    char *dst = out.data() + start;
    *dst++ = RecordStart;
    const char16_t *src = reinterpret_cast<const char16_t *>(packed.constData());
    // One pass narrows the text and notes anything that is not a plain
    // Latin-1 byte of Windows-1252 and every field-end character; only a
    // record with such characters takes the careful path below.
    unsigned unusual = 0;
    qsizetype fieldEnds = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i highByte = _mm_set1_epi16(short(0xFF00));
    const __m128i c1Low = _mm_set1_epi16(0x7F);
    const __m128i c1High = _mm_set1_epi16(0xA0);
    const __m128i separator = _mm_set1_epi16(short(ContactRecord::Separator));
    __m128i odd = _mm_setzero_si128();
    // Separators counted per lane; a lane cannot overflow within a batch.
    auto laneSum = [](__m128i counts) {
        const __m128i pairs = _mm_madd_epi16(counts, _mm_set1_epi16(1));
        alignas(16) std::int32_t parts[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(parts), pairs);
        return qsizetype(parts[0]) + parts[1] + parts[2] + parts[3];
    };
    while (i + 8 <= n) {
        __m128i counts = _mm_setzero_si128();
        const qsizetype batchEnd = std::min<qsizetype>(n, i + 8 * 16384);
        for (; i + 8 <= batchEnd; i += 8) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
            // Anything above U+00FF, or in U+0080-U+009F, needs the careful path.
            odd = _mm_or_si128(odd, _mm_and_si128(c, highByte));
            odd = _mm_or_si128(odd, _mm_and_si128(_mm_cmpgt_epi16(c, c1Low), _mm_cmplt_epi16(c, c1High)));
            counts = _mm_sub_epi16(counts, _mm_cmpeq_epi16(c, separator));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + i), _mm_packus_epi16(c, c));
        }
        fieldEnds += laneSum(counts);
    }
    unusual = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(odd, _mm_setzero_si128()))) != 0xFFFF;
#endif
    for (; i < n; ++i) {
        const char16_t c = src[i];
        dst[i] = char(c);
        unusual |= unsigned((c & 0xFF00) | ((c - 0x80u) < 0x20u ? 1 : 0));
        fieldEnds += c == ContactRecord::Separator;
    }
    // A record with a character of the 0x80-0x9F block (a euro sign, a
    // curly quote) stays on this path: only the characters that the
    // narrowing got wrong are put right, each in constant time.
    if (unusual && fieldEnds == FieldCount && putRightWindowsBlock(src, dst, n))
        unusual = 0;
    if (!unusual && fieldEnds == FieldCount)
        return std::nullopt;

    out.truncate(start);
    // A field end inside a field, or a character without a byte: find the
    // first field that cannot be carried.
    for (Field f : AllFields) {
        const QStringView text = record.view(f);
        for (QChar c : text) {
            if (c.unicode() == ContactRecord::Separator || !isCp1252(c))
                return UnwritableField{0, f, c};
        }
    }
    // Nothing that cannot be carried after all: encode field by field.
    out.append(RecordStart);
    for (Field f : AllFields) {
        appendCp1252(record.view(f), out);
        out.append(FieldEnd);
    }
    return std::nullopt;
}

std::optional<UnwritableField> encodeAddressBytes(std::span<const ContactRecord> records, QByteArray &out,
                                                  qsizetype room)
{
    qsizetype total = 1 + room;
    for (const ContactRecord &r : records)
        total += 1 + (r.packed().isEmpty() ? FieldCount : r.packed().size());
    out.clear();
    out.reserve(total);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (auto bad = appendRecordBytes(records[i], out)) {
            bad->record = qsizetype(i);
            return bad;
        }
    }
    out.append(DataEnd);
    return std::nullopt;
}

} // namespace oskelo
