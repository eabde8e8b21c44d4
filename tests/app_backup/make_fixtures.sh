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
