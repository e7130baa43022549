// The recovery scan: for any bytes its text is the plain byte-by-byte rule
// (a field end one line break, a record start two, the data end two and
// "END OF FILE", every other byte its character), the same whether the file
// is read at once, in pieces, or through a read that fails part way (then
// with what came before the failure and the line that says where). For the
// bytes the address writer makes, every record's fields stand one to a line.
#include "core/AddressFormat.h"
#include "core/Cp1252.h"
#include "core/Recovery.h"
#include "fuzz/FuzzSupport.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace oskelo;

namespace {

// The rule written as plainly as it goes, one byte at a time.
QString reference(QByteArrayView bytes)
{
    QString out;
    for (char b : bytes) {
        if (b == FieldEnd)
            out += QStringLiteral("\r\n");
        else if (b == RecordStart)
            out += QStringLiteral("\r\n\r\n");
        else if (b == DataEnd)
            out += QStringLiteral("\r\n\r\nEND OF FILE");
        else
            out += decodeCp1252(QByteArrayView(&b, 1));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::vector<std::uint8_t> pieces(data, data + 2);
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 2, qsizetype(size - 2));

    const QString expected = reference(bytes);
    fuzz::require(recoveryText(bytes) == expected, "the text is the byte-by-byte rule");

    QBuffer whole;
    whole.setData(bytes);
    whole.open(QIODevice::ReadOnly);
    const RecoveryScan a = scanForRecovery(whole);
    fuzz::require(a.complete && a.text == expected, "a whole file scans to the rule's text");

    fuzz::PieceDevice split(bytes, pieces);
    const RecoveryScan b = scanForRecovery(split);
    fuzz::require(b.complete && b.text == expected, "the same text from a file read in pieces");

    // A read that fails part way keeps everything before it and says where.
    const qsizetype failAt = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);
    fuzz::PieceDevice failing(bytes, {std::uint8_t(1 + data[1] % 64)}, failAt);
    const RecoveryScan c = scanForRecovery(failing);
    fuzz::require(!c.complete, "a failed read is not a complete scan");
    fuzz::require(c.text == reference(bytes.first(failAt)), "the text read before a failure is kept, and only it");
    fuzz::require(c.stoppedAt == failAt && !c.stopReason.isEmpty(), "a failed read names the byte where it stopped");

    // The records the address reader finds, written back, show each field on
    // a line of its own, each record after a blank line, and "END OF FILE"
    // once at the end, where the data end is.
    std::vector<ContactRecord> records;
    parseAddressBytes(bytes, records, 64);
    QByteArray written;
    if (encodeAddressBytes(records, written))
        return 0;
    QString layout;
    for (const ContactRecord &r : records) {
        layout += QStringLiteral("\r\n\r\n");
        for (Field f : AllFields) {
            QByteArray field;
            appendCp1252(r.view(f), field);
            layout += reference(field) + QStringLiteral("\r\n");
        }
    }
    layout += QStringLiteral("\r\n\r\nEND OF FILE");
    fuzz::require(recoveryText(written) == layout, "a written book shows its records field by field");
    bool plainFields = true;
    for (const ContactRecord &r : records)
        plainFields = plainFields && !r.packed().contains(QChar(u'\u00B6')) && !r.packed().contains(QStringLiteral("END OF FILE"));
    if (plainFields)
        fuzz::require(recoveryText(written).count(QStringLiteral("END OF FILE")) == 1,
                      "a written book says END OF FILE exactly once, at its data end");
    return 0;
}
