#include "core/DataFiles.h"

#include "core/Cp1252.h"

#include <QIODevice>

#include <algorithm>
#include <array>

namespace oskelo {
namespace {

// Large enough that the shipped zip-code file is a few dozen reads.
constexpr qsizetype BlockSize = 64 * 1024;

// What each byte means to the scanner, as bits, so that the inner loops test
// one table entry a byte.
enum : unsigned char { Comma = 1, Quote = 2, LineEnd = 4 };
constexpr auto byteClasses = [] {
    std::array<unsigned char, 256> classes{};
    classes[','] = Comma;
    classes['"'] = Quote;
    classes['\r'] = LineEnd;
    classes['\n'] = LineEnd;
    return classes;
}();

inline unsigned char classOf(char c) { return byteClasses[static_cast<unsigned char>(c)]; }

} // namespace

DataFileReader::DataFileReader(QIODevice &device, QString fileName) : device_(device), fileName_(std::move(fileName))
{
    fields_.reserve(8);
}

bool DataFileReader::readMore()
{
    if (deviceAtEnd_)
        return false;
    // Only the current line, a few dozen bytes, moves to the front.
    buffer_.remove(0, pos_);
    pos_ = 0;
    const qsizetype kept = buffer_.size();
    // A line longer than a block is scanned again from its start after each
    // read; reading as much again as is kept makes those scans add up to a
    // few times the line's length instead of its square.
    const qsizetype block = std::max(BlockSize, kept);
    buffer_.resize(kept + block);
    const qint64 got = device_.read(buffer_.data() + kept, block);
    if (got < 0) {
        buffer_.resize(kept);
        deviceAtEnd_ = true;
        fail(QStringLiteral("%1 could not be read to its end: %2.").arg(fileName_, device_.errorString()));
        return false;
    }
    buffer_.resize(kept + qsizetype(got));
    if (got == 0) {
        deviceAtEnd_ = true;
        return false;
    }
    return true;
}

void DataFileReader::fail(const QString &what)
{
    if (final_ == Status::Error)
        return;
    final_ = Status::Error;
    error_ = what;
}

DataFileReader::LineResult DataFileReader::parseLine(bool atEnd, int fieldCount)
{
    const char *d = buffer_.constData();
    const qsizetype n = buffer_.size();
    const int line = line_ + 1;
    qsizetype p = pos_;
    fields_.clear();
    fieldsOnLine_ = 0;
    // Past the expected count a line is damaged whatever follows: its fields
    // are only counted, for the message, never kept.
    const auto addField = [this, fieldCount](qsizetype begin, qsizetype end) {
        if (fieldsOnLine_++ < fieldCount)
            fields_.push_back({begin, end});
    };
    bool blank = true; // nothing on the line but spaces so far
    const auto damaged = [this, line](const QString &what) {
        line_ = line;
        fail(QStringLiteral("%1, line %2: %3").arg(fileName_).arg(line).arg(what));
        return LineResult::Damaged;
    };

    for (;;) {
        while (p < n && d[p] == ' ')
            ++p;
        if (p < n && d[p] == '"') {
            blank = false;
            const qsizetype begin = p + 1;
            qsizetype end = begin;
            while (end < n && !(classOf(d[end]) & (Quote | LineEnd)))
                ++end;
            if (end == n && !atEnd)
                return LineResult::NeedMore;
            if (end == n || d[end] != '"')
                return damaged(QStringLiteral("a quoted field has no closing quote."));
            addField(begin, end);
            p = end + 1;
            while (p < n && d[p] == ' ')
                ++p;
            if (p == n && !atEnd)
                return LineResult::NeedMore;
            if (p < n && !(classOf(d[p]) & (Comma | LineEnd)))
                return damaged(QStringLiteral("field %1 has more text after its closing quote.").arg(fieldsOnLine_));
        } else {
            qsizetype end = p;
            while (end < n && !(classOf(d[end]) & (Comma | LineEnd)))
                ++end;
            if (end == n && !atEnd)
                return LineResult::NeedMore;
            if (end > p)
                blank = false;
            addField(p, end);
            p = end;
        }
        // At a comma, a line end, or the end of the data.
        if (p < n && d[p] == ',') {
            blank = false;
            ++p;
            continue;
        }
        if (p < n && d[p] == '\r') {
            // CR LF is one line end, even when a block ends between them.
            if (p + 1 == n && !atEnd)
                return LineResult::NeedMore;
            ++p;
            if (p < n && d[p] == '\n')
                ++p;
        } else if (p < n) {
            ++p; // LF
        }
        break;
    }
    pos_ = p;
    line_ = line;
    if (blank) {
        fields_.clear();
        fieldsOnLine_ = 0;
    }
    return LineResult::Parsed;
}

DataFileReader::Status DataFileReader::next(int fieldCount)
{
    while (final_ == Status::Entry) {
        if (pos_ >= buffer_.size() && !readMore()) {
            if (final_ == Status::Entry)
                final_ = Status::End;
            break;
        }
        LineResult result = parseLine(deviceAtEnd_, fieldCount);
        // The line goes on past the bytes read so far; at the end of the
        // device it is taken as it stands.
        while (result == LineResult::NeedMore) {
            if (readMore())
                result = parseLine(deviceAtEnd_, fieldCount);
            else if (final_ == Status::Entry)
                result = parseLine(true, fieldCount);
            else
                break; // the read failed
        }
        if (final_ != Status::Entry)
            break;
        if (fieldsOnLine_ == 0)
            continue; // a blank line
        if (fieldsOnLine_ != fieldCount) {
            fail(QStringLiteral("%1, line %2: the line holds %3 field(s) where %4 are expected.")
                     .arg(fileName_)
                     .arg(line_)
                     .arg(fieldsOnLine_)
                     .arg(fieldCount));
            break;
        }
        return Status::Entry;
    }
    fields_.clear();
    return final_;
}

QByteArrayView DataFileReader::field(int index) const
{
    if (index < 0 || std::size_t(index) >= fields_.size())
        return {};
    const Span span = fields_[std::size_t(index)];
    return QByteArrayView(buffer_.constData() + span.begin, span.end - span.begin);
}

QString DataFileReader::text(int index) const
{
    return decodeCp1252(field(index));
}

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
