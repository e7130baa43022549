// The data-file reader (codes.txt has three fields a line, zipcodes.txt
// four): the same entries, line numbers and end whether the device gives the
// bytes in one read or in pieces, and every entry has exactly the fields asked
// for.
#include "core/DataFiles.h"
#include "fuzz/FuzzSupport.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace oskelo;

namespace {

struct Reading
{
    std::vector<std::vector<QByteArray>> entries;
    std::vector<int> lines;
    DataFileReader::Status end = DataFileReader::Status::End;
    QString error;
};

Reading readAll(QIODevice &device)
{
    DataFileReader reader(device, QStringLiteral("data.txt"));
    Reading r;
    DataFileReader::Status status;
    // The shipped files have tens of thousands of lines; the bound only keeps
    // a reader that never ends from hanging the run.
    for (int guard = 0; (status = reader.next(FIELDS_PER_LINE)) == DataFileReader::Status::Entry; ++guard) {
        fuzz::require(guard < 1'000'000, "the reading ends");
        std::vector<QByteArray> fields;
        for (int i = 0; i < FIELDS_PER_LINE; ++i)
            fields.emplace_back(reader.field(i).toByteArray());
        r.entries.push_back(std::move(fields));
        r.lines.push_back(reader.lineNumber());
        std::int16_t n = 0;
        // A number that does not fit puts the reader into its error state;
        // the comparison below then covers that path too.
        if (r.entries.size() % 7 == 0 && !reader.number16(0, n))
            break;
    }
    r.end = reader.next(FIELDS_PER_LINE);
    fuzz::require(reader.next(FIELDS_PER_LINE) == r.end, "after the end every call gives the same");
    r.error = reader.errorText();
    fuzz::require((r.end == DataFileReader::Status::Error) == !r.error.isEmpty(),
                  "an error text exactly when the reading failed");
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::vector<std::uint8_t> pieces(data, data + std::min<std::size_t>(size, 4));
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    QBuffer whole;
    whole.setData(bytes);
    whole.open(QIODevice::ReadOnly);
    const Reading a = readAll(whole);

    fuzz::PieceDevice split(bytes, pieces);
    const Reading b = readAll(split);

    fuzz::require(a.entries == b.entries, "the same entries whole or in pieces");
    fuzz::require(a.lines == b.lines, "the same line numbers whole or in pieces");
    fuzz::require(a.end == b.end, "the same end whole or in pieces");
    fuzz::require(a.error == b.error, "the same error whole or in pieces");
    return 0;
}
