/*
 * Reads lines of comma-separated fields from a device, block by block, and refuses a line that
 * does not hold the expected number of fields. next gathers a line into fieldBytes_ with the
 * fields' offsets in fieldStarts_, and field, text and number16 then read from there until next is
 * called again. The end of the data or the first failure is kept in final_, so that later calls of
 * next return it without reading on.
 */
#include "DataFiles.h"

#include "Cp1252.h"

#include <QIODevice>

namespace oskelo {
namespace {

// Large enough that the shipped zip-code file is a few dozen reads.
constexpr qsizetype BlockSize = 64 * 1024;

// Both are negative, so peek can return them beside the byte values 0 to 255 without a clash.
constexpr int AtEnd = -1;
constexpr int ReadFailed = -2;

bool isLineEnd(int c) { return c == '\r' || c == '\n'; }

} // namespace

DataFileReader::DataFileReader(QIODevice &device, QString fileName) : device_(device), fileName_(std::move(fileName))
{
    fieldStarts_.reserve(8);
}

// Replaces the whole buffer, so it must be called only when pos_ has reached the buffer's end;
// bytes not yet taken would be lost.
bool DataFileReader::fill()
{
    if (deviceAtEnd_)
        return false;
    buffer_.resize(BlockSize);
    const qint64 got = device_.read(buffer_.data(), BlockSize);
    if (got < 0) {
        buffer_.clear();
        pos_ = 0;
        deviceAtEnd_ = true;
        fail(QStringLiteral("%1 could not be read to its end: %2.").arg(fileName_, device_.errorString()));
        return false;
    }
    buffer_.resize(got);
    pos_ = 0;
    if (got == 0) {
        deviceAtEnd_ = true;
        return false;
    }
    return true;
}

// The next byte without taking it: AtEnd at the end, ReadFailed after a
// failed read (the error is then set).
inline int DataFileReader::peek()
{
    // Without the cast a byte 0xFF would come out as -1 where char is signed, and pass for AtEnd.
    if (pos_ < buffer_.size() || fill())
        return static_cast<unsigned char>(buffer_[pos_]);
    return final_ == Status::Error ? ReadFailed : AtEnd;
}

void DataFileReader::fail(const QString &what)
{
    if (final_ == Status::Error)
        return;
    final_ = Status::Error;
    error_ = what;
}

DataFileReader::Status DataFileReader::next(int fieldCount)
{
    if (final_ != Status::Entry)
        return final_;

    // Takes bytes into the current field until one for which `stop` holds,
    // which is left unread; gives that byte, AtEnd or ReadFailed.
    const auto takeUntil = [this](auto stop) -> int {
        // A field may run across blocks: the part found so far is appended, then fill brings the
        // next block and the search goes on.
        for (;;) {
            if (pos_ >= buffer_.size() && !fill())
                return final_ == Status::Error ? ReadFailed : AtEnd;
            const char *data = buffer_.constData();
            const qsizetype size = buffer_.size();
            qsizetype end = pos_;
            while (end < size && !stop(static_cast<unsigned char>(data[end])))
                ++end;
            fieldBytes_.append(data + pos_, end - pos_);
            pos_ = end;
            if (end < size)
                return static_cast<unsigned char>(data[end]);
        }
    };

    for (;;) {
        fieldBytes_.clear();
        fieldStarts_.clear();
        int c = peek();
        if (c == ReadFailed)
            return final_;
        if (c == AtEnd) {
            final_ = Status::End;
            return final_;
        }
        ++line_;

        bool blank = true; // nothing on the line but spaces so far
        for (;;) {
            while (c == ' ') {
                ++pos_;
                c = peek();
            }
            fieldStarts_.push_back(fieldBytes_.size());
            if (c == '"') {
                blank = false;
                ++pos_;
                c = takeUntil([](int b) { return b == '"' || isLineEnd(b); });
                if (c == ReadFailed)
                    return final_;
                if (c != '"') {
                    fail(QStringLiteral("%1, line %2: a quoted field has no closing quote.").arg(fileName_).arg(line_));
                    return final_;
                }
                ++pos_;
                c = peek();
                while (c == ' ') {
                    ++pos_;
                    c = peek();
                }
                // A doubled quote is not an escape: in "a""b" the field ends at the second quote
                // and the third one is refused here.
                if (c != ',' && !isLineEnd(c) && c != AtEnd) {
                    if (c != ReadFailed)
                        fail(QStringLiteral("%1, line %2: field %3 has more text after its closing quote.")
                                 .arg(fileName_)
                                 .arg(line_)
                                 .arg(fieldStarts_.size()));
                    return final_;
                }
            } else {
                c = takeUntil([](int b) { return b == ',' || isLineEnd(b); });
                if (c == ReadFailed)
                    return final_;
                if (fieldBytes_.size() > fieldStarts_.back())
                    blank = false;
            }
            if (c == ',') {
                blank = false;
                ++pos_;
                c = peek();
                continue;
            }
            // A line end (CR LF counts as one) or the end of the data ends
            // the line.
            if (c == '\r') {
                ++pos_;
                // peek may have to fetch the next block here, so a CR LF split between two blocks
                // still counts as one; a failed read is caught below by the test of final_.
                if (peek() == '\n')
                    ++pos_;
            } else if (c == '\n') {
                ++pos_;
            }
            if (final_ == Status::Error)
                return final_;
            break;
        }

        if (blank)
            continue;
        const auto found = qsizetype(fieldStarts_.size());
        if (found != fieldCount) {
            fail(QStringLiteral("%1, line %2: the line holds %3 field(s) where %4 are expected.")
                     .arg(fileName_)
                     .arg(line_)
                     .arg(found)
                     .arg(fieldCount));
            return final_;
        }
        return Status::Entry;
    }
}

// The view points into fieldBytes_ and holds until next is called; an index out of range gives an
// empty view, just as an empty field does.
QByteArrayView DataFileReader::field(int index) const
{
    if (index < 0 || std::size_t(index) >= fieldStarts_.size())
        return {};
    const qsizetype begin = fieldStarts_[std::size_t(index)];
    const qsizetype end =
        std::size_t(index) + 1 < fieldStarts_.size() ? fieldStarts_[std::size_t(index) + 1] : fieldBytes_.size();
    return QByteArrayView(fieldBytes_.constData() + begin, end - begin);
}

QString DataFileReader::text(int index) const
{
    return decodeCp1252(field(index));
}

// Leaves value untouched when it returns false. The failure also goes into final_, so the
// following call of next returns Error.
bool DataFileReader::number16(int index, std::int16_t &value)
{
    QByteArrayView bytes = field(index);
    // Spaces before a field are already skipped; an unquoted number may
    // still have some after it.
    while (!bytes.isEmpty() && bytes.back() == ' ')
        bytes.chop(1);
    bool digitsOnly = !bytes.isEmpty();
    for (qsizetype i = 0; i < bytes.size() && digitsOnly; ++i) {
        const char ch = bytes[i];
        // A sign counts only in front and with something after it: +5 and -12 pass, a lone - and
        // 1.5 do not, nor does an empty field.
        digitsOnly = (ch >= '0' && ch <= '9') || (i == 0 && (ch == '-' || ch == '+') && bytes.size() > 1);
    }
    if (!digitsOnly) {
        fail(QStringLiteral("%1, line %2: field %3 (\"%4\") is not a whole number.")
                 .arg(fileName_)
                 .arg(line_)
                 .arg(index + 1)
                 .arg(decodeCp1252(bytes)));
        return false;
    }
    bool ok = false;
    const qlonglong n = bytes.toLongLong(&ok, 10);
    // ok is false for a number too long even for 64 bits; 40000 converts but fails the range test.
    if (!ok || n < INT16_MIN || n > INT16_MAX) {
        fail(QStringLiteral("%1, line %2: field %3 (%4) is outside the range -32768 to 32767.")
                 .arg(fileName_)
                 .arg(line_)
                 .arg(index + 1)
                 .arg(decodeCp1252(bytes)));
        return false;
    }
    value = std::int16_t(n);
    return true;
}

} // namespace oskelo
