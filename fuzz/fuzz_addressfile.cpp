// The address file's reader: whatever the bytes, the records it makes write
// back to bytes that read as the same records, and the write stops only at
// the table's end.
#include "AddressFormat.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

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
