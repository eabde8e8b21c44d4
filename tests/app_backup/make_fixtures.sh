#!/bin/sh
# Archives the engine must handle with care: entry names that leave the
# target folder ("..", an absolute path), beside a harmless entry.
set -eu
out="$1"
mkdir -p "$out"
python3 - "$out/escape.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(zipfile.ZipInfo("good.txt", (2020, 1, 2, 3, 4, 6)), b"good")
    z.writestr(zipfile.ZipInfo("../escaped.txt", (2020, 1, 2, 3, 4, 6)), b"evil")
    z.writestr(zipfile.ZipInfo("sub/../../escaped2.txt", (2020, 1, 2, 3, 4, 6)), b"evil")
PY
# Hostile names: Windows device names (any case, with and without an
# extension, also as a folder) and a name full of wildcards beside a long
# name that such a pattern would take ages to test against.
python3 - "$out/hostile.zip" <<'PY'
import sys, zipfile
names = ["NUL", "aux.txt", "sub/CON/x.txt", "Com1", "lpt9.txt", "prn.tar.gz",
         "*a" * 14 + "b", "a" * 120, "good.txt", "com10.txt", "console.txt"]
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for n in names:
        z.writestr(zipfile.ZipInfo(n, (2020, 1, 2, 3, 4, 6)), n.encode())
PY
# Archives other programs write, with unzip's reading of each beside it.
sh "$(dirname "$0")/make_foreign.sh" "$out"
# Archives whose restore is compared with unzip's, case by case.
sh "$(dirname "$0")/make_restore_table.sh" "$out"
