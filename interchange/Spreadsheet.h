#pragma once
// Writers of a grid of texts to the three spreadsheet files the address book
// exports: an Excel 97-2003 workbook (.xls, BIFF8 in a compound file), an
// Excel workbook (.xlsx, through libxlsxwriter) and a comma-separated file
// (.csv, RFC 4180, UTF-8 with a byte-order mark). No widgets, no dialogs:
// the caller picks the path and shows the error.
//
// The grid: a list of rows, row 0 of the grid being row 1 of the sheet; each
// row a list of cell texts, cell 0 being column A. Rows may differ in
// length, and an empty row (or an empty text) leaves its cells empty. Every
// non-empty cell is stored as a text cell, character for character, never as
// a number, date or formula; line breaks inside a cell (CR LF or LF) are
// kept as they stand.
//
// Limits, checked before anything is written: a cell holds at most
// SpreadsheetCellLimit UTF-16 characters; a workbook holds at most 65,536
// rows and 256 columns (.xls) or 1,048,576 rows and 16,384 columns (.xlsx).
// The CSV is held to the cell limit too, so that what one format accepts
// every other one does.
//
// Failure: each writer returns false and fills `error` (when given) with a
// sentence fit for the user. The file at `path` is replaced only once the new
// one is complete on disk; on failure an existing file is left as it was and
// no partial file stays behind.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace oskelo {

using SpreadsheetGrid = QList<QStringList>;

// The most characters a spreadsheet cell holds.
inline constexpr qsizetype SpreadsheetCellLimit = 32767;

enum class SpreadsheetFormat { Xls, Xlsx, Csv };

// The format a file name asks for by its extension, in any letter case
// ("book.XLS" is Xls); nothing for any other extension.
std::optional<SpreadsheetFormat> spreadsheetFormatOf(const QString &path);

// Writes `grid` to `path` in `format`.
bool writeSpreadsheet(const QString &path, const SpreadsheetGrid &grid, SpreadsheetFormat format,
                      QString *error = nullptr);

bool writeXls(const QString &path, const SpreadsheetGrid &grid, QString *error = nullptr);
bool writeXlsx(const QString &path, const SpreadsheetGrid &grid, QString *error = nullptr);
bool writeCsv(const QString &path, const SpreadsheetGrid &grid, QString *error = nullptr);

// The bytes of the files, for tests and for writers that stream elsewhere;
// nothing when the grid breaks a limit (`error` then says which cell).
std::optional<QByteArray> xlsBytes(const SpreadsheetGrid &grid, QString *error = nullptr);
std::optional<QByteArray> csvBytes(const SpreadsheetGrid &grid, QString *error = nullptr);
// The .xlsx workbook's bytes; also nothing when the workbook cannot be made.
std::optional<QByteArray> xlsxBytes(const SpreadsheetGrid &grid, QString *error = nullptr);

// The column letters of a 0-based column index: 0 is "A", 26 is "AA".
QString spreadsheetColumnName(int column);

} // namespace oskelo
