#!/bin/sh
# Reads the CSV files the memory-table test program wrote (folder
# "written") with Python's csv module: every value as the writer meant it
# (escapes %0 %c %n and %% undone here), text outside the ANSI code page in
# a file marked as UTF-8, the other file in the ANSI code page (1252).
set -u
/usr/bin/python3 - "$1" <<'PY'
import codecs, csv, io, os, sys

d = sys.argv[1]
fail = []

def check(what, got, want):
    if got != want:
        fail.append("%s: %r, expected %r" % (what, got, want))

def unescape(s):
    out, i = [], 0
    while i < len(s):
        c = s[i]
        if c == "%" and i + 1 < len(s) and s[i + 1] in "0cn%":
            out.append({"0": "\0", "c": "\r", "n": "\n", "%": "%"}[s[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)

def rows_of(name, encoding):
    raw = open(os.path.join(d, name), "rb").read()
    text = raw.decode(encoding)
    return raw, [r for r in csv.reader(io.StringIO(text, newline=""), delimiter=",", quotechar='"') if r]

for name, encoding, wide, bom in [
        ("awkward_unicode.csv", "utf-8-sig", "\u0141\u00f3d\u017a \u2013 \u6771\u4eac \u03a9", True),
        ("awkward_ansi.csv", "cp1252", "caf\u00e9 Zo\u00eb \u2013 \u20ac", False)]:
    raw, rows = rows_of(name, encoding)
    check(name + " starts with the UTF-8 mark", raw.startswith(codecs.BOM_UTF8), bom)
    # The header ends with the record delimiter after its last quoted name.
    check(name + " header", rows[0], ["Naam", "Tekst", "Prijs", "Aantal", "Notitie;"])
    want = [
        ['a,b;c "d" ', wide, "1,5", "3", "regel 1\r\nregel 2 100%"],
        ["", "", "", "0", ""],
        ["", "", "-2,25", "", ""],
    ]
    check(name + " record count", len(rows) - 1, len(want))
    for i, (got, w) in enumerate(zip(rows[1:], want), start=1):
        check("%s record %d" % (name, i), [unescape(c) for c in got], w)

if fail:
    print("\n".join("FAIL: " + f for f in fail))
    sys.exit(1)
print("the memory table's CSV files read back with Python's csv module")
PY
