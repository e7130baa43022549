/*
 * Decodes an address file's bytes into readable text, whether they are already in memory or come
 * from a device. Both ways end in appendDecoded, which treats each byte on its own, so the input
 * may be cut into buffers at any point and still give the same text. A path goes through
 * scanFileForRecovery, which opens the file and leaves the reading loop to scanForRecovery. Every
 * early end passes through stop(), which marks the scan incomplete but keeps the text gathered so
 * far.
 */
#include "core/Recovery.h"

#include "core/AddressFormat.h"
#include "core/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <iterator>

namespace oskelo {
namespace {

constexpr char16_t EndOfFileText[] = u"\r\n\r\nEND OF FILE";
// Less one for the terminating null: 15 characters, the longest text a single byte can turn into.
constexpr qsizetype EndOfFileLength = qsizetype(std::size(EndOfFileText)) - 1;

// Writes straight into the string's storage: appending character by
// character costs eight times the decoding itself.
void appendDecoded(QByteArrayView bytes, QString &out)
{
    constexpr qsizetype Step = 4096;
    for (qsizetype from = 0; from < bytes.size(); from += Step) {
        const QByteArrayView piece = bytes.sliced(from, std::min(Step, bytes.size() - from));
        const qsizetype start = out.size();
        // Room for the worst case, a piece made only of data ends: 4096 bytes need 61440
        // characters. Working in pieces keeps that slack from growing with the input; the truncate
        // below gives the unused tail back.
        out.resize(start + piece.size() * EndOfFileLength);
        char16_t *w = reinterpret_cast<char16_t *>(out.data()) + start;
        for (char ch : piece) {
            if (ch == FieldEnd) {
                *w++ = u'\r';
                *w++ = u'\n';
            } else if (ch == RecordStart) {
                *w++ = u'\r';
                *w++ = u'\n';
                *w++ = u'\r';
                *w++ = u'\n';
            } else if (ch == DataEnd) {
                w = std::copy_n(EndOfFileText, EndOfFileLength, w);
            } else {
                *w++ = cp1252ToUnicode(static_cast<unsigned char>(ch));
            }
        }
        out.truncate(w - reinterpret_cast<const char16_t *>(out.constData()));
    }
}

RecoveryScan &stop(RecoveryScan &scan, qint64 offset, const QString &why)
{
    scan.complete = false;
    scan.stoppedAt = offset;
    scan.stopReason = why;
    return scan;
}

} // namespace

QString recoveryText(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size() + bytes.size() / 8 + 16);
    appendDecoded(bytes, out);
    return out;
}

RecoveryScan scanForRecovery(QIODevice &device)
{
    RecoveryScan scan;
    const qint64 start = device.pos();
    // A sequential device has no known size; -1 skips both the reserve and the check for an early
    // end.
    const qint64 length = device.isSequential() ? -1 : device.size() - start;
    if (length > 0)
        scan.text.reserve(qsizetype(length + length / 8 + 16));
    std::array<char, 1 << 16> buffer;
    // Counted from the start of the device, not of the scan, so that stoppedAt is a position in
    // the file.
    qint64 offset = start;
    for (;;) {
        const qint64 got = device.read(buffer.data(), qint64(buffer.size()));
        if (got < 0) {
            const QString why = device.errorString().isEmpty() ? QStringLiteral("read error") : device.errorString();
            return stop(scan, offset, why);
        }
        if (got == 0)
            break;
        appendDecoded(QByteArrayView(buffer.data(), got), scan.text);
        offset += got;
    }
    // A read of 0 bytes looks like a normal end, so the count decides: 60 bytes read of an
    // expected 100 is a stop at 60.
    if (length >= 0 && offset - start < length) {
        return stop(scan, offset,
                    QStringLiteral("the file ended before its length of %1 bytes").arg(start + length));
    }
    scan.complete = true;
    return scan;
}

RecoveryScan scanFileForRecovery(const QString &path)
{
    QFile file(path);
    RecoveryScan scan;
    if (QFileInfo(path).isDir())
        return stop(scan, 0, QStringLiteral("the name is a folder, not a file"));
    // Open for reading creates nothing; a missing file is made empty first,
    // as the address file's read does, so that the book the window names
    // exists and the next save writes there.
    if (!QFileInfo::exists(path)) {
        // NewOnly never empties a file that appeared since the check. A failure here is not
        // reported, because the open below then fails and gives the reason.
        QFile create(path);
        if (create.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            create.close();
    }
    if (!file.open(QIODevice::ReadOnly))
        return stop(scan, 0, QStringLiteral("the file could not be opened (%1)").arg(file.errorString()));
    return scanForRecovery(file);
}

QString recoveryStopText(const RecoveryScan &scan)
{
    if (scan.complete)
        return {};
    return QStringLiteral("Recovery stopped at byte %1: %2.").arg(scan.stoppedAt).arg(scan.stopReason);
}

} // namespace oskelo
