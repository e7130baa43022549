/*
 * Turns a grid of texts into the bytes of an .xls, .xlsx or .csv file and puts them at a path.
 * Each format has a bytes function that checks the grid with limitBreach first, and a write
 * function that hands finished bytes to writeBytes, so a failed build does not reach the target
 * file. For .xls, workbookStream lays the grid out as BIFF8 records and compoundFile wraps them in
 * sectors. For .xlsx, the cells go through a loaded module into a temporary file that is read
 * back. Errors travel as sentences through the optional error pointer.
 */
#include "interchange/Spreadsheet.h"

#include "core/DurableWrite.h"
#include "core/ProgramFolders.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include "interchange/XlsxModule.h"


#include <algorithm>

namespace oskelo {
namespace {

constexpr int XlsMaxRows = 65536;
constexpr int XlsMaxColumns = 256;
constexpr int XlsxMaxRows = 1048576;
constexpr int XlsxMaxColumns = 16384;

// The .xlsx module beside the program file, loaded on the first .xlsx
// export and kept to the end of the process; nullptr when it cannot be.
const XlsxWorkbookCalls *xlsxWorkbookCalls()
{
    // The initialiser runs once, even with several threads calling, and a null result is kept too:
    // after a failed load, later .xlsx exports in the same process fail without another attempt.
    static const XlsxWorkbookCalls *const calls = [] () -> const XlsxWorkbookCalls * {
        const auto get = reinterpret_cast<GetXlsxWorkbookCalls>(moduleEntry(XlsxModuleName, XlsxModuleEntry));
        return get ? get() : nullptr;
    }();
    return calls;
}

QString cellName(int row, int column)
{
    // Both arguments are 0-based while the name counts rows from 1: row 4, column 27 gives "AB5".
    return spreadsheetColumnName(column) + QString::number(row + 1);
}

// The first limit the grid breaks, as a sentence; nothing when it fits.
std::optional<QString> limitBreach(const SpreadsheetGrid &grid, int maxRows, int maxColumns)
{
    // The row count is tested before the cell scan, so a grid with too many rows is refused
    // without walking its cells. The scan goes row by row, and a row's width is tested before its
    // texts.
    if (grid.size() > maxRows)
        return QStringLiteral("The table has %1 rows; this file type holds at most %2. Nothing was exported.")
            .arg(grid.size())
            .arg(maxRows);
    for (qsizetype r = 0; r < grid.size(); ++r) {
        const QStringList &row = grid[r];
        if (row.size() > maxColumns)
            return QStringLiteral("Row %1 has %2 columns; this file type holds at most %3. Nothing was exported.")
                .arg(r + 1)
                .arg(row.size())
                .arg(maxColumns);
        for (qsizetype c = 0; c < row.size(); ++c)
            if (row[c].size() > SpreadsheetCellLimit)
                return QStringLiteral("Cell %1 holds %2 characters, more than the %3 a spreadsheet cell holds. "
                                      "Nothing was exported.")
                    .arg(cellName(int(r), int(c)))
                    .arg(row[c].size())
                    .arg(SpreadsheetCellLimit);
    }
    return std::nullopt;
}

bool fail(QString *error, const QString &text)
{
    // Returning false lets bool callers report and leave in one statement; callers that return an
    // optional use it for the text alone.
    if (error)
        *error = text;
    return false;
}

// ---- BIFF8 records

void put16(QByteArray &out, quint32 v)
{
    // Shifting puts the low byte first on any host, so 0x1234 becomes 34 12. Bits above the
    // sixteenth are dropped.
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putUtf16(QByteArray &out, QStringView text)
{
    for (QChar c : text)
        put16(out, c.unicode());
}

void record(QByteArray &out, quint16 type, const QByteArray &data)
{
    // The length field has 16 bits and nothing is split here, so the data must stay within
    // MaxRecordData. sharedStrings, whose data can grow past that, does its own splitting.
    put16(out, type);
    put16(out, quint16(data.size()));
    out.append(data);
}

// The most data bytes one record carries; longer data goes on in CONTINUE
// records.
constexpr int MaxRecordData = 8224;

QByteArray bof(quint16 kind)
{
    QByteArray d;
    put16(d, 0x0600); // BIFF8
    put16(d, kind);
    put16(d, 0x0DBB); // build
    put16(d, 0x07CC); // year
    put32(d, 0);      // file history
    put32(d, 0x0006); // lowest version that can read it
    return d;
}

// A short name in 8-bit form (the names here are plain ASCII).
QByteArray shortName(const char *name)
{
    QByteArray d;
    // The length takes one byte, so a name may have at most 255 characters. "Arial" becomes 05,
    // the option byte 00, then its five letters.
    d.append(char(qstrlen(name)));
    d.append(char(0));
    d.append(name);
    return d;
}

QByteArray font()
{
    QByteArray d;
    put16(d, 200);    // 10 points, in twentieths
    put16(d, 0);      // no attributes
    put16(d, 0x7FFF); // automatic colour
    put16(d, 400);    // normal weight
    put16(d, 0);      // no super- or subscript
    d.append(char(0)); // no underline
    d.append(char(0)); // family
    d.append(char(0)); // character set
    d.append(char(0));
    d.append(shortName("Arial"));
    return d;
}

QByteArray xf(bool style, quint16 format)
{
    QByteArray d;
    put16(d, 0);      // font 0
    put16(d, format); // number format
    put16(d, style ? 0xFFF5 : 0x0001);
    d.append(char(0x20)); // bottom aligned
    d.append(char(0));
    d.append(char(0));
    d.append(char(style ? 0 : 0x04)); // a cell format sets its number format
    put32(d, 0);
    put32(d, 0);
    put16(d, 0x20C0); // default pattern colours
    return d;
}

// The shared string table with its CONTINUE records. A string's header
// never splits; its characters split only between whole characters (never
// inside a surrogate pair), and the piece in a CONTINUE record starts with
// its own option byte.
QByteArray sharedStrings(const QStringList &strings, quint32 total)
{
    QByteArray out;
    QByteArray current;
    // The first count is of cells that use a string, the second of distinct strings: cells "a",
    // "b", "a" give 3 and 2.
    put32(current, total);
    put32(current, quint32(strings.size()));
    quint16 currentType = 0x00FC;
    // Closes the record being filled. The first call writes the table record itself; from then on
    // the type is that of CONTINUE.
    const auto flush = [&] {
        record(out, currentType, current);
        current.clear();
        currentType = 0x003C;
    };
    for (const QString &s : strings) {
        // A string's header takes three bytes and one UTF-16 unit two more. With less room the
        // record is closed first, and the next one starts directly with the header; the extra
        // option byte is for characters that go on from the record before.
        if (MaxRecordData - current.size() < 3 + 2)
            flush();
        put16(current, quint16(s.size()));
        current.append(char(0x01)); // UTF-16
        qsizetype at = 0;
        while (at < s.size()) {
            // A 5000-character string at the start of the table follows 8 bytes of counts and 3 of
            // header, so room is (8224 - 11) / 2 = 4106. The other 894 characters go into a
            // CONTINUE record, which has room for 4111 after its option byte.
            qsizetype room = (MaxRecordData - current.size()) / 2;
            qsizetype take = std::min(room, s.size() - at);
            // With room for one unit, take can fall to 0 here. Nothing is then written, and the
            // fresh record has enough room for the whole pair, so the loop still moves on.
            if (take > 0 && take < s.size() - at && s[at + take - 1].isHighSurrogate())
                --take;
            putUtf16(current, QStringView(s).mid(at, take));
            at += take;
            if (at < s.size()) {
                flush();
                current.append(char(0x01));
            }
        }
    }
    flush();
    return out;
}

// ---- the compound file around the workbook stream

constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 DifatSector = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr int SectorSize = 512;
constexpr int IdsPerSector = SectorSize / 4;
constexpr int HeaderDifatSlots = 109;
// Streams shorter than this live in the mini stream; the workbook stream is
// padded up to it so that the container needs none.
constexpr int MiniStreamCutoff = 4096;

QByteArray directoryEntry(QStringView name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    QByteArray d;
    QByteArray n;
    putUtf16(n, name);
    if (!name.isEmpty())
        put16(n, 0);
    // The fixed 64 bytes include the terminating zero, so a name may have at most 31 characters.
    // The length field below counts bytes with the terminator: "Workbook" gives (8 + 1) * 2 = 18.
    // An empty name marks an unused entry, with length 0.
    n.resize(64, '\0');
    d.append(n);
    put16(d, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
    d.append(char(type));
    d.append(char(name.isEmpty() ? 0 : 1)); // black
    // No left or right sibling: the root has a single child, so the directory tree needs no
    // further links.
    put32(d, NoStream);
    put32(d, NoStream);
    put32(d, child);
    d.append(QByteArray(16 + 4 + 8 + 8, '\0')); // class, state bits, times
    put32(d, start);
    put32(d, size);
    put32(d, 0);
    return d;
}

QByteArray compoundFile(QByteArray stream)
{
    if (stream.size() < MiniStreamCutoff)
        stream.resize(MiniStreamCutoff, '\0');
    const quint32 streamSectors = quint32((stream.size() + SectorSize - 1) / SectorSize);
    // Sectors are whole, so the tail is filled with zeros. They come after the sheet's end record,
    // and the directory entry gives the padded size.
    stream.resize(qsizetype(streamSectors) * SectorSize, '\0');

    // FAT sectors must map themselves, the DIFAT sectors, the directory and
    // the stream.
    quint32 fat = 1, difat = 0;
    // FAT sectors take up entries themselves, so the count is raised until it covers its own cost.
    // With 127 stream sectors, one FAT sector would need 1 + 0 + 1 + 127 = 129 entries but has
    // 128; with two, the 130 needed fit in 256. FAT sectors past the 109 listed in the header are
    // listed 127 to a DIFAT sector, rounded up.
    for (;;) {
        difat = fat > HeaderDifatSlots ? (fat - HeaderDifatSlots + IdsPerSector - 2) / (IdsPerSector - 1) : 0;
        const quint32 needed = (fat + difat + 1 + streamSectors + IdsPerSector - 1) / IdsPerSector;
        if (needed <= fat)
            break;
        fat = needed;
    }
    // Sectors are numbered from the one after the header, in the order in which the parts are
    // joined at the end: FAT, DIFAT, directory, stream. The two orders must agree. The smallest
    // file has its FAT in sector 0, the directory in 1 and the stream in 2 to 9, so sectors is 10.
    const quint32 firstDifat = fat;
    const quint32 directory = fat + difat;
    const quint32 firstStream = directory + 1;
    const quint32 sectors = firstStream + streamSectors;

    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9); // 512-byte sectors
    put16(header, 6); // 64-byte mini sectors
    header.append(QByteArray(6, '\0'));
    put32(header, 0); // directory sectors (version 3: none counted)
    put32(header, fat);
    put32(header, directory);
    put32(header, 0);
    put32(header, MiniStreamCutoff);
    put32(header, EndOfChain); // no mini FAT
    put32(header, 0);
    put32(header, difat ? firstDifat : EndOfChain);
    put32(header, difat);
    // The FAT starts at sector 0, so its i-th sector is sector i. The 109 slots take 436 bytes and
    // bring the header from 76 to exactly 512.
    for (quint32 i = 0; i < HeaderDifatSlots; ++i)
        put32(header, i < fat ? i : FreeSector);

    QByteArray fatBytes;
    fatBytes.reserve(qsizetype(fat) * SectorSize);
    // The loop fills whole FAT sectors, and entries past the last used sector stay free. A stream
    // sector's entry names the sector after it: in the smallest file entry 2 holds 3, and entry 9
    // ends the chain.
    for (quint32 s = 0; s < fat * IdsPerSector; ++s) {
        quint32 v = FreeSector;
        if (s < fat)
            v = FatSector;
        else if (s < directory)
            v = DifatSector;
        else if (s == directory)
            v = EndOfChain;
        else if (s < sectors)
            v = s + 1 == sectors ? EndOfChain : s + 1;
        put32(fatBytes, v);
    }

    QByteArray difatBytes;
    for (quint32 d = 0; d < difat; ++d) {
        // The last of the 128 ids links to the next DIFAT sector, which leaves 127 for FAT
        // sectors: the first DIFAT sector lists numbers 109 to 235, the second starts at 236.
        for (quint32 i = 0; i < IdsPerSector - 1; ++i) {
            const quint32 index = HeaderDifatSlots + d * (IdsPerSector - 1) + i;
            put32(difatBytes, index < fat ? index : FreeSector);
        }
        put32(difatBytes, d + 1 < difat ? firstDifat + d + 1 : EndOfChain);
    }

    QByteArray dir;
    // Four entries of 128 bytes fill the one sector the layout counts for the directory. The
    // root's child number 1 is the position of "Workbook" in this list, so the order matters.
    dir.append(directoryEntry(u"Root Entry", 5, 1, EndOfChain, 0));
    dir.append(directoryEntry(u"Workbook", 2, NoStream, firstStream, quint32(stream.size())));
    dir.append(directoryEntry(u"", 0, NoStream, 0, 0));
    dir.append(directoryEntry(u"", 0, NoStream, 0, 0));

    QByteArray out;
    out.reserve(SectorSize + qsizetype(sectors) * SectorSize);
    out.append(header);
    out.append(fatBytes);
    out.append(difatBytes);
    out.append(dir);
    out.append(stream);
    return out;
}

QByteArray workbookStream(const SpreadsheetGrid &grid)
{
    // The grid is walked twice, because the string table and the sheet's extent come before the
    // cells that need them. The grid must already have passed the .xls limits: rows, columns and
    // string lengths are stored in 16 bits.
    QStringList strings;
    QHash<QString, quint32> index;
    quint32 total = 0;
    int lastRow = -1, lastColumn = -1;
    for (qsizetype r = 0; r < grid.size(); ++r)
        for (qsizetype c = 0; c < grid[r].size(); ++c) {
            const QString &text = grid[r][c];
            if (text.isEmpty())
                continue;
            ++total;
            lastRow = std::max(lastRow, int(r));
            lastColumn = std::max(lastColumn, int(c));
            if (!index.contains(text)) {
                // The number is the text's position in strings and so its position in the written
                // table; the hash and the list must grow together.
                index.insert(text, quint32(strings.size()));
                strings << text;
            }
        }

    QByteArray globals;
    record(globals, 0x0809, bof(0x0005));
    {
        QByteArray d;
        put16(d, 1200); // CODEPAGE: UTF-16
        record(globals, 0x0042, d);
    }
    {
        QByteArray d;
        put16(d, 0);
        put16(d, 0);
        put16(d, 0x4000);
        put16(d, 0x2000);
        put16(d, 0x0038);
        put16(d, 0);
        put16(d, 0);
        put16(d, 1);
        put16(d, 0x0258);
        record(globals, 0x003D, d); // WINDOW1
    }
    {
        QByteArray d;
        put16(d, 0);
        record(globals, 0x0022, d); // DATEMODE: 1900
    }
    // Five fonts: readers skip index 4, so the list must reach past it.
    for (int i = 0; i < 5; ++i)
        record(globals, 0x0031, font());
    // Fifteen style formats, then the one cell format, "@" (text).
    for (int i = 0; i < 15; ++i)
        record(globals, 0x00E0, xf(true, 0));
    // The style formats take indexes 0 to 14, so this one is 15, the number the cell records below
    // refer to. Another format added before it would shift that.
    record(globals, 0x00E0, xf(false, 49));
    {
        QByteArray d;
        put16(d, 0x8000); // built-in style on format 0
        d.append(char(0)); // Normal
        d.append(char(0xFF));
        record(globals, 0x0293, d);
    }
    // The sheet's offset is unknown until the string table after this record is written, so the
    // record's position is kept for filling it in later.
    const qsizetype boundSheetAt = globals.size();
    {
        QByteArray d;
        put32(d, 0); // the sheet's offset, set below
        d.append(char(0));
        d.append(char(0));
        d.append(shortName("Sheet1"));
        record(globals, 0x0085, d);
    }
    globals.append(sharedStrings(strings, total));
    record(globals, 0x000A, {});

    QByteArray sheet;
    record(sheet, 0x0809, bof(0x0010));
    {
        QByteArray d;
        put32(d, 0);
        // The ends are one past the last used row and column: texts in A1 and C2 give 2 and 3. A
        // grid without text gives 0 and 0, from the starting value of -1.
        put32(d, quint32(lastRow + 1));
        put16(d, 0);
        put16(d, quint16(lastColumn + 1));
        put16(d, 0);
        record(sheet, 0x0200, d); // DIMENSIONS
    }
    {
        QByteArray d;
        put16(d, 0x06B6);
        put16(d, 0);
        put16(d, 0);
        put16(d, 0x40);
        put16(d, 0);
        put16(d, 0);
        put16(d, 0);
        put32(d, 0);
        record(sheet, 0x023E, d); // WINDOW2
    }
    for (qsizetype r = 0; r < grid.size(); ++r)
        for (qsizetype c = 0; c < grid[r].size(); ++c) {
            const QString &text = grid[r][c];
            if (text.isEmpty())
                continue;
            QByteArray d;
            put16(d, quint16(r));
            put16(d, quint16(c));
            put16(d, 15); // the text cell format
            put32(d, index.value(text));
            record(sheet, 0x00FD, d); // LABELSST
        }
    record(sheet, 0x000A, {});

    // The 4 skips the record's type and length. The sheet is joined right behind the globals, so
    // its offset is their final size; anything added to globals after this point would make it
    // wrong.
    qToLittleEndian<quint32>(quint32(globals.size()), globals.data() + boundSheetAt + 4);
    return globals + sheet;
}

QByteArray csvField(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n'))
        return utf8;
    QByteArray quoted = "\"";
    // Going byte by byte cannot split a character, since the bytes of multi-byte UTF-8 forms are
    // 0x80 or above. The text say "hi" comes out as "say ""hi""".
    for (char ch : utf8) {
        if (ch == '"')
            quoted.append('"');
        quoted.append(ch);
    }
    quoted.append('"');
    return quoted;
}

// Workbook XML writes characters it cannot hold as "_xHHHH_", and readers
// decode every such run; the library escapes the control characters but not
// a text that already reads like one ("_x0041_" would come back as "A"), so
// its leading underscore is escaped here.
QString xstringSafe(const QString &text)
{
    if (!text.contains(QStringLiteral("_x")))
        return text;
    // The lookahead takes just the underscore, so one that both ends a run and starts the next is
    // still found: "_x0041_x0042_" becomes "_x005F_x0041_x005F_x0042_".
    static const QRegularExpression escape(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    QString out = text;
    out.replace(escape, QStringLiteral("_x005F_"));
    return out;
}

bool writeBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    QString why;
    if (!replaceFileDurably(path, bytes, &why))
        return fail(error, QStringLiteral("Could not write %1: %2").arg(QFileInfo(path).fileName(), why));
    return true;
}

} // namespace

QString spreadsheetColumnName(int column)
{
    QString name;
    // There is no letter for zero, hence the 1 taken off at each step. For column 27, c is 28: 27
    // % 26 gives "B", then 27 / 26 = 1 gives "A", so the name is "AB". Column 701 is "ZZ" and 702
    // "AAA".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

std::optional<SpreadsheetFormat> spreadsheetFormatOf(const QString &path)
{
    // suffix() is the part after the last dot, so "book.xls.csv" counts as CSV.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xls")
        return SpreadsheetFormat::Xls;
    if (suffix == u"xlsx")
        return SpreadsheetFormat::Xlsx;
    if (suffix == u"csv")
        return SpreadsheetFormat::Csv;
    return std::nullopt;
}

std::optional<QByteArray> xlsBytes(const SpreadsheetGrid &grid, QString *error)
{
    if (const auto breach = limitBreach(grid, XlsMaxRows, XlsMaxColumns)) {
        fail(error, *breach);
        return std::nullopt;
    }
    return compoundFile(workbookStream(grid));
}

std::optional<QByteArray> csvBytes(const SpreadsheetGrid &grid, QString *error)
{
    // CSV takes the larger .xlsx limits, so a table of 70,000 rows passes here although xlsBytes
    // refuses it.
    if (const auto breach = limitBreach(grid, XlsxMaxRows, XlsxMaxColumns)) {
        fail(error, *breach);
        return std::nullopt;
    }
    QByteArray out = "\xEF\xBB\xBF";
    for (const QStringList &row : grid) {
        // Short rows are not padded with commas, and an empty row leaves a bare line end. An empty
        // grid gives just the three bytes of the mark.
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c)
                out.append(',');
            out.append(csvField(row[c]));
        }
        out.append("\r\n");
    }
    return out;
}

bool writeXls(const QString &path, const SpreadsheetGrid &grid, QString *error)
{
    const std::optional<QByteArray> bytes = xlsBytes(grid, error);
    // The && keeps writeBytes from running when there are no bytes, so an existing file stays and
    // the error from the build is kept.
    return bytes && writeBytes(path, *bytes, error);
}

bool writeCsv(const QString &path, const SpreadsheetGrid &grid, QString *error)
{
    const std::optional<QByteArray> bytes = csvBytes(grid, error);
    return bytes && writeBytes(path, *bytes, error);
}

std::optional<QByteArray> xlsxBytes(const SpreadsheetGrid &grid, QString *error)
{
    auto refuse = [error](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (const auto breach = limitBreach(grid, XlsxMaxRows, XlsxMaxColumns))
        return refuse(*breach);

    // The library writes only to a named file: it builds the workbook in a
    // private folder, and the finished file then replaces the target in one
    // step like the other formats.
    QTemporaryDir work;
    if (!work.isValid())
        return refuse(QStringLiteral("Could not make a temporary folder: %1").arg(work.errorString()));
    // Both names are held in variables so that the pointers passed to open stay valid during the
    // call.
    const QByteArray tmpdir = QFile::encodeName(work.path());
    const QByteArray built = QFile::encodeName(work.filePath(QStringLiteral("export.xlsx")));
    const XlsxWorkbookCalls *calls = xlsxWorkbookCalls();
    if (!calls)
        return refuse(QStringLiteral("Could not start the workbook: the module %1 beside the program could not "
                                          "be loaded.")
                               .arg(QLatin1String(XlsxModuleName)));
    void *workbook = calls->open(built.constData(), tmpdir.constData());
    if (!workbook)
        return refuse(QStringLiteral("Could not start the workbook."));
    for (qsizetype r = 0; r < grid.size(); ++r)
        for (qsizetype c = 0; c < grid[r].size(); ++c) {
            if (grid[r][c].isEmpty())
                continue;
            if (const char *why = calls->writeText(workbook, unsigned(r), unsigned(c),
                                                   xstringSafe(grid[r][c]).toUtf8().constData())) {
                // The reason is copied before close is called, so it does not depend on what close
                // does to the message. The result of close is ignored because the first error is
                // the one to report.
                const QString reason = QString::fromUtf8(why);
                calls->close(workbook);
                return refuse(QStringLiteral("Could not write cell %1: %2").arg(cellName(int(r), int(c)), reason));
            }
        }
    // The file is read back only after close has reported success, as a failure here means the
    // workbook was not finished.
    if (const char *why = calls->close(workbook))
        return refuse(QStringLiteral("Could not finish the workbook: %1").arg(QString::fromUtf8(why)));
    // Declared after the temporary folder, the file is destroyed, and so closed, before the folder
    // is removed.
    QFile file(QString::fromLocal8Bit(built));
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("Could not read the finished workbook: %1").arg(file.errorString()));
    return file.readAll();
}

bool writeXlsx(const QString &path, const SpreadsheetGrid &grid, QString *error)
{
    const std::optional<QByteArray> bytes = xlsxBytes(grid, error);
    return bytes && writeBytes(path, *bytes, error);
}

bool writeSpreadsheet(const QString &path, const SpreadsheetGrid &grid, SpreadsheetFormat format, QString *error)
{
    switch (format) {
    case SpreadsheetFormat::Xls:
        return writeXls(path, grid, error);
    case SpreadsheetFormat::Xlsx:
        return writeXlsx(path, grid, error);
    case SpreadsheetFormat::Csv:
        return writeCsv(path, grid, error);
    }
    // Reached when format holds a value outside the three enumerators, such as one cast from a
    // number.
    return fail(error, QStringLiteral("Unknown file type."));
}

} // namespace oskelo
