#pragma once
// Why a file of the program's could not be read or written: one error number
// and one description, the same for every reader and writer, so that a
// number in a message always means the same thing ("Disk full" is 61
// wherever it is met).

#include <QString>

#include <utility>

namespace oskelo {

// The error numbers of the file failure messages, one numbering for every
// reader and writer of the program's files.
namespace file_error {
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int FileNotFound = 53;
inline constexpr int DeviceIo = 57;
inline constexpr int DiskFull = 61;
inline constexpr int PastEndOfFile = 62;
inline constexpr int AccessError = 75;
inline constexpr int PathNotFound = 76;
} // namespace file_error

struct FileFailure
{
    FileFailure() = default;
    FileFailure(int n, QString what, QString cause = {})
        : number(n), description(std::move(what)), reason(std::move(cause))
    {
    }

    int number = 0; // one of file_error
    QString description;
    // The cause alone, for messages that give no number ("it is a folder",
    // "No such file or directory"): what the description of an access
    // error holds in its brackets, or the system's words. Only the opening
    // of a file to read (RegularFile.h) gives it.
    QString reason;

    // As a read failure's message box shows it: the number with one leading
    // blank, " - ", then the description (" 62 - Input past end of file").
    QString text() const;
};

// The system's own words for the error number `number` (errno), as the
// file messages quote them.
QString systemErrorText(int number);

} // namespace oskelo
