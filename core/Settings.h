#pragma once
// The settings file at SettingsPath: the two access primitives, the values
// of section "Window Settings" as the main window applies them, and the
// reading of section "User" into Settings.

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <span>

namespace oskelo {

// The largest settings file read, in bytes: 16 MiB. The program writes some
// thirty short lines (under 4 KB); the limit leaves room for anything added
// by hand while every read of a key (some thirty at each start) stays quick
// and its memory bounded. A larger file, or one that is not a regular file
// (a FIFO, a device), reads as empty and is never written.
inline constexpr qint64 SettingsFileLimit = qint64(16) << 20;

// The value of `key` in `section` of the settings file, as the profile
// routines give it: the empty text for a missing file, section or key, and at
// most the first 254 characters of a longer value.
QString ReadIniValue(const QString &section, const QString &key);

// Sets `key` in `section` of the settings file, creating the file, the
// section or the key when missing and keeping every other line. The file is
// replaced only once the new one is on disk; in a folder that refuses new
// files it is written in place. A failed write is silent for the caller; so
// is a value that the file cannot hold (a character outside Windows-1252, a
// line break), which is refused rather than stored mangled. A file that
// exists but cannot be read is left as it is: writing without its other
// lines would lose them. Returns whether the value was stored.
bool WriteIniValue(const QString &section, const QString &key, const QString &text);

// One key of a batch for WriteIniValues.
struct IniAssignment
{
    QString section;
    QString key;
    QString text;
};

// Sets several keys with one replacement of the settings file: each is
// assigned in turn, in the order given, to one copy of the file in memory,
// so the bytes that result are exactly those that WriteIniValue for each in
// that order would leave, and the file is replaced once (or not at all when
// nothing changed). A value the file cannot hold is skipped, as WriteIniValue
// refuses it; the others are still stored. A file that exists but cannot be
// read is left as it is and nothing is stored. Returns whether every value
// was stored.
bool WriteIniValues(std::span<const IniAssignment> assignments);

inline const QString WindowSection = QStringLiteral("Window Settings");
inline const QString UserSection = QStringLiteral("User");

// Section "Window Settings" as LoadSettings applies it. A value that is
// missing or does not convert is empty, so the design value is kept.
struct WindowSettings
{
    std::optional<double> top, left, width, height; // twips
    QString fontName;
    int fontSize = 0; // whole points, half to even; 0 when it does not convert
    std::optional<bool> fontBold, fontItalic;
    std::array<std::optional<double>, 4> columns; // twips, columns 1 to 4
};
WindowSettings readWindowSettings();

// Reads the "User" keys but "Password" into Settings, in the order of the
// settings table.
void readUserSettings();

} // namespace oskelo
