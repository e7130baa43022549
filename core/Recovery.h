#pragma once
// The recovery scan: an address file's raw bytes turned into readable text,
// one field per line. The file's markers become line breaks (a field end CR
// LF, a record start a blank line, the data end two line breaks and "END OF
// FILE"); every other byte is its Windows-1252 character. The scan does not
// stop at the data end, so bytes left behind it (Save as over a longer file)
// show after "END OF FILE". Nothing is numbered or counted.

#include <QByteArrayView>
#include <QString>

class QIODevice;

namespace oskelo {

// The text of `bytes`, a whole file or any run of it.
QString recoveryText(QByteArrayView bytes);

struct RecoveryScan
{
    QString text;          // the text of the bytes read, CR LF line breaks; nothing else
    bool complete = false; // every byte of the file was read
    // When not complete: the byte offset where reading stopped, and why (a
    // clause for the user, "the file could not be opened (Permission
    // denied)"). They stay out of `text`, which the user copies and prints
    // as the book's data.
    qint64 stoppedAt = -1;
    QString stopReason;
};

// Reads `device` from where it stands to its end. A read that fails part way
// keeps the text of the bytes read before it and says where reading stopped
// and why, so a damaged medium never looks like a short or empty file.
RecoveryScan scanForRecovery(QIODevice &device);

// Scans the file at `path`. A missing file is created empty (so the scan of
// a name that names no file is empty and leaves an empty file there); a file
// that cannot be opened gives an empty text that stopped at byte 0, with the
// reason. Memory: about two bytes per byte of the file, in one string.
RecoveryScan scanFileForRecovery(const QString &path);

// The sentence that tells the user where and why `scan` stopped ("Recovery
// stopped at byte 5: Input/output error."); empty for a complete scan.
QString recoveryStopText(const RecoveryScan &scan);

} // namespace oskelo
