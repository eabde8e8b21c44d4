#!/bin/sh
# Reads the worksheet that the main window wrote (folder "written") with
# Debian's python3-xlrd and compares it with the rows the test program
# listed beside it ("lijst.expected": name|size|extension|folder per line).
set -u
. "$(dirname "$0")/../common/xlrd_check.sh"
run_xlrd_check "$1" <<'PY'
import os, struct, sys
import xlrd

with open(os.path.join(d, "lijst.expected"), encoding="cp1252", newline="") as f:
    expected = [line.split("|") for line in f.read().split("\r\n") if line]

book = xlrd.open_workbook(os.path.join(d, "lijst.xls"))
sheet = book.sheet_by_index(0)
check("titles", [sheet.cell_value(0, c) for c in range(5)],
      ["Bestandsnaam", "Datum", "Grootte", "Extensie", "Pad"])
check("rows", sheet.nrows, len(expected) + 1)
for r, (name, size, ext, folder) in enumerate(expected, start=1):
    if r >= sheet.nrows:
        break
    check("name %d" % r, sheet.cell_value(r, 0), name)
    check("date type %d" % r, sheet.cell_type(r, 1), xlrd.XL_CELL_DATE)
    check("size %d" % r, (sheet.cell_type(r, 2), sheet.cell_value(r, 2)), (xlrd.XL_CELL_NUMBER, float(size)))
    check("extension %d" % r, sheet.cell_value(r, 3), ext)
    check("folder %d" % r, sheet.cell_value(r, 4), folder)
check("a name longer than 80 characters", max(len(e[0]) for e in expected) > 80, True)
check("a size of 2 GiB or more", max(int(e[1]) for e in expected) >= 2 ** 31, True)

# The name and folder columns keep a list's width of 80 characters
# (COLWIDTH records: first and last column, width in 1/256 characters).
with open(os.path.join(d, "lijst.xls"), "rb") as f:
    data = f.read()
widths, pos = {}, 0
while pos + 4 <= len(data):
    code, length = struct.unpack_from("<HH", data, pos)
    if code == 0x24:
        widths[data[pos + 4]] = struct.unpack_from("<H", data, pos + 6)[0] / 256
    pos += 4 + length
check("name column width", widths.get(0), 80.0)
check("folder column width", widths.get(4), 80.0)

finish("the saved list read back with xlrd")
PY
