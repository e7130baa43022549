#pragma once
// The profile file (".pro"): one contact in the address file's record
// encoding, exactly what WriteAddressFile writes for a table of that one
// contact: record start, the fifteen fields each followed by a field end, and
// the data end. Building the bytes and reading them back are plain functions
// here, without windows or messages, so both programs share them.

#include "core/ContactRecord.h"
#include "core/FileFailure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <optional>

namespace oskelo {

// The file's bytes for `record`, or nothing when a field holds a character the
// format cannot carry ("¤", which would end the field early, or one outside
// Windows-1252).
std::optional<QByteArray> profileFileBytes(const ContactRecord &record);

// Reads the first record of a profile (or address) file as the viewer reads
// it, one byte after the other: bytes before a record start are skipped, a
// data end met before any record start ends the reading with an empty
// contact, and reading stops right after the fifteenth field end, so nothing
// after it is looked at. Feed it the file's bytes in pieces of any size.
class ProfileReader
{
public:
    enum class Status {
        Searching,  // no record start yet
        InRecord,   // inside the record
        Complete,   // all fifteen fields read
        NoRecord,   // a data end came before any record start: an empty contact
        TooLarge,   // the record grew past the limit; what was read is kept
    };

    // The default limit on a record's bytes, far above any real contact and
    // low enough that reading a huge file cannot exhaust memory.
    static constexpr qsizetype DefaultLimit = qsizetype(256) * 1024 * 1024;

    explicit ProfileReader(qsizetype limit = DefaultLimit) : limit_(limit) {}

    // Consumes bytes from the front of `bytes` until the reading is finished;
    // returns how many it consumed (fewer than given once it has finished).
    qsizetype feed(QByteArrayView bytes);
    // A hint: about this many bytes will be fed (the file's size), so the
    // record's buffer can be made once.
    void expect(qsizetype bytes) { bytes_.reserve(std::min(bytes, limit_) + 1); }
    bool finished() const { return status_ != Status::Searching && status_ != Status::InRecord; }
    Status status() const { return status_; }
    // How many of the fifteen field ends have been read.
    int fieldsRead() const { return fields_; }

    // The contact as read so far: finished fields, the field being read with
    // the bytes up to where the input stopped, and empty fields after it.
    ContactRecord record() const;

private:
    qsizetype limit_;
    Status status_ = Status::Searching;
    int fields_ = 0;
    QByteArray bytes_; // the record start and the record's bytes after it, field ends included
};

struct ProfileReadResult
{
    ContactRecord record; // what was read, also after a failure
    std::optional<FileFailure> failure; // its text() is what the viewer shows
};

// Opens the file at `path` read-only, reads its first record and closes it.
// Never creates or changes a file. Only a regular file is read: a folder, a
// device or a pipe is refused with an access error, so the reading cannot
// block or run forever, and a link to nothing or links in a loop are named
// as the main program names them (openRegularFile). The file is read in
// pieces and only up to the end of its first record.
ProfileReadResult readProfileFile(const QString &path, qsizetype limit = ProfileReader::DefaultLimit);

// The same reading over bytes already in memory (a failure only when they run
// out before the record is complete or the limit is passed).
ProfileReadResult parseProfileBytes(QByteArrayView bytes, qsizetype limit = ProfileReader::DefaultLimit);

} // namespace oskelo
