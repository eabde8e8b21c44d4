#!/bin/sh
# Converts the worksheets the export test program wrote (folder "written")
# to CSV with LibreOffice, headless, keeping each cell as shown, and checks
# that dates, times and amounts show formatted as the cells' XFs say (not
# as bare day numbers), and that a long path survives whole.
set -u
dir=$1
work=$2
soffice=$(command -v soffice || command -v libreoffice) || {
  echo "FAIL: LibreOffice is not installed (scripts/setup installs libreoffice-calc-nogui)"
  exit 1
}
rm -rf "$work"
mkdir -p "$work/profile" "$work/csv"
# A profile of its own, so that runs beside each other do not meet; the
# filter options: comma, double quote, UTF-8, from line 1, no column types,
# English (USA), cells as shown; an English locale, so that amounts show
# with a decimal point.
LC_ALL=C.UTF-8 LANG=C.UTF-8 HOME="$work/profile" "$soffice" -env:UserInstallation="file://$work/profile" --headless --norestore \
  --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true' \
  --outdir "$work/csv" "$dir/list.xls" "$dir/types.xls" "$dir/edges.xls" >"$work/soffice.log" 2>&1
/usr/bin/python3 - "$work/csv" <<'PY'
import csv, os, sys

d = sys.argv[1]
fail = []

def check(what, got, want):
    if got != want:
        fail.append("%s: %r, expected %r" % (what, got, want))

def rows(name):
    path = os.path.join(d, name + ".csv")
    if not os.path.exists(path):
        fail.append("%s.xls was not converted" % name)
        return []
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))

# The list export: the date-time column in the short date format.
list_rows = rows("list")
if list_rows:
    check("list titles", list_rows[0], ["Bestandsnaam", "Datum", "Grootte", "Extensie", "Pad"])
    for i in range(1, 6):
        check("list date %d" % i, list_rows[i][1], "%d-1-2024" % (1 + i))
        check("list size %d" % i, list_rows[i][2], str(1000 * i if i % 2 else 70000 + i))

# Every column type: dates, the time, the amounts in their formats.
types = rows("types")
if types:
    check("types row 1", types[1][1:8], ["7", "123456", "1.25", "\u20ac 10.50", "29-2-2024", "1-1-2000", "6:15"])
    check("types row 2", types[2][1:8], ["14", "-5", "2.50", "\u20ac 21.00", "1-3-2024", "2-1-2000", "12:15"])

# The long path whole; 1 January 2100, 31 December 1899 and the first day
# past a 16-bit day number as those dates.
edges = rows("edges")
if edges:
    check("edges rows", len(edges), 4)
    check("long path", (len(edges[1][0]), edges[1][0][:9]), (300, "C:\\map0\\m"))
    check("2100", edges[1][1:3], ["1-1-2100", "1-1-2100"])
    check("1899", edges[2][1], "31-12-1899")
    check("2079", edges[3][1], "7-6-2079")

if fail:
    print("\n".join("FAIL: " + f for f in fail))
    sys.exit(1)
print("written worksheets read back with LibreOffice: dates show as dates")
PY
