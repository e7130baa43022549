#pragma once
// Every file the address book reads or writes holds Windows-1252 text, one
// byte per character. These conversions map each of the 256 byte values to a
// character and back unchanged (the five bytes Windows leaves unassigned map
// to the C1 controls of the same value), so no byte is ever lost on a round
// trip. A character outside the code page is never replaced: encoders report
// it and the caller refuses the write.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace oskelo {

// The character that byte `b` stands for.
char16_t cp1252ToUnicode(unsigned char b);

// The byte for `c`, or -1 when Windows-1252 has no byte for it.
int unicodeToCp1252(char16_t c);

inline bool isCp1252(QChar c) { return unicodeToCp1252(c.unicode()) >= 0; }

QString decodeCp1252(QByteArrayView bytes);

// Appends the bytes of `text` to `out`. On a character the code page cannot
// hold, stops, leaves `out` with what was appended so far, stores the index
// of the character in `badIndex` (when given) and returns false.
bool appendCp1252(QStringView text, QByteArray &out, qsizetype *badIndex = nullptr);

// Index of the first character of `text` that Windows-1252 cannot hold, or -1.
qsizetype firstNonCp1252(QStringView text);

} // namespace oskelo
