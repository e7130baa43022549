// The three spreadsheet writers, each file read back by an independent
// reader of its format (xlrd, openpyxl, Python's csv module) cell for cell.

#include "interchange/Spreadsheet.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace oskelo;

// Writes grids of text through writeSpreadsheet and compares what an outside reader finds with the
// grid that went in. Data functions pair formats with grids, and Qt Test runs the matching test
// once per row. Other tests check what stays on disk when writing is refused, and the exact CSV
// bytes, format detection and column naming without touching files. The read-back files share one
// temporary folder, while the refusal tests use a folder of their own so they can count its
// entries. The grid type is registered here so that it can travel through the data table.
Q_DECLARE_METATYPE(oskelo::SpreadsheetGrid)

namespace {

// What a reader sees: trailing empty cells and rows are no cells at all.
SpreadsheetGrid trimmed(SpreadsheetGrid grid)
{
    // Cells go before rows, because a row of empty strings only counts as empty once its cells are
    // gone. {{"a", ""}, {"", ""}} becomes {{"a"}, {}} and then {{"a"}}. Leading and inner gaps
    // stay, since they hold the positions of what follows.
    for (QStringList &row : grid)
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    while (!grid.isEmpty() && grid.last().isEmpty())
        grid.removeLast();
    return grid;
}

// Three contacts' worth of cells with what trips writers: accents and the
// euro sign, commas, quotes, multi-line texts, a leading "+", "=" and "-",
// numbers and dates that must stay texts, and a sparse row.
SpreadsheetGrid awkwardGrid()
{
    SpreadsheetGrid g;
    // This empty first row survives trimming, so a writer that dropped it would shift every later
    // row and fail the comparison.
    g << QStringList();
    g << QStringList{QStringLiteral("Zoë Müller-Ødegård"), QStringLiteral("+49 30 1234"), QStringLiteral("zoe@example.de"),
                     QStringLiteral("Straße 5, Hinterhaus"), QStringLiteral("Köln"), QString(), QStringLiteral("50667"),
                     QStringLiteral("Germany"), QStringLiteral("7/4/97"), QStringLiteral("Açores"),
                     QStringLiteral("C:\\pics\\zoë.bmp"), QString(), QStringLiteral("7/4/97 02:05 PM")};
    // In .xlsx, _x0041_ is itself the escape for "A", so literal text of that shape has to be
    // escaped to come back unchanged. The \x01 at the end is a character XML 1.0 does not allow as
    // it is.
    g << QStringList{QStringLiteral("\"Bud\" O'Neil, Jr."), QStringLiteral("=1+1"), QStringLiteral("-5"),
                     QStringLiteral("line one\r\nline two\r\n"), QStringLiteral("@home"), QStringLiteral("00123"),
                     QStringLiteral("1e5"), QStringLiteral("€ ‰ œ ™ \u0081"), QStringLiteral("TRUE"),
                     QStringLiteral("_x0041_ and _x005F_ stay"), QStringLiteral("tab\there \x01")};
    // Twelve empty cells put the text at index 12, column M, the same width as the first contact's
    // row.
    g << QStringList{QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                     QString(), QString(), QString(), QString(), QStringLiteral("last column only")};
    return g;
}

QString extensionOf(SpreadsheetFormat f)
{
    switch (f) {
    case SpreadsheetFormat::Xls:
        return QStringLiteral("xls");
    case SpreadsheetFormat::Xlsx:
        return QStringLiteral("xlsx");
    case SpreadsheetFormat::Csv:
        return QStringLiteral("csv");
    }
    return {};
}

} // namespace

class tst_spreadsheet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readersSeeTheGrid_data();
    void readersSeeTheGrid();
    void cellLimitRefusesAndLeavesTheOldFile_data();
    void cellLimitRefusesAndLeavesTheOldFile();
    void readOnlyFolderLeavesNothing_data();
    void readOnlyFolderLeavesNothing();
    void csvBytesAreRfc4180WithBom();
    void formatFollowsTheExtension();
    void columnNames();

private:
    // Shared by the read-back rows and removed with the test object. File names must therefore
    // differ, which the data tags see to.
    QTemporaryDir dir;
};

void tst_spreadsheet::initTestCase()
{
    QVERIFY(dir.isValid());
    // A failure in initTestCase keeps the other tests from running.
    QVERIFY2(QFileInfo::exists(testing::systemPython()), "the read-back needs /usr/bin/python3");
}

void tst_spreadsheet::readersSeeTheGrid_data()
{
    QTest::addColumn<SpreadsheetFormat>("format");
    QTest::addColumn<SpreadsheetGrid>("grid");

    // Past 8,224 bytes the .xls string table goes on in CONTINUE records:
    // long strings split across them, and many short ones cross the
    // boundaries at every offset.
    SpreadsheetGrid big;
    big << QStringList();
    QString longText;
    // Stops at the first length of 20000 or more, which is still below the cell limit.
    for (int i = 0; longText.size() < 20000; ++i)
        longText += QStringLiteral("Ärger %1, ").arg(i);
    big << QStringList{longText, longText.left(SpreadsheetCellLimit / 3)};
    // The second cell repeats after 26 * 17 = 442 rows: rows 0 and 442 both hold "a". The grid
    // thus mixes distinct strings with duplicates.
    for (int r = 0; r < 700; ++r)
        big << QStringList{QStringLiteral("Name %1 é").arg(r), QString(QChar(u'a' + r % 26)).repeated(r % 17 + 1)};
    // Exactly at the limit, so it must be accepted; one character more is refused in the cell
    // limit test.
    big << QStringList{QString(SpreadsheetCellLimit, QChar(u'x'))};

    for (SpreadsheetFormat f : {SpreadsheetFormat::Xls, SpreadsheetFormat::Xlsx, SpreadsheetFormat::Csv}) {
        const QByteArray ext = extensionOf(f).toLatin1();
        QTest::newRow(ext + " awkward") << f << awkwardGrid();
        // Trims to no rows at all, so the reader must report none.
        QTest::newRow(ext + " empty") << f << SpreadsheetGrid{QStringList()};
        QTest::newRow(ext + " past the first string record") << f << big;
    }
}

void tst_spreadsheet::readersSeeTheGrid()
{
    QFETCH(SpreadsheetFormat, format);
    QFETCH(SpreadsheetGrid, grid);
    const QString path = dir.filePath(QStringLiteral("%1.%2").arg(QTest::currentDataTag()).arg(extensionOf(format)));
    QString error;
    QVERIFY2(writeSpreadsheet(path, grid, format, &error), qPrintable(error));
    const testing::SheetReadBack back = testing::readSheet(path);
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    const SpreadsheetGrid expected = trimmed(grid);
    // Sizes are compared first, as QCOMPARE leaves the function on a mismatch and the loop then
    // indexes back.rows within range.
    QCOMPARE(back.rows.size(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r)
        QCOMPARE(back.rows[r], expected[r]);
    // CSV carries no cell types, so only the workbook formats can show that "-5", "00123" or
    // "TRUE" stayed text.
    if (format != SpreadsheetFormat::Csv)
        QCOMPARE(back.nontext, 0);
}

void tst_spreadsheet::cellLimitRefusesAndLeavesTheOldFile_data()
{
    QTest::addColumn<SpreadsheetFormat>("format");
    QTest::newRow("xls") << SpreadsheetFormat::Xls;
    QTest::newRow("xlsx") << SpreadsheetFormat::Xlsx;
    QTest::newRow("csv") << SpreadsheetFormat::Csv;
}

void tst_spreadsheet::cellLimitRefusesAndLeavesTheOldFile()
{
    QFETCH(SpreadsheetFormat, format);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("old.") + extensionOf(format));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    // The oversized text is at row index 1, column index 1, hence the "B2" expected in the
    // message.
    SpreadsheetGrid grid{QStringList(), QStringList{QStringLiteral("a"), QString(SpreadsheetCellLimit + 1, u'x')}};
    QString error;
    QVERIFY(!writeSpreadsheet(path, grid, format, &error));
    QVERIFY2(error.contains(QStringLiteral("B2")) && error.contains(QStringLiteral("32767")), qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old content"));
    // Hidden entries count too, so a leftover temporary file would make this 2.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}

void tst_spreadsheet::readOnlyFolderLeavesNothing_data()
{
    cellLimitRefusesAndLeavesTheOldFile_data();
}

void tst_spreadsheet::readOnlyFolderLeavesNothing()
{
    QFETCH(SpreadsheetFormat, format);
    QTemporaryDir locked;
    const QString path = QDir(locked.path()).filePath(QStringLiteral("book.") + extensionOf(format));
    QString error;
    // Declared outside the block so that the checks run after the guard has gone out of scope.
    bool written = false;
    {
        const testing::FolderRefusingNewFiles refusing(locked.path());
        if (!refusing.reason().isEmpty())
            QSKIP(qPrintable(refusing.reason()));
        written = writeSpreadsheet(path, awkwardGrid(), format, &error);
    }
    QVERIFY(!written);
    QVERIFY2(error.contains(QStringLiteral("book.")), qPrintable(error));
    QVERIFY(QDir(locked.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

void tst_spreadsheet::csvBytesAreRfc4180WithBom()
{
    const SpreadsheetGrid grid{QStringList(),
                               {QStringLiteral("a,b"), QStringLiteral("say \"hi\""), QStringLiteral("x\r\ny"),
                                QStringLiteral("+1 555"), QStringLiteral("é")},
                               {QString(), QStringLiteral("z")}};
    const std::optional<QByteArray> bytes = csvBytes(grid);
    QVERIFY(bytes);
    // The empty row is a bare CRLF, and an empty first field is nothing before its comma. Quotes
    // surround only fields with a comma, quote or line break, and inner quotes are doubled; +1 555
    // stays bare.
    QCOMPARE(*bytes, QByteArray("\xEF\xBB\xBF\r\n\"a,b\",\"say \"\"hi\"\"\",\"x\r\ny\",+1 555,\xC3\xA9\r\n,z\r\n"));
}

void tst_spreadsheet::formatFollowsTheExtension()
{
    QCOMPARE(spreadsheetFormatOf(QStringLiteral("/a/b.XLS")), std::optional(SpreadsheetFormat::Xls));
    QCOMPARE(spreadsheetFormatOf(QStringLiteral("b.xlsx")), std::optional(SpreadsheetFormat::Xlsx));
    QCOMPARE(spreadsheetFormatOf(QStringLiteral("b.Csv")), std::optional(SpreadsheetFormat::Csv));
    // Only the last suffix counts, and a bare "xls" without a dot is no extension.
    QCOMPARE(spreadsheetFormatOf(QStringLiteral("b.xls.txt")), std::nullopt);
    QCOMPARE(spreadsheetFormatOf(QStringLiteral("xls")), std::nullopt);
}

void tst_spreadsheet::columnNames()
{
    QCOMPARE(spreadsheetColumnName(0), QStringLiteral("A"));
    QCOMPARE(spreadsheetColumnName(12), QStringLiteral("M"));
    QCOMPARE(spreadsheetColumnName(25), QStringLiteral("Z"));
    QCOMPARE(spreadsheetColumnName(26), QStringLiteral("AA"));
    QCOMPARE(spreadsheetColumnName(255), QStringLiteral("IV"));
}

// Runs without a window system. The .moc include is needed because the Q_OBJECT class is defined
// in a .cpp file.
QTEST_GUILESS_MAIN(tst_spreadsheet)
#include "tst_spreadsheet.moc"
