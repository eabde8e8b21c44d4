#!/bin/sh
# Compares what test_app_backup made of the archives of make_foreign.sh
# with what unzip makes of them: the listing's names with `unzip -Z1`, the
# restored tree (names and bytes) with unzip's extraction. And reads the
# backup of names outside the code page (written/nonansi.zip) with unzip
# and Python's zipfile: each name as it is, each file's own bytes.
set -u
bin="$1"
fx="$bin/fixtures/foreign"
w="$bin/written"
fail=0
export LC_ALL=C.UTF-8
[ -f "$fx/cases.txt" ] || { echo "FAIL: no cases in $fx"; exit 1; }
while IFS="$(printf '\t')" read -r name expect _missing; do
  [ "$expect" = damaged ] && continue
  if ! sort "$fx/$name.names" | diff - "$w/foreign/$name.list" >/dev/null 2>&1; then
    echo "FAIL: $name: listed names differ from unzip -Z1"
    sort "$fx/$name.names" | diff - "$w/foreign/$name.list"
    fail=1
  fi
  if ! diff -r "$fx/$name.ref" "$w/foreign/$name" >/dev/null 2>&1; then
    echo "FAIL: $name: restored tree differs from unzip's"
    diff -r "$fx/$name.ref" "$w/foreign/$name"
    fail=1
  fi
done < "$fx/cases.txt"

a="$w/nonansi.zip"
if [ ! -f "$a" ]; then
  echo "FAIL: $a missing"
  fail=1
else
  unzip -tq "$a" >/dev/null 2>&1 || { echo "FAIL: unzip -tq nonansi.zip"; fail=1; }
  # Names outside the code page are stored in UTF-8 (the others in the
  # code page they were always stored in, which Python reads, below).
  for n in "1921_Łódź_Wójcik.jpg" "1931_Ζωή_Παπαδοπούλου.jpg" "Gdańsk/akte.jpg"; do
    unzip -Z1 "$a" | grep -qF "Materiaal/$n" || { echo "FAIL: unzip -Z1 lacks $n"; unzip -Z1 "$a"; fail=1; }
  done
  python3 - "$a" <<'PY' || fail=1
import sys, zipfile
names = ["1921_Łódź_Wójcik.jpg", "1921_Lódz_Wójcik.jpg", "1931_Ζωή_Παπαδοπούλου.jpg", "Gdańsk/akte.jpg",
         "café über naïve.txt"]
z = zipfile.ZipFile(sys.argv[1])
got = {i.filename.split("Materiaal/", 1)[1]: i for i in z.infolist() if "Materiaal/" in i.filename}
ok = True
for n in names:
    if n not in got:
        print("FAIL: zipfile lacks", n, sorted(got)); ok = False; continue
    data = z.read(got[n])
    if data != ("inhoud van %s\n" % n.replace("/", "\\")).encode("utf-8"):
        print("FAIL: bytes of", n, data); ok = False
sys.exit(0 if ok else 1)
PY
fi
[ "$fail" = 0 ] && echo "foreign archives and names pass"
exit $fail
