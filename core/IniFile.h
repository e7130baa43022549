#pragma once
// The settings file in the INI form of the Windows profile routines, on
// bytes in memory: "[section]" lines open sections, "key=value" lines hold
// values. Section and key names match without regard to letter case, blanks
// around names and values are dropped, and a value in matching quotes loses
// them. Writing changes or adds the one line and keeps every other line of
// the file byte for byte. The bytes are Windows-1252.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace oskelo {

// The value of `key` in `section`, whole; nothing when the section or the key
// is missing.
std::optional<QString> iniLookup(QByteArrayView file, QStringView section, QStringView key);

// The file with `key` in `section` set to `value`: the key's line replaced,
// or a line added at the end of the section, or the section added at the end
// of the file. Nothing when the names or the value cannot be stored: a
// character outside Windows-1252, a line break, "]" in a section name or "="
// in a key name, or a name that would not read back as itself (blanks at
// either end, a key beginning with ";" or "[").
std::optional<QByteArray> iniAssign(QByteArrayView file, QStringView section, QStringView key,
                                    QStringView value);

// The longest value the profile routines give back: a 255-character buffer
// with its terminating NUL.
inline constexpr qsizetype IniValueLimit = 254;

} // namespace oskelo
