#pragma once
// The reader of the comma-separated data files that ship with the program
// (codes.txt, zipcodes.txt). They hold Windows-1252 text, one entry a line:
//
//  - fields are separated by commas, and a line end (CR LF, LF or CR) ends a
//    field just as a comma does;
//  - spaces before a field are skipped;
//  - a field in double quotes runs to the closing quote and may hold commas;
//    only spaces may follow the closing quote before the comma or line end;
//  - a field without quotes ends at the next comma or line end, its other
//    characters (trailing spaces included) kept as they stand;
//  - a number field is a decimal integer.
//
// Each file has a fixed number of fields a line. A line with more or fewer is
// reported as damaged rather than read out of step, which would pair every
// later zip code with the wrong place. Lines that hold nothing but spaces are
// skipped.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;

namespace oskelo {

class DataFileReader
{
public:
    enum class Status {
        Entry, // an entry was read; field() and text() give its fields
        End,   // the data has ended; no entry
        Error, // the device failed or the file is damaged; errorText() says how
    };

    // Reads from `device`, which must be open for reading and outlive the
    // reader; it is read from its current position in blocks. `fileName`
    // names the file in error texts (the path, as the user would look for it).
    DataFileReader(QIODevice &device, QString fileName);

    // Reads the next line of exactly `fieldCount` fields. After End or Error
    // every further call gives the same.
    Status next(int fieldCount);

    // The fields of the last entry, 0-based: the bytes without the quotes,
    // valid until the next call of next().
    QByteArrayView field(int index) const;
    // The same decoded from Windows-1252.
    QString text(int index) const;
    // Field `index` as a signed 16-bit number. On a field that is not a
    // whole number or does not fit, puts the reader into the error state,
    // with a text naming the line and the field, and returns false.
    bool number16(int index, std::int16_t &value);

    // What went wrong, as a sentence for a message box, once next() gave
    // Error (or number16 failed). Empty otherwise.
    const QString &errorText() const { return error_; }
    // The 1-based line of the last entry read (or of the damage).
    int lineNumber() const { return line_; }

private:
    enum class LineResult { Parsed, NeedMore, Damaged };
    // Parses the line that starts at pos_ within the buffer, keeping at most
    // `fieldCount` fields; NeedMore when the buffer ends before the line does
    // and more can be read.
    LineResult parseLine(bool atEnd, int fieldCount);
    // Keeps the unread bytes and appends the next block; false at the end
    // of the device or on a failed read (the error is then set).
    bool readMore();
    void fail(const QString &what);

    QIODevice &device_;
    QString fileName_;
    // The bytes from the start of the current line on; the fields of the
    // last entry are spans of it, valid until the next read.
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool deviceAtEnd_ = false;
    Status final_ = Status::Entry;
    int line_ = 0;
    QString error_;
    struct Span
    {
        qsizetype begin, end;
    };
    std::vector<Span> fields_; // at most the expected count
    qsizetype fieldsOnLine_ = 0;
};

} // namespace oskelo
