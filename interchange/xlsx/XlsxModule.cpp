// The .xlsx module: libxlsxwriter behind the table of XlsxModule.h, loaded
// by the spreadsheet code on the first .xlsx export.

#include "interchange/XlsxModule.h"

#include <xlsxwriter.h>

namespace {

// Callers get a heap-allocated Workbook from openWorkbook as an opaque pointer, fill cells through
// it with writeText, and hand it to closeWorkbook, which saves the file and deletes it. The
// pointer is dead after that, whatever closeWorkbook returns. Cells must come in ascending row
// order, since a row already passed cannot be reached again.
struct Workbook
{
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *text = nullptr;
};

void *openWorkbook(const char *path, const char *tmpdir)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go out in order, few kept in memory
    options.tmpdir = const_cast<char *>(tmpdir);
    options.use_zip64 = LXW_TRUE;
    auto *w = new Workbook;
    w->book = workbook_new_opt(path, &options);
    if (w->book) {
        w->sheet = workbook_add_worksheet(w->book, nullptr);
        w->text = workbook_add_format(w->book);
    }
    // Without a book, sheet and text are still null, so this one test covers all three failures.
    if (!w->sheet || !w->text) {
        if (w->book)
            workbook_close(w->book);
        delete w;
        return nullptr;
    }
    format_set_num_format(w->text, "@");
    return w;
}

const char *writeText(void *workbook, unsigned row, unsigned column, const char *utf8)
{
    auto *w = static_cast<Workbook *>(workbook);
    const lxw_error e = worksheet_write_string(w->sheet, lxw_row_t(row), lxw_col_t(column), utf8, w->text);
    return e == LXW_NO_ERROR ? nullptr : lxw_strerror(e);
}

const char *closeWorkbook(void *workbook)
{
    auto *w = static_cast<Workbook *>(workbook);
    // workbook_close frees the book even when saving fails, so the wrapper goes in either case.
    const lxw_error e = workbook_close(w->book);
    delete w;
    return e == LXW_NO_ERROR ? nullptr : lxw_strerror(e);
}

constexpr oskelo::XlsxWorkbookCalls Calls = {openWorkbook, writeText, closeWorkbook};

} // namespace

// C linkage keeps the name unmangled, so that it can be looked up by XlsxModuleEntry.
extern "C" __attribute__((visibility("default"))) const oskelo::XlsxWorkbookCalls *oskelo_xlsx_workbook_calls()
{
    return &Calls;
}
