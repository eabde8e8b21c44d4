#!/bin/sh
# Checks the backups test_app_backup wrote with the Linux unzip tool: they
# test clean, hold the expected paths, and pictures are stored uncompressed
# while other files are deflated.
set -u
w="$1"
fail=0
[ -d "$w" ] || { echo "FAIL: no written backups in $w"; exit 1; }
has() {  # archive, path suffix
  if ! unzip -Z1 "$w/$1" | grep -q "$2\$"; then echo "FAIL: $1 lacks $2"; unzip -l "$w/$1"; fail=1; fi
}
method() {  # archive, path suffix, method
  m=$(unzip -v "$w/$1" | awk -v s="$2" '{ if (length($NF) >= length(s) && substr($NF, length($NF) - length(s) + 1) == s) print $2 }')
  [ "$m" = "$3" ] || { echo "FAIL: $2 in $1 is '$m', expected $3"; fail=1; }
}
for a in material.tvx linked.zip database.tvx; do
  [ -f "$w/$a" ] || { echo "FAIL: $a missing"; fail=1; continue; }
  unzip -tq "$w/$a" >/dev/null 2>&1 || { echo "FAIL: unzip -tq $a"; fail=1; }
done
if [ -f "$w/material.tvx" ]; then
  for p in Materiaal/foto.jpg Materiaal/scan.JPEG Materiaal/sub/plaat.png Materiaal/sub/brief.txt Materiaal/notes.txt; do
    has material.tvx "$p"
  done
  method material.tvx Materiaal/foto.jpg Stored
  method material.tvx Materiaal/scan.JPEG Stored
  method material.tvx Materiaal/sub/plaat.png Stored
  method material.tvx Materiaal/notes.txt Defl:N
  # Stored folders never begin with a drive or a slash.
  if unzip -Z1 "$w/material.tvx" | grep -qE '^(/|[A-Za-z]:)'; then echo "FAIL: absolute path stored"; fail=1; fi
fi
if [ -f "$w/linked.zip" ]; then
  has linked.zip Materiaal/foto.jpg
  has linked.zip Stamboom/Familie.tvrf
  has linked.zip Stamboom/Familie.log
  method linked.zip Materiaal/foto.jpg Stored
  method linked.zip Stamboom/Familie.tvrf Defl:N
  [ "$(unzip -Z1 "$w/linked.zip" | wc -l)" = 4 ] || { echo "FAIL: linked.zip entry count"; unzip -l "$w/linked.zip"; fail=1; }
fi
if [ -f "$w/database.tvx" ]; then
  [ "$(unzip -Z1 "$w/database.tvx" | wc -l)" = 2 ] || { echo "FAIL: database.tvx entry count"; fail=1; }
  has database.tvx Stamboom/Familie.tvrf
fi
[ "$fail" = 0 ] && echo "written backups pass"
exit $fail
