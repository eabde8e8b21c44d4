#!/bin/sh
# Checks the archives the Windows test program wrote under "written" with the
# Linux unzip tool: each passes "unzip -tq" and every entry extracts to the
# bytes of its source file; the split set, joined, does too (with Python's
# zipfile as well), and so do the legacy-method archives.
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
# The fixture tree packed file by file and packed on worker threads: the
# same archive, byte for byte.
for a in serial.zip parallel.zip; do
  [ -f "$w/$a" ] || { echo "FAIL: $a missing"; fail=1; continue; }
  check "$w/$a"
done
if ! cmp -s "$w/serial.zip" "$w/parallel.zip"; then
  echo "FAIL: serial.zip and parallel.zip differ"; fail=1
fi
# Large files deflated in blocks, on one and on eight threads: the same
# archive, and unzip and Python's zipfile extract every file to its source.
for a in blocks1.zip blocks8.zip; do
  [ -f "$w/$a" ] || { echo "FAIL: $a missing"; fail=1; continue; }
  if ! unzip -tq "$w/$a" >/dev/null 2>&1; then echo "FAIL: unzip -tq $a"; unzip -tq "$w/$a"; fail=1; fi
  for f in "$w/blocks_src"/*; do
    n=$(basename "$f")
    if ! unzip -p "$w/$a" "$n" | cmp -s - "$f"; then echo "FAIL: $n in $a differs from the source"; fail=1; fi
  done
done
if ! cmp -s "$w/blocks1.zip" "$w/blocks8.zip"; then
  echo "FAIL: blocks1.zip and blocks8.zip differ"; fail=1
fi
if ! python3 - "$w" <<'PY'
import os, sys, zipfile
w = sys.argv[1]
src = os.path.join(w, "blocks_src")
with zipfile.ZipFile(os.path.join(w, "blocks8.zip")) as z:
    assert z.testzip() is None
    names = sorted(os.listdir(src))
    assert sorted(z.namelist()) == names, z.namelist()
    for name in names:
        assert z.read(name) == open(os.path.join(src, name), "rb").read(), name
        info = z.getinfo(name)
        assert info.compress_type == zipfile.ZIP_DEFLATED, name
PY
then
  echo "FAIL: Python's zipfile does not read blocks8.zip back"; fail=1
fi
# The split set: its parts joined byte for byte, the directory's disk
# numbers and offsets turned into offsets in the joined file, then read by
# Python's zipfile (and unzip). "zip -s 0" is not used: it mis-joins
# entries that span three or more parts.
rm -f "$w/joined.zip"
if python3 - "$w" "$src" <<'PY'
import glob, os, struct, sys, zipfile
w, src = sys.argv[1], sys.argv[2]
parts = sorted(glob.glob(os.path.join(w, "split.zip.z[0-9][0-9]"))) + [os.path.join(w, "split.zip")]
data = [open(p, "rb").read() for p in parts]
starts = [sum(len(d) for d in data[:i]) for i in range(len(data))]
joined = b"".join(data)
last = data[-1]
e = last.rfind(b"PK\x05\x06")
(sig, this_disk, cd_disk, n_here, n_total, cd_size, cd_off, clen) = struct.unpack("<IHHHHIIH", last[e:e + 22])
assert this_disk == len(parts) - 1, (this_disk, len(parts))
pos = starts[cd_disk] + cd_off
cd = bytearray()
for _ in range(n_total):
    h = bytearray(joined[pos:pos + 46])
    assert h[:4] == b"PK\x01\x02", pos
    nlen, xlen, klen, disk = struct.unpack("<HHHH", h[28:36])
    local = struct.unpack("<I", h[42:46])[0]
    h[34:36] = struct.pack("<H", 0)
    h[42:46] = struct.pack("<I", starts[disk] + local)
    cd += h + joined[pos + 46:pos + 46 + nlen + xlen + klen]
    pos += 46 + nlen + xlen + klen
body = joined[:starts[cd_disk] + cd_off]
out = body + bytes(cd) + struct.pack("<IHHHHIIH", sig, 0, 0, n_total, n_total, len(cd), len(body), clen) + last[e + 22:e + 22 + clen]
open(os.path.join(w, "joined.zip"), "wb").write(out)
with zipfile.ZipFile(os.path.join(w, "joined.zip")) as z:
    bad = z.testzip()
    assert bad is None, "bad entry " + str(bad)
    for name in ["text.txt", "random.bin", "empty.txt", "sub/notes.txt", "sub/deeper/deep.dat"]:
        assert z.read(name) == open(os.path.join(src, name), "rb").read(), name
print("split set of %d parts reads back" % len(parts))
PY
then
  check "$w/joined.zip"
else
  echo "FAIL: the split set does not read back"; fail=1
fi
# Shrunk and imploded entries made by the test encoders, and entries copied
# from an archive with data descriptors: an independent decoder accepts them.
for a in "$dir/written_legacy/legacy.zip" "$dir/written_legacy/copied_descriptor.zip"; do
  if [ ! -f "$a" ]; then echo "FAIL: $a missing"; fail=1; continue; fi
  if ! unzip -tq "$a" >/dev/null 2>&1; then echo "FAIL: unzip -tq $a"; unzip -tq "$a"; fail=1; fi
done
# The folder entries of archives made by searching the tree carry each
# folder's own date (its last write, local time, to the two seconds of the
# format) and folder attribute, read by Python's zipfile.
if ! python3 - "$w" "$src" <<'PY'
import os, sys, time, zipfile
w, src = sys.argv[1], sys.argv[2]
for name in ("level6.zip", "serial.zip", "parallel.zip"):
    with zipfile.ZipFile(os.path.join(w, name)) as z:
        for folder in ("sub/", "sub/deeper/", "emptydir/"):
            info = z.getinfo(folder)
            t = time.localtime(os.stat(os.path.join(src, folder)).st_mtime)
            want = (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec - t.tm_sec % 2)
            assert info.date_time == want, (name, folder, info.date_time, want)
            assert info.external_attr & 0x10, (name, folder, hex(info.external_attr))
PY
then
  echo "FAIL: a folder entry does not carry its folder's date and attributes"; fail=1
fi
[ "$fail" = 0 ] && echo "written archives pass"
exit $fail
