// The address file's reader: whatever the bytes, the records it makes write
// back to bytes that read as the same records, and the write stops only at
// the table's end. Read in pieces, as a file is, it finds the same records.
#include "core/AddressFormat.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace oskelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks a small table limit, so the full-table stop is
    // reached as easily as the others.
    const qsizetype limit = 1 + data[0] % 64;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    std::vector<ContactRecord> first;
    const ParseResult read = parseAddressBytes(bytes, first, limit);
    fuzz::require(qsizetype(first.size()) <= limit, "no more records than the limit");
    fuzz::require(read.offset >= 0 && read.offset <= bytes.size(), "stop offset inside the input");

    // The file reader's loop: each piece is what the last one left over and
    // then up to `step` more bytes.
    static constexpr qsizetype Steps[4] = {1, 7, 64, 4096};
    const qsizetype step = Steps[data[0] >> 6];
    std::vector<ContactRecord> pieces;
    AddressParser parser(pieces, limit, bytes.size());
    qsizetype offset = 0;
    qsizetype end = 0;
    std::optional<ParseResult> stopped;
    while (!stopped) {
        end = std::min(bytes.size(), end + step);
        qsizetype consumed = -1;
        stopped = parser.feed(bytes.sliced(offset, end - offset), offset, end == bytes.size(), consumed);
        if (!stopped) {
            fuzz::require(consumed >= 0 && consumed <= end - offset, "a piece consumes what it holds at most");
            offset += consumed;
        }
    }
    fuzz::require(stopped->stop == read.stop && stopped->offset == read.offset, "pieces stop where the whole does");
    fuzz::require(pieces == first, "pieces find the records the whole input holds");

    QByteArray written;
    const auto bad = encodeAddressBytes(first, written);
    // Every field read from a file can be written to one: it holds no field end.
    fuzz::require(!bad.has_value(), "a record read from bytes can be written");

    std::vector<ContactRecord> second;
    const ParseResult reread = parseAddressBytes(written, second, limit);
    fuzz::require(reread.stop == ParseResult::Stop::Complete, "written bytes read to their data end");
    fuzz::require(reread.offset == written.size() - 1, "the data end is the last written byte");
    fuzz::require(second == first, "parse(write(parse(x))) == parse(x)");
    return 0;
}
