#!/bin/sh
# Checks the archives the Windows test program wrote under "written" with the
# Linux unzip tool: each passes "unzip -tq" and every entry extracts to the
# bytes of its source file; the split set, joined by "zip -s 0", does too.
set -u
dir="$1"
src="$dir/fixtures/src"
w="$dir/written"
fail=0
check() {  # archive
  a="$1"
  if ! unzip -tq "$a" >/dev/null 2>&1; then
    echo "FAIL: unzip -tq $a"; unzip -tq "$a"; fail=1; return
  fi
  for f in text.txt random.bin empty.txt sub/notes.txt sub/deeper/deep.dat; do
    if ! unzip -p "$a" "$f" | cmp -s - "$src/$f"; then
      echo "FAIL: $f in $a differs from the source"; fail=1
    fi
  done
}
[ -d "$w" ] || { echo "FAIL: no written archives in $w"; exit 1; }
for a in level0.zip level1.zip level6.zip level9.zip nocompress.zip single.zip; do
  [ -f "$w/$a" ] || { echo "FAIL: $a missing"; fail=1; continue; }
  check "$w/$a"
done
# The split set: joined into one archive by the Linux zip tool, which looks
# for the parts as name.z01, name.z02 ... beside name.zip.
rm -rf "$w/join" "$w/joined.zip"
mkdir -p "$w/join"
cp "$w/split.zip" "$w/join/split.zip"
for p in "$w"/split.zip.z*; do
  cp "$p" "$w/join/split.${p##*.}"
done
if zip -q -s 0 "$w/join/split.zip" --out "$w/joined.zip"; then
  check "$w/joined.zip"
else
  echo "FAIL: zip -s 0 could not join split.zip"; fail=1
fi
[ "$fail" = 0 ] && echo "written archives pass"
exit $fail
