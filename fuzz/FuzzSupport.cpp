/*
 * Serves in-memory bytes through QIODevice, with one position that both reading and counting rely
 * on, and ends the process when a property fails.
 */
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace oskelo::fuzz {

PieceDevice::PieceDevice(QByteArray bytes, std::vector<std::uint8_t> pieces, std::optional<qsizetype> failAt)
    : bytes_(std::move(bytes)), pieces_(std::move(pieces)), failAt_(failAt)
{
    // An empty list would make the modulo in readData divide by zero.
    if (pieces_.empty())
        pieces_.push_back(1);
    open(QIODevice::ReadOnly);
}

qint64 PieceDevice::readData(char *data, qint64 maxSize)
{
    if (failAt_ && pos_ >= *failAt_) {
        setErrorString(QStringLiteral("Input/output error"));
        return -1;
    }
    // A size of 0 becomes 1, so a read before the end still makes progress.
    const qint64 piece = std::max<qint64>(1, pieces_[next_++ % pieces_.size()]);
    // With a failure at 5 and pieces of 3, reads give 3 bytes, then 2, then the error.
    const qint64 n = std::min({maxSize, piece, qint64(end() - pos_)});
    std::copy_n(bytes_.constData() + pos_, n, data);
    pos_ += n;
    return n;
}

qint64 PieceDevice::bytesAvailable() const
{
    // Bytes QIODevice has buffered are already behind pos_, so its own count is added.
    return (end() - pos_) + QIODevice::bytesAvailable();
}

qsizetype PieceDevice::end() const
{
    return failAt_ ? std::min(*failAt_, bytes_.size()) : bytes_.size();
}

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

} // namespace oskelo::fuzz
