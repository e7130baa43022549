#!/usr/bin/python3
"""Reads a spreadsheet file back as a reader of that format sees it and
prints it as JSON: {"rows": [[cell text, ...], ...], "nontext": n}, with
trailing empty cells and rows dropped. "nontext" counts the non-empty cells
that are not stored as text (a number, a date, a formula)."""
import csv
import io
import json
import re
import sys


def trim(rows):
    rows = [list(r) for r in rows]
    for r in rows:
        while r and r[-1] == "":
            r.pop()
    while rows and not rows[-1]:
        rows.pop()
    return rows


def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_index(0)
    rows, nontext = [], 0
    for r in range(sheet.nrows):
        row = []
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                row.append("")
            elif cell.ctype == xlrd.XL_CELL_TEXT:
                row.append(cell.value)
            else:
                nontext += 1
                row.append(str(cell.value))
        rows.append(row)
    return rows, nontext


def unescape_xstring(text):
    # Workbook XML cannot hold most control characters, nor keep a CR: the
    # format writes them as _xHHHH_, which spreadsheet programs decode and
    # openpyxl leaves as they stand.
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    rows, nontext = [], 0
    for r in sheet.iter_rows():
        row = []
        for cell in r:
            if cell.value is None:
                row.append("")
            else:
                if cell.data_type != "s":
                    nontext += 1
                row.append(unescape_xstring(str(cell.value)))
        rows.append(row)
    return rows, nontext


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        text = f.read()
    if not text.startswith("\ufeff"):
        raise SystemExit("no byte-order mark")
    return list(csv.reader(io.StringIO(text[1:]))), 0


path = sys.argv[1]
kind = path.rsplit(".", 1)[-1].lower()
rows, nontext = {"xls": read_xls, "xlsx": read_xlsx, "csv": read_csv}[kind](path)
json.dump({"rows": trim(rows), "nontext": nontext}, sys.stdout)
