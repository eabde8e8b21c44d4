#!/bin/sh
# Reads the backup of files deep in the material folder (written/deep.zip,
# with the names it must hold in written/deep.txt) with unzip and Python's
# zipfile: it tests clean, each name is there whole (its path past 259
# characters), and each file has its own bytes.
set -u
w="$1"
export LC_ALL=C.UTF-8
a="$w/deep.zip"
[ -f "$a" ] && [ -f "$w/deep.txt" ] || { echo "FAIL: $a or deep.txt missing"; exit 1; }
fail=0
unzip -tq "$a" >/dev/null 2>&1 || { echo "FAIL: unzip -tq deep.zip"; fail=1; }
while IFS= read -r n; do
  unzip -Z1 "$a" | grep -qF "Materiaal/$n" || { echo "FAIL: unzip -Z1 lacks $n"; unzip -l "$a"; fail=1; }
done < "$w/deep.txt"
python3 - "$a" "$w/deep.txt" <<'PY' || fail=1
import sys, zipfile
names = [l.rstrip("\n") for l in open(sys.argv[2], encoding="utf-8") if l.strip()]
z = zipfile.ZipFile(sys.argv[1])
got = {i.filename.split("Materiaal/", 1)[1]: i for i in z.infolist() if "Materiaal/" in i.filename}
ok = len(names) == 2
for n in names:
    i = got.get(n)
    if i is None:
        print("FAIL: zipfile lacks", n); ok = False; continue
    # Stored without the drive: "C:\" and the path's 3 characters less.
    if len(i.filename) < 300:
        print("FAIL: stored name shorter than the deep path", len(i.filename), i.filename); ok = False
    want = ("inhoud van %s\n" % n.rsplit("/", 1)[1]).encode("utf-8")
    if z.read(i) != want:
        print("FAIL: bytes of", n, z.read(i)); ok = False
sys.exit(0 if ok else 1)
PY
[ "$fail" = 0 ] && echo "deep backup passes"
exit $fail
