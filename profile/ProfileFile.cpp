#include "profile/ProfileFile.h"

#include "core/AddressFormat.h"
#include "core/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace oskelo {

std::optional<QByteArray> profileFileBytes(const ContactRecord &record)
{
    // The address file's own encoder, so the two formats cannot drift apart.
    QByteArray out;
    out.reserve(record.packed().size() + FieldCount + 2);
    if (appendRecordBytes(record, out))
        return std::nullopt;
    out.append(DataEnd);
    return out;
}

qsizetype ProfileReader::feed(QByteArrayView bytes)
{
    const char *const begin = bytes.data();
    const char *const end = begin + bytes.size();
    const char *p = begin;
    while (p < end && !finished()) {
        if (status_ == Status::Searching) {
            for (; p < end; ++p) {
                if (*p == RecordStart || *p == DataEnd)
                    break;
            }
            if (p == end)
                break;
            status_ = *p == RecordStart ? Status::InRecord : Status::NoRecord;
            if (status_ == Status::InRecord)
                bytes_.append(RecordStart);
            ++p;
            continue;
        }
        // In the record: take everything up to the next field end in one go.
        const void *hit = std::memchr(p, static_cast<unsigned char>(FieldEnd), std::size_t(end - p));
        const char *stop = hit ? static_cast<const char *>(hit) + 1 : end;
        const qsizetype held = bytes_.size() - 1; // without the record start
        if (held + (stop - p) > limit_) {
            // Consumed are the bytes kept, wherever the pieces were cut.
            bytes_.append(p, limit_ - held);
            p += limit_ - held;
            status_ = Status::TooLarge;
            break;
        }
        bytes_.append(p, stop - p);
        p = stop;
        if (hit && ++fields_ == FieldCount)
            status_ = Status::Complete;
    }
    return p - begin;
}

ContactRecord ProfileReader::record() const
{
    if (status_ == Status::Searching || status_ == Status::NoRecord)
        return ContactRecord();
    // The address file's own parser makes the record, a cut-off one with the
    // field being read holding what came and the later fields empty.
    std::vector<ContactRecord> records;
    parseAddressBytes(bytes_, records, 1);
    return records.empty() ? ContactRecord() : std::move(records.front());
}

namespace {

FileFailure failure(int number, const QString &description)
{
    return FileFailure{number, description};
}

ProfileReadResult finish(const ProfileReader &reader, qsizetype limit)
{
    ProfileReadResult result{reader.record(), std::nullopt};
    switch (reader.status()) {
    case ProfileReader::Status::Complete:
    case ProfileReader::Status::NoRecord:
        break;
    case ProfileReader::Status::Searching:
    case ProfileReader::Status::InRecord:
        result.failure = failure(file_error::PastEndOfFile, QStringLiteral("Input past end of file"));
        break;
    case ProfileReader::Status::TooLarge:
        result.failure = failure(file_error::OutOfMemory,
                                 QStringLiteral("Out of memory (the contact takes more than %1 MB)")
                                     .arg(limit / (1024 * 1024)));
        break;
    }
    return result;
}

} // namespace

ProfileReadResult parseProfileBytes(QByteArrayView bytes, qsizetype limit)
{
    ProfileReader reader(limit);
    reader.feed(bytes);
    return finish(reader, limit);
}

ProfileReadResult readProfileFile(const QString &path, qsizetype limit)
{
    // The main program's own check, so that both programs say the same of
    // a folder, a device, a pipe or a link that leads nowhere or in a loop.
    FileFailure opened;
    const int fd = openRegularFile(path, WhenMissing::Fail, opened);
    if (fd < 0)
        return {ContactRecord(), failure(opened.number, opened.description)};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {ContactRecord(), failure(file_error::AccessError,
                                         QStringLiteral("Path/File access error (%1)").arg(file.errorString()))};
    }

    ProfileReader reader(limit);
    reader.expect(std::min<qint64>(file.size(), limit));
    // A first piece small enough that a profile costs one read and a large
    // address file is read only as far as its first contact; larger pieces
    // after it for a contact with a huge field.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (!reader.finished()) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (buffer.size() < 1024 * 1024)
            buffer.resize(1024 * 1024);
        if (n < 0) {
            ProfileReadResult result{reader.record(), std::nullopt};
            result.failure = failure(file_error::DeviceIo,
                                     QStringLiteral("Device I/O error (%1)").arg(file.errorString()));
            return result;
        }
        if (n == 0)
            break;
        reader.feed(QByteArrayView(buffer.constData(), n));
    }
    file.close();
    return finish(reader, limit);
}

} // namespace oskelo
