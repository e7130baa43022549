#pragma once
// The address file's byte format, without any file, message or window:
// a lead-in, records of fifteen fields each, a data-end byte, and a tail that
// is never read. The profile file holds one record in the same encoding.

#include "core/ContactRecord.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace oskelo {

inline constexpr char RecordStart = char(0xBB); // opens a record
inline constexpr char FieldEnd = char(0xA4);    // ends each field
inline constexpr char DataEnd = char(0xB6);     // ends the data

// The text New writes as the lead-in of an empty book.
inline constexpr char NewFileHeader[] = "This file created by Duvarev Erad v 1.4";

struct ParseResult
{
    enum class Stop {
        Complete,       // the data-end byte outside a record
        EndOfInput,     // the bytes ran out before the data-end byte
        TooManyRecords, // a record start met with the table already full
        RecordTooLarge, // a record whose fields do not end within the record limit
    };
    Stop stop = Stop::Complete;
    qsizetype offset = 0; // where the scan stopped
};

// The most bytes one record's fields (with their field ends) may take: a
// record keeps its field boundaries as 32-bit offsets from its start.
inline constexpr qsizetype MaxRecordBytes = qsizetype(0xFFFFFFFFu);

// Appends the records found in `bytes` to `records`. At most `maxRecords`
// are appended; the next record start then stops the scan. A record cut off
// by the end of the input is appended with the fields read so far, the field
// being read holding the bytes up to the end. A record whose fields take
// more than `maxRecordBytes` bytes (at most MaxRecordBytes) is not appended:
// the scan stops at its record start with RecordTooLarge.
ParseResult parseAddressBytes(QByteArrayView bytes, std::vector<ContactRecord> &records, qsizetype maxRecords,
                              qsizetype maxRecordBytes = MaxRecordBytes);

// The same scan over an input that comes in consecutive pieces, so that a
// large file need not be in memory whole: the records found are those
// parseAddressBytes finds in the whole input.
class AddressParser
{
public:
    // `totalSize`: the length of the whole input, as far as it is known.
    AddressParser(std::vector<ContactRecord> &records, qsizetype maxRecords, qsizetype totalSize,
                  qsizetype maxRecordBytes = MaxRecordBytes);
    ~AddressParser();
    AddressParser(const AddressParser &) = delete;
    AddressParser &operator=(const AddressParser &) = delete;

    // Scans `piece`, the input's bytes from `offset` on; `last` when the
    // input ends with it. Returns the result once the scan has stopped. Until
    // then returns nothing, with `consumed` the bytes of the piece that are
    // done: the next piece must start at `offset + consumed`, with the rest
    // of this one (a record not yet complete) at its front.
    std::optional<ParseResult> feed(QByteArrayView piece, qsizetype offset, bool last, qsizetype &consumed);

    class RecordText; // the text block the records share

private:
    std::vector<ContactRecord> &records_;
    qsizetype maxRecords_;
    qsizetype maxRecordBytes_;
    qsizetype totalSize_;
    qsizetype added_ = 0;
    std::unique_ptr<RecordText> text_;
};

// A field that the format cannot carry: the field-end character itself, or a
// character Windows-1252 has no byte for.
struct UnwritableField
{
    qsizetype record = 0; // index into the span given to the encoder
    Field field = Field::Name;
    QChar character;
};

// Appends one record's encoding (record start, each field and its field end)
// to `out`. On a field that cannot be carried, `out` is left as it was and
// the field is returned.
std::optional<UnwritableField> appendRecordBytes(const ContactRecord &record, QByteArray &out);

// The bytes of a whole table: every record in order, then the data-end byte.
// On a field that cannot be carried, returns it and leaves `out` unspecified.
// `room` more bytes are reserved for a caller that appends its own.
std::optional<UnwritableField> encodeAddressBytes(std::span<const ContactRecord> records, QByteArray &out,
                                                  qsizetype room = 0);

} // namespace oskelo
