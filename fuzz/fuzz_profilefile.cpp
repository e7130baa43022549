// The profile reader: bytes fed at once or in pieces of any size give the
// same contact and the same end, and the record read is the one the address
// file's reader finds first.
#include "fuzz/FuzzSupport.h"
#include "profile/ProfileFile.h"

#include <cstddef>
#include <cstdint>

using namespace oskelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the size of the pieces; a small limit makes the
    // too-large end reachable.
    const qsizetype piece = 1 + data[0] % 17;
    const qsizetype limit = 64 + data[0];
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    ProfileReader whole(limit);
    const qsizetype usedWhole = whole.feed(bytes);
    fuzz::require(usedWhole >= 0 && usedWhole <= bytes.size(), "consumed within the input");

    ProfileReader pieces(limit);
    qsizetype used = 0;
    while (used < bytes.size() && !pieces.finished()) {
        const QByteArrayView next = bytes.sliced(used, std::min(piece, bytes.size() - used));
        const qsizetype took = pieces.feed(next);
        fuzz::require(took >= 0 && took <= next.size(), "a piece is consumed within itself");
        used += took;
        if (took < next.size())
            fuzz::require(pieces.finished(), "a piece is left over only once the reading has finished");
    }
    fuzz::require(used == usedWhole, "the same bytes consumed whole or in pieces");
    fuzz::require(pieces.status() == whole.status(), "the same end whole or in pieces");
    fuzz::require(pieces.fieldsRead() == whole.fieldsRead(), "the same fields whole or in pieces");
    fuzz::require(pieces.record() == whole.record(), "the same contact whole or in pieces");

    const ProfileReadResult parsed = parseProfileBytes(bytes, limit);
    fuzz::require(parsed.record == whole.record(), "parseProfileBytes reads what the reader reads");
    fuzz::require(parsed.failure.has_value()
                      == (whole.status() != ProfileReader::Status::Complete
                          && whole.status() != ProfileReader::Status::NoRecord),
                  "a failure exactly when the record is not complete");
    return 0;
}
