#!/bin/sh
# Makes the archives the zip tests read, with the Linux zip tool: stored,
# deflated at several levels, encrypted, Zip64, folders and empty files.
set -e
out="$1"
rm -rf "$out"
mkdir -p "$out/src/sub/deeper" "$out/src/emptydir"
cd "$out/src"
python3 - <<'PY'
import random
random.seed(7)
text = "".join("Regel %d van de kwartierstaat: Jansen, Pieter; geboren te Leiden.\n" % i for i in range(3000))
open("text.txt", "w").write(text)
open("random.bin", "wb").write(bytes(random.getrandbits(8) for _ in range(150000)))
open("empty.txt", "wb").write(b"")
open("sub/notes.txt", "w").write("korte notitie\n" * 40)
open("sub/deeper/deep.dat", "wb").write(bytes(range(256)) * 300)
PY
cd ..
(cd src && zip -q -r -0 ../stored.zip .)
(cd src && zip -q -r -1 ../deflate1.zip .)
(cd src && zip -q -r -6 ../deflate6.zip .)
(cd src && zip -q -r -9 ../deflate9.zip .)
(cd src && zip -q -r -e -P geheim ../encrypted.zip .)
# Each encrypted entry starts with random bytes, of which one checks a
# password; a wrong one passes that check by chance once in 256 entries,
# and the empty entry then extracts without error. The tests give the
# wrong password "fout": the archive is made again until unzip, too, finds
# "fout" wrong for both entries, so that no test depends on that chance.
tries=0
while :; do
  rm -f encstored.zip
  (cd src && zip -q -r -0 -e -P geheim ../encstored.zip text.txt empty.txt)
  # unzip ends with 82 when it skipped every entry for a wrong password.
  if unzip -qq -P fout -t encstored.zip >/dev/null 2>&1; then rc=0; else rc=$?; fi
  [ $rc -eq 82 ] && break
  tries=$((tries + 1))
  [ $tries -lt 50 ] || { echo "make_fixtures: no encrypted archive that refuses the wrong password" >&2; exit 1; }
done
(cd src && zip -q -r -fz ../zip64.zip .)
# Deflated entries that end at and around the 32 KiB boundaries of zlib's
# window: zeros and runs of one byte.
mkdir -p boundary
python3 - <<'PY'
for size in (32767, 32768, 32769, 32770, 65535, 65536, 65537, 98305, 131073):
    open("boundary/zeros_%d" % size, "wb").write(bytes(size))
    open("boundary/run_%d" % size, "wb").write(b"a" * size)
PY
(cd boundary && zip -q -6 ../boundary.zip *)
# A truncated archive (end record cut off) and a file that is no archive.
head -c 5000 deflate9.zip > truncated.zip
# Whole archives in the forms other writers give them, for the check that
# a whole archive has no byte that belongs to no entry: written to a pipe
# (descriptors behind the data), and by 7z where it is installed.
(cd src && zip -q -r - . > ../streamed.zip)
if command -v 7z >/dev/null 2>&1; then
  (cd src && 7z a -tzip -bd -bso0 ../sevenzip.zip . >/dev/null)
fi
printf 'Dit is geen zip-bestand, alleen wat tekst.\n' > notazip.zip
# Folders of the source tree with dates of their own, far from each other
# and from the files' (set last: making the archives above leaves them be),
# so that an archive's folder entry shows which folder's date it took.
touch -d '2003-04-05 06:07:08' src/sub
touch -d '2011-10-09 08:07:06' src/sub/deeper
touch -d '1998-07-06 05:04:02' src/emptydir
# Stored backups of a folder whose pictures hold a stray end record in
# their metadata: one followed by a local header (so that its disk fields
# read 19,280 and 1,027), one by other bytes that read as disk 2 of 3. The
# test cuts each backup behind the stray records. Written as the stored
# writers write: zip -0 to a file and to a pipe, 7z store, bsdtar store,
# Python's zipfile to a stream; the engine's own is made by the test.
mkdir -p stray/src
python3 - <<'PY'
import random, struct
r = random.Random(11)
def picture(behind):
    app1 = b"Exif\0\0" + bytes(r.getrandbits(8) for _ in range(300)) + b"PK\x05\x06" + behind
    app1 += bytes(r.getrandbits(8) for _ in range(200))
    body = bytes(r.getrandbits(8) for _ in range(6000))
    return b"\xff\xd8\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + b"\xff\xda" + body + b"\xff\xd9"
local = b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 20, 0, 0, 0, 0, 0, 0, 0, 5, 0) + b"x.txt"
other = struct.pack("<HHHHIIH", 2, 2, 7, 7, 0x1234, 0x40, 0)
files = {
    "a.txt": "".join("Regel %d: Jansen, Pieter; geboren te Leiden.\n" % i for i in range(60)).encode(),
    "foto1.jpg": picture(local),
    "b.txt": b"korte notitie\n" * 30,
    "foto2.jpg": picture(other),
    "c.bin": bytes(r.getrandbits(8) for _ in range(9000)),
}
for n, b in files.items():
    open("stray/src/" + n, "wb").write(b)
open("stray/order.txt", "w").write("\n".join(files) + "\n")
PY
(cd stray/src && zip -q -X -0 ../zip0.zip a.txt foto1.jpg b.txt foto2.jpg c.bin)
(cd stray/src && zip -q -X -0 - a.txt foto1.jpg b.txt foto2.jpg c.bin | cat > ../zip0pipe.zip)
if command -v 7z >/dev/null 2>&1; then
  (cd stray/src && 7z a -tzip -mx0 -bd -bso0 ../sevenzip.zip a.txt foto1.jpg b.txt foto2.jpg c.bin >/dev/null)
fi
if command -v bsdtar >/dev/null 2>&1; then
  (cd stray/src && bsdtar --format zip --options zip:compression=store -cf ../bsdtar.zip a.txt foto1.jpg b.txt foto2.jpg c.bin)
fi
python3 - <<'PY'
import zipfile
class Pipe:
    # A stream that cannot seek: the writer puts sizes in descriptors.
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open("stray/zipfile.zip", "wb") as f:
    with zipfile.ZipFile(Pipe(f), "w", zipfile.ZIP_STORED) as z:
        for n in open("stray/order.txt").read().split():
            with open("stray/src/" + n, "rb") as src, z.open(n, "w") as dst:
                dst.write(src.read())
PY
