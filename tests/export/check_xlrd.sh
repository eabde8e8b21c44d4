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

# The same checks on the worksheets as written ("") and rewritten as
# workbooks ("8"), whose strings are UTF-16 and whose XFs are BIFF8 ones.
for sfx in ("", "8"):
    # The list export: five columns, a title row, then one row per file.
    book = xlrd.open_workbook(os.path.join(d, "list%s.xls" % sfx))
    sheet = book.sheet_by_index(0)
    check(sfx + "list rows", sheet.nrows, 6)
    check(sfx + "list titles", [sheet.cell_value(0, c) for c in range(5)],
          ["Bestandsnaam", "Datum", "Grootte", "Extensie", "Pad"])
    for i in range(1, 6):
        check(sfx + "name %d" % i, (sheet.cell_type(i, 0), sheet.cell_value(i, 0)), (xlrd.XL_CELL_TEXT, "bestand%d.txt" % i))
        check(sfx + "date type %d" % i, sheet.cell_type(i, 1), xlrd.XL_CELL_DATE)
        check(sfx + "date %d" % i, date_of(book, sheet.cell_value(i, 1)),
              datetime.datetime(2024, 1, 1, 10, 30, 15) + datetime.timedelta(days=i))
        size = 1000 * i if i % 2 else 70000 + i
        check(sfx + "size %d" % i, (sheet.cell_type(i, 2), sheet.cell_value(i, 2)), (xlrd.XL_CELL_NUMBER, float(size)))
        check(sfx + "extension %d" % i, sheet.cell_value(i, 3), ".txt")
        check(sfx + "path %d" % i, sheet.cell_value(i, 4), "C:\\map%d\\" % (i % 3))

    # Every column type of the types table.
    book = xlrd.open_workbook(os.path.join(d, "types%s.xls" % sfx))
    sheet = book.sheet_by_index(0)
    check(sfx + "types rows", sheet.nrows, 3)
    check(sfx + "types titles", [sheet.cell_value(0, c) for c in range(9)],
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
    check(sfx + "detail column 0", [sheet.cell_value(r, 0) for r in range(sheet.nrows)],
          ["Bestandsnaam", "bestand1.txt", "Notitie", "eerste", "tweede",
           "bestand2.txt", "Notitie", "eerste", "tweede"])
    check(sfx + "detail main row size", (sheet.cell_type(5, 2), sheet.cell_value(5, 2)), (xlrd.XL_CELL_NUMBER, 70002.0))

    # The number formats through the XF and FORMAT records, as xlrd's
    # formatting information reads them: each typed cell's XF names the
    # format of its column.
    book = xlrd.open_workbook(os.path.join(d, "types%s.xls" % sfx), formatting_info=True)
    sheet = book.sheet_by_index(0)
    def format_of(r, c):
        return book.format_map[book.xf_list[sheet.cell_xf_index(r, c)].format_key].format_str
    formats = ["General", "0", "0", "0.00", "\u20ac 00.00", "d-M-yyyy", "d-M-yyyy", "h:mm", "General"]
    for c, f in enumerate(formats):
        check(sfx + "types format %d" % c, format_of(1, c), f)

    # A path longer than 255 characters, and dates a 16-bit day number does
    # not hold: after 6 June 2079 and before 1900.
    book = xlrd.open_workbook(os.path.join(d, "edges%s.xls" % sfx))
    sheet = book.sheet_by_index(0)
    check(sfx + "edges rows", sheet.nrows, 4)
    path = sheet.cell_value(1, 0)
    check(sfx + "long path length", len(path), 300)
    check(sfx + "long path start", path[:12], "C:\\map0\\map1")
    check(sfx + "2100 type", sheet.cell_type(1, 1), xlrd.XL_CELL_DATE)
    check(sfx + "2100", date_of(book, sheet.cell_value(1, 1)), datetime.datetime(2100, 1, 1))
    check(sfx + "2100 noon", date_of(book, sheet.cell_value(1, 2)), datetime.datetime(2100, 1, 1, 12))
    # 31 December 1899 is day 1, which the 1900 date system shows as a day of
    # its own: the number is checked, and the LibreOffice check reads the date.
    check(sfx + "1899 cell", (sheet.cell_type(2, 1), sheet.cell_value(2, 1)), (xlrd.XL_CELL_DATE, 1.0))
    check(sfx + "2079", date_of(book, sheet.cell_value(3, 1)), datetime.datetime(2079, 6, 7))

# The workbooks: BIFF8, texts in UTF-16.
for name in ("types8", "list8", "edges8", "names8", "literal8", "large8"):
    check(name + " format", xlrd.open_workbook(os.path.join(d, name + ".xls")).biff_version, 80)
# Path texts as their letters, on request; anything else as written.
sheet = xlrd.open_workbook(os.path.join(d, "names8.xls")).sheet_by_index(0)
check("names", [sheet.cell_value(r, 0) for r in range(sheet.nrows)],
      ["Naam", "\u0141\u00f3d\u017a.jpg", "C:\\Gda\u0144sk\\x.jpg", "\u0396\u03c9\u03ae.txt", "M\u00fcller.txt",
       "<U+0041>", "\U0001F600"])
sheet = xlrd.open_workbook(os.path.join(d, "literal8.xls")).sheet_by_index(0)
check("literal names", [sheet.cell_value(r, 0) for r in range(sheet.nrows)],
      ["Naam", "<U+0141>\u00f3d<U+017A>.jpg", "C:\\Gda<U+0144>sk\\x.jpg", "<U+0396><U+03C9><U+03AE>.txt",
       "M\u00fcller.txt", "<U+0041>", "<U+1F600>"])
# Over 7 MB: the FAT sectors past the header's 109 listed in DIFAT sectors.
check("large size", os.path.getsize(os.path.join(d, "large8.xls")) > 109 * 128 * 512, True)
sheet = xlrd.open_workbook(os.path.join(d, "large8.xls")).sheet_by_index(0)
check("large rows", sheet.nrows, 2000)
for r in (0, 1234, 1999):
    v = sheet.cell_value(r, 0)
    check("large row %d" % r, (v[:len(str(r)) + 2], len(v)), ("\u03a9%d:" % r, 2065))

finish("written worksheets read back with xlrd")
PY
