#pragma once
// What the spreadsheet code and its .xlsx module agree on: the module's file
// name (beside the program file) and the one function it exports, which
// gives the table of the few workbook calls an export makes. The module
// holds libxlsxwriter and what it brings (zip and crypto libraries), which
// would otherwise load at every start of every program for an export that
// most runs never make.

namespace oskelo {

inline constexpr char XlsxModuleName[] = "oskelo_xlsx";
inline constexpr char XlsxModuleEntry[] = "oskelo_xlsx_workbook_calls";

struct XlsxWorkbookCalls
{
    // A workbook of one sheet at `path` (UTF-8 file names), built in
    // `tmpdir`; nullptr if it cannot be started.
    void *(*open)(const char *path, const char *tmpdir);
    // Writes `utf8` as a text cell; nullptr on success, else the reason.
    const char *(*writeText)(void *workbook, unsigned row, unsigned column, const char *utf8);
    // Finishes and frees the workbook, whatever came before; nullptr on
    // success, else the reason.
    const char *(*close)(void *workbook);
};
using GetXlsxWorkbookCalls = const XlsxWorkbookCalls *(*)();

} // namespace oskelo
