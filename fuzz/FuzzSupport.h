#pragma once
// What the fuzz targets share: a device that hands out its bytes in small
// reads of sizes the input chooses, so a reader fed in pieces can be compared
// with the same reader fed at once, or one that fails part way as a damaged
// medium does, and a check that stops the run.

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <optional>
#include <vector>

namespace oskelo::fuzz {

// A read-only device over `bytes` whose reads return at most the next size
// of `pieces` (cycled; 1 to 255 bytes), never the whole request. Given
// `failAt`, the bytes from that offset on are never handed out: the read that
// reaches it fails with "Input/output error", and so does every read after.
class PieceDevice final : public QIODevice
{
public:
    PieceDevice(QByteArray bytes, std::vector<std::uint8_t> pieces, std::optional<qsizetype> failAt = std::nullopt);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

private:
    // Where the bytes handed out stop: the failure's offset or the data's end.
    qsizetype end() const;

    QByteArray bytes_;
    std::vector<std::uint8_t> pieces_;
    std::optional<qsizetype> failAt_;
    qsizetype pos_ = 0;
    std::size_t next_ = 0;
};

// Aborts the run (a finding) when `condition` is false, naming `what`.
void require(bool condition, const char *what);

} // namespace oskelo::fuzz
