#!/bin/sh
# Converts the worksheets the export test program wrote (folder "written")
# (and the workbooks they were rewritten as)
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
  --outdir "$work/csv" "$dir/list.xls" "$dir/types.xls" "$dir/edges.xls" \
  "$dir/list8.xls" "$dir/types8.xls" "$dir/edges8.xls" "$dir/names8.xls" >"$work/soffice.log" 2>&1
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

# The worksheets as written ("") and rewritten as workbooks ("8").
for sfx in ("", "8"):
    # The list export: the date-time column in the short date format.
    list_rows = rows("list" + sfx)
    if list_rows:
        check(sfx + "list titles", list_rows[0], ["Bestandsnaam", "Datum", "Grootte", "Extensie", "Pad"])
        for i in range(1, 6):
            check(sfx + "list date %d" % i, list_rows[i][1], "%d-1-2024" % (1 + i))
            check(sfx + "list size %d" % i, list_rows[i][2], str(1000 * i if i % 2 else 70000 + i))

    # Every column type: dates, the time, the amounts in their formats.
    types = rows("types" + sfx)
    if types:
        check(sfx + "types row 1", types[1][1:8], ["7", "123456", "1.25", "\u20ac 10.50", "29-2-2024", "1-1-2000", "6:15"])
        check(sfx + "types row 2", types[2][1:8], ["14", "-5", "2.50", "\u20ac 21.00", "1-3-2024", "2-1-2000", "12:15"])

    # The long path whole; 1 January 2100, 31 December 1899 and the first day
    # past a 16-bit day number as those dates.
    edges = rows("edges" + sfx)
    if edges:
        check(sfx + "edges rows", len(edges), 4)
        check(sfx + "long path", (len(edges[1][0]), edges[1][0][:9]), (300, "C:\\map0\\m"))
        check(sfx + "2100", edges[1][1:3], ["1-1-2100", "1-1-2100"])
        check(sfx + "1899", edges[2][1], "31-12-1899")
        check(sfx + "2079", edges[3][1], "7-6-2079")

# Path texts as their letters in the workbook.
names = rows("names8")
check("names", [r[0] for r in names if r],
      ["Naam", "\u0141\u00f3d\u017a.jpg", "C:\\Gda\u0144sk\\x.jpg", "\u0396\u03c9\u03ae.txt", "M\u00fcller.txt",
       "<U+0041>", "\U0001F600"])

if fail:
    print("\n".join("FAIL: " + f for f in fail))
    sys.exit(1)
print("written worksheets read back with LibreOffice: dates show as dates")
PY
