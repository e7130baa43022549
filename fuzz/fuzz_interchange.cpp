// The vCard and CSV readers (READ_VCARD picks the vCard one): whatever the
// bytes, the reader either gives every contact or fails with one line that
// names where, and gives none; the contacts it gives, written in either
// format and read back, are the same contacts, field for field, with
// nothing left unkept; and writing them again gives the same bytes.
#include "fuzz/FuzzSupport.h"
#include "interchange/ContactCsv.h"
#include "interchange/VCard.h"

#include <cstddef>
#include <cstdint>

using namespace oskelo;

namespace {

void requireSame(const ImportResult &again, const std::vector<ContactRecord> &contacts, const char *what)
{
    fuzz::require(again.ok(), what);
    fuzz::require(again.contacts == contacts, what);
    fuzz::require(again.notKept.isEmpty(), "a written file holds nothing the reader leaves out");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks a small contact limit, so the too-many error is
    // reached as easily as the others.
    const qsizetype limit = 1 + data[0] % 16;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

#ifdef READ_VCARD
    const ImportResult read = readVCards(bytes, limit);
#else
    const ImportResult read = readContactCsv(bytes, limit);
#endif
    if (!read.ok()) {
        fuzz::require(read.contacts.empty(), "a failed read gives no contacts");
        fuzz::require(read.error.startsWith(QStringLiteral("line ")), "a failure names its line");
        fuzz::require(!read.error.contains(u'\n') && !read.error.contains(u'\r'), "a failure is one line");
        return 0;
    }
    fuzz::require(qsizetype(read.contacts.size()) <= limit, "no more contacts than the limit");

    const QByteArray vcf = writeVCards(read.contacts);
    const ImportResult fromVcf = readVCards(vcf, limit);
    requireSame(fromVcf, read.contacts, "read, write as vCard, read gives the same contacts");
    fuzz::require(writeVCards(fromVcf.contacts) == vcf, "a vCard written again is the same bytes");

    const QByteArray csv = writeContactCsv(read.contacts);
    const ImportResult fromCsv = readContactCsv(csv, limit);
    requireSame(fromCsv, read.contacts, "read, write as CSV, read gives the same contacts");
    fuzz::require(writeContactCsv(fromCsv.contacts) == csv, "a CSV written again is the same bytes");
    return 0;
}
