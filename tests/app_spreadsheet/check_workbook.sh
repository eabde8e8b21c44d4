#!/bin/sh
# Reads the workbook that the main window wrote for a list with names
# outside the code page ("breed.xls" in the folder "written") with Debian's
# python3-xlrd and with LibreOffice (headless, to CSV), and compares both
# with the rows the test program listed beside it ("breed.expected", UTF-8:
# name|size|extension|folder per line): every letter as it is.
set -u
dir=$1
work=$2
. "$(dirname "$0")/../common/xlrd_check.sh"
run_xlrd_check "$dir" <<'PY' || exit 1
import os
import xlrd

with open(os.path.join(d, "breed.expected"), encoding="utf-8", newline="") as f:
    expected = [line.split("|") for line in f.read().split("\n") if line]

with open(os.path.join(d, "breed.xls"), "rb") as f:
    check("compound file", f.read(8), b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1")
book = xlrd.open_workbook(os.path.join(d, "breed.xls"))
check("format", book.biff_version, 80)
sheet = book.sheet_by_index(0)
check("titles", [sheet.cell_value(0, c) for c in range(5)],
      ["Bestandsnaam", "Datum", "Grootte", "Extensie", "Pad"])
check("rows", sheet.nrows, len(expected) + 1)
for r, (name, size, ext, folder) in enumerate(expected, start=1):
    if r >= sheet.nrows:
        break
    check("name %d" % r, (sheet.cell_type(r, 0), sheet.cell_value(r, 0)), (xlrd.XL_CELL_TEXT, name))
    check("date type %d" % r, sheet.cell_type(r, 1), xlrd.XL_CELL_DATE)
    check("size %d" % r, (sheet.cell_type(r, 2), sheet.cell_value(r, 2)), (xlrd.XL_CELL_NUMBER, float(size)))
    check("extension %d" % r, sheet.cell_value(r, 3), ext)
    check("folder %d" % r, sheet.cell_value(r, 4), folder)
names = [e[0] for e in expected]
for want in ["\u0141\u00f3d\u017a.jpg", "L\u00f3dz.jpg", "\u0396\u03c9\u03ae.txt", "x.jpg", "M\u00fcller.txt"]:
    check("listed " + want, want in names, True)
check("folder Gda\u0144sk", any(e[3].endswith("\\Gda\u0144sk\\") and e[0] == "x.jpg" for e in expected), True)
finish("the workbook read back with xlrd")
PY

soffice=$(command -v soffice || command -v libreoffice) || {
  echo "FAIL: LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)"
  exit 1
}
rm -rf "$work"
mkdir -p "$work/profile" "$work/csv"
LC_ALL=C.UTF-8 LANG=C.UTF-8 HOME="$work/profile" "$soffice" -env:UserInstallation="file://$work/profile" --headless --norestore \
  --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir "$work/csv" "$dir/breed.xls" >"$work/soffice.log" 2>&1
/usr/bin/python3 - "$dir" "$work/csv" <<'PY'
import csv, os, sys

d, out = sys.argv[1], sys.argv[2]
fail = []

def check(what, got, want):
    if got != want:
        fail.append("%s: %r, expected %r" % (what, got, want))

with open(os.path.join(d, "breed.expected"), encoding="utf-8", newline="") as f:
    expected = [line.split("|") for line in f.read().split("\n") if line]
path = os.path.join(out, "breed.csv")
if not os.path.exists(path):
    fail.append("breed.xls was not converted")
    rows = []
else:
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
if rows:
    check("titles", rows[0][:5], ["Bestandsnaam", "Datum", "Grootte", "Extensie", "Pad"])
    check("rows", len(rows), len(expected) + 1)
    for r, (name, size, ext, folder) in enumerate(expected, start=1):
        if r >= len(rows):
            break
        row = rows[r]
        check("row %d" % r, [row[0], row[2], row[3], row[4]], [name, size, ext, folder])
        check("date %d shown as a date" % r, "-" in row[1] or "/" in row[1], True)
if fail:
    print("\n".join("FAIL: " + f for f in fail))
    sys.exit(1)
print("the workbook converted by LibreOffice: every letter as it is")
PY
