#pragma once
// What the fuzz targets share: a device that hands out its bytes in small
// reads of sizes the input chooses, so a reader fed in pieces can be compared
// with the same reader fed at once, and a check that stops the run.

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <vector>

namespace oskelo::fuzz {

// A read-only device over `bytes` whose reads return at most the next size
// of `pieces` (cycled; 1 to 255 bytes), never the whole request.
class PieceDevice final : public QIODevice
{
public:
    PieceDevice(QByteArray bytes, std::vector<std::uint8_t> pieces);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

private:
    QByteArray bytes_;
    std::vector<std::uint8_t> pieces_;
    qsizetype pos_ = 0;
    std::size_t next_ = 0;
};

// Aborts the run (a finding) when `condition` is false, naming `what`.
void require(bool condition, const char *what);

} // namespace oskelo::fuzz
