#!/bin/sh
# Reads the worksheets the export test program wrote (folder "written")
# with Debian's python3-xlrd: the list export's titles, text, number and
# date cells, the types table's cells of every kind and their number
# formats, detail rows, a long path and dates far from today.
set -u
. "$(dirname "$0")/../common/xlrd_check.sh"
run_xlrd_check "$1" <<'PY'
import datetime, os, sys
import xlrd

def date_of(book, value):
    return datetime.datetime(*xlrd.xldate_as_tuple(value, book.datemode))

# The list export: five columns, a title row, then one row per file.
book = xlrd.open_workbook(os.path.join(d, "list.xls"))
sheet = book.sheet_by_index(0)
check("list rows", sheet.nrows, 6)
check("list titles", [sheet.cell_value(0, c) for c in range(5)],
      ["Bestandsnaam", "Datum", "Grootte", "Extensie", "Pad"])
for i in range(1, 6):
    check("name %d" % i, (sheet.cell_type(i, 0), sheet.cell_value(i, 0)), (xlrd.XL_CELL_TEXT, "bestand%d.txt" % i))
    check("date type %d" % i, sheet.cell_type(i, 1), xlrd.XL_CELL_DATE)
    check("date %d" % i, date_of(book, sheet.cell_value(i, 1)),
          datetime.datetime(2024, 1, 1, 10, 30, 15) + datetime.timedelta(days=i))
    size = 1000 * i if i % 2 else 70000 + i
    check("size %d" % i, (sheet.cell_type(i, 2), sheet.cell_value(i, 2)), (xlrd.XL_CELL_NUMBER, float(size)))
    check("extension %d" % i, sheet.cell_value(i, 3), ".txt")
    check("path %d" % i, sheet.cell_value(i, 4), "C:\\map%d\\" % (i % 3))

# Every column type of the types table.
book = xlrd.open_workbook(os.path.join(d, "types.xls"))
sheet = book.sheet_by_index(0)
check("types rows", sheet.nrows, 3)
check("types titles", [sheet.cell_value(0, c) for c in range(9)],
      ["Naam", "Aantal", "Groot", "Bedrag", "Prijs", "Dag", "Moment", "Tijd", "Actief"])
T, N, D = xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE
rows = [
    ["caf\u00e9", 7.0, 123456.0, 1.25, 10.5, datetime.datetime(2024, 2, 29),
     datetime.datetime(2000, 1, 1, 23, 59, 58), (6, 15, 0), "True"],
    ["Zo\u00eb", 14.0, -5.0, 2.5, 21.0, datetime.datetime(2024, 3, 1),
     datetime.datetime(2000, 1, 2, 23, 59, 58), (12, 15, 0), "False"],
]
types = [T, N, N, N, N, D, D, D, T]
for r, want in enumerate(rows, start=1):
    for c, w in enumerate(want):
        what = "types (%d, %d)" % (r, c)
        check(what + " type", sheet.cell_type(r, c), types[c])
        v = sheet.cell_value(r, c)
        if isinstance(w, datetime.datetime):
            v = date_of(book, v)
        elif isinstance(w, tuple):
            v = xlrd.xldate_as_tuple(v, book.datemode)[3:]
        check(what, v, w)

# Detail rows: below each file its notes, with the notes' own title.
book = xlrd.open_workbook(os.path.join(d, "detail.xls"))
sheet = book.sheet_by_index(0)
check("detail column 0", [sheet.cell_value(r, 0) for r in range(sheet.nrows)],
      ["Bestandsnaam", "bestand1.txt", "Notitie", "eerste", "tweede",
       "bestand2.txt", "Notitie", "eerste", "tweede"])
check("detail main row size", (sheet.cell_type(5, 2), sheet.cell_value(5, 2)), (xlrd.XL_CELL_NUMBER, 70002.0))

# The number formats through the XF and FORMAT records, as xlrd's
# formatting information reads them: each typed cell's XF names the
# format of its column.
book = xlrd.open_workbook(os.path.join(d, "types.xls"), formatting_info=True)
sheet = book.sheet_by_index(0)
def format_of(r, c):
    return book.format_map[book.xf_list[sheet.cell_xf_index(r, c)].format_key].format_str
formats = ["General", "0", "0", "0.00", "\u20ac 00.00", "d-M-yyyy", "d-M-yyyy", "h:mm", "General"]
for c, f in enumerate(formats):
    check("types format %d" % c, format_of(1, c), f)

# A path longer than 255 characters, and dates a 16-bit day number does
# not hold: after 6 June 2079 and before 1900.
book = xlrd.open_workbook(os.path.join(d, "edges.xls"))
sheet = book.sheet_by_index(0)
check("edges rows", sheet.nrows, 4)
path = sheet.cell_value(1, 0)
check("long path length", len(path), 300)
check("long path start", path[:12], "C:\\map0\\map1")
check("2100 type", sheet.cell_type(1, 1), xlrd.XL_CELL_DATE)
check("2100", date_of(book, sheet.cell_value(1, 1)), datetime.datetime(2100, 1, 1))
check("2100 noon", date_of(book, sheet.cell_value(1, 2)), datetime.datetime(2100, 1, 1, 12))
# 31 December 1899 is day 1, which the 1900 date system shows as a day of
# its own: the number is checked, and the LibreOffice check reads the date.
check("1899 cell", (sheet.cell_type(2, 1), sheet.cell_value(2, 1)), (xlrd.XL_CELL_DATE, 1.0))
check("2079", date_of(book, sheet.cell_value(3, 1)), datetime.datetime(2079, 6, 7))

finish("written worksheets read back with xlrd")
PY
