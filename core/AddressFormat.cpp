#include "AddressFormat.h"

#include "Cp1252.h"

#include <cstring>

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

// Widens the record's bytes `[begin, end)` (fields and their field ends) into
// its packed text; fields past `fieldsFound` are padded with empty fields.
ContactRecord makeRecord(const char *begin, const char *end, std::array<std::uint32_t, FieldCount> &sep,
                         int fieldsFound)
{
    const qsizetype length = end - begin;
    QString packed;
    packed.resize(length + (FieldCount - fieldsFound));
    char16_t *dst = reinterpret_cast<char16_t *>(packed.data());
    const auto *src = reinterpret_cast<const unsigned char *>(begin);
    for (qsizetype i = 0; i < length; ++i)
        dst[i] = src[i];
    // Only 0x80-0x9F differ from Latin-1; patch them in a second, rarely
    // taken step so the widening loop above stays simple enough to vectorise.
    for (qsizetype i = 0; i < length; ++i) {
        if (src[i] >= 0x80 && src[i] < 0xA0)
            dst[i] = cp1252ToUnicode(src[i]);
    }
    qsizetype pos = length;
    for (int f = fieldsFound; f < FieldCount; ++f) {
        dst[pos] = ContactRecord::Separator;
        sep[std::size_t(f)] = std::uint32_t(pos);
        ++pos;
    }
    return ContactRecord::fromPacked(std::move(packed), sep);
}

} // namespace

ParseResult parseAddressBytes(QByteArrayView bytes, std::vector<ContactRecord> &records, qsizetype maxRecords)
{
    const char *const base = bytes.data();
    const char *const end = base + bytes.size();
    const char *p = base;
    qsizetype added = 0;
    for (;;) {
        p = findRecordOrDataEnd(p, end);
        if (p == end)
            return {ParseResult::Stop::EndOfInput, p - base};
        if (*p == DataEnd)
            return {ParseResult::Stop::Complete, p - base};
        if (added >= maxRecords)
            return {ParseResult::Stop::TooManyRecords, p - base};
        ++p; // the record start
        const char *const recordBegin = p;
        std::array<std::uint32_t, FieldCount> sep{};
        int f = 0;
        for (; f < FieldCount; ++f) {
            const void *hit = std::memchr(p, static_cast<unsigned char>(FieldEnd), std::size_t(end - p));
            if (!hit)
                break;
            p = static_cast<const char *>(hit);
            sep[std::size_t(f)] = std::uint32_t(p - recordBegin);
            ++p;
        }
        if (f < FieldCount) {
            // Cut off inside field f: it keeps what was there, the rest stay empty.
            records.push_back(makeRecord(recordBegin, end, sep, f));
            return {ParseResult::Stop::EndOfInput, bytes.size()};
        }
        records.push_back(makeRecord(recordBegin, p, sep, FieldCount));
        ++added;
    }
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
    char16_t unusual = 0;
    qsizetype fieldEnds = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        dst[i] = char(c);
        unusual |= char16_t((c & 0xFF00) | ((c - 0x80u) < 0x20u ? 1 : 0));
        fieldEnds += c == ContactRecord::Separator;
    }
    if (unusual == 0 && fieldEnds == FieldCount)
        return std::nullopt;

    out.truncate(start);
    // The careful path: find the first field that cannot be carried.
    for (Field f : AllFields) {
        const QStringView text = record.view(f);
        for (QChar c : text) {
            if (c.unicode() == ContactRecord::Separator || !isCp1252(c))
                return UnwritableField{0, f, c};
        }
    }
    // Only code-page characters outside Latin-1: encode field by field.
    out.append(RecordStart);
    for (Field f : AllFields) {
        appendCp1252(record.view(f), out);
        out.append(FieldEnd);
    }
    return std::nullopt;
}

std::optional<UnwritableField> encodeAddressBytes(std::span<const ContactRecord> records, QByteArray &out)
{
    qsizetype total = 1;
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
