#pragma once
// What the print, export and font commands make, as plain functions that
// need no window: the printed record, the exported grid, the font keys.

#include "core/ContactRecord.h"
#include "interchange/Spreadsheet.h"

#include <QString>

#include <optional>
#include <span>

namespace oskelo {

// The printed address block of a contact, each line ended by CR LF: Name,
// an empty line, Address, City + ", " + State + two blanks + Zip, Country,
// an empty line, Phone, an empty line, Email. Empty fields keep their lines
// and separators.
QString printedRecordText(const ContactRecord &record);

// The exported sheet: row 1 empty, then one row per contact in table order,
// thirteen texts each: Name, Phone, Email, Address, City, State, Zip,
// Country, BirthDate, BirthPlace, PicturePath, SoundPath, LastModified.
SpreadsheetGrid exportGrid(std::span<const ContactRecord> contacts);

// The four font values the font command stores in "Window Settings".
struct FontKeys
{
    QString name;
    double points = 0; // may hold a fraction (9.75)
    bool bold = false;
    bool italic = false;
};

// "FontSize" as stored: decimal text in the C locale, with a fraction only
// when it has one ("12", "9.75"), whatever the desktop's locale.
QString fontSizeText(double points);

// Why `name` cannot be stored as "Fontname" (a character outside
// Windows-1252, a line break, longer than a settings value reads back), or
// nothing when it can.
std::optional<QString> unstorableFontName(const QString &name);

// Writes "Fontname", "FontSize", "FontBold" and "FontItalic", in this order,
// to section "Window Settings", with one replacement of the settings file.
// Returns whether all four were stored.
bool writeFontKeys(const FontKeys &keys);

} // namespace oskelo
