#!/bin/sh
# Archives whose restore went wrong before, one per case of the table
# below, each made by Info-ZIP zip or Python's zipfile and then edited
# byte by byte: a directory offset that is wrong or shifted (also in an
# archive whose local headers give no sizes), a damaged
# local header behind a large entry, two directory records that point at
# one local header, a directory that cannot be read with a damaged header
# among the local ones, split sets (whole and with a piece missing) and
# names that differ only in capitals. Beside each archive (in <case>/) the
# reference extraction is made in <case>.ref: unzip's, of the archive
# itself where unzip reads it, else of the archive as it was before the
# edit without the entries the edit damaged; for names that Windows holds
# for one, what the overwrite rule leaves of them. cases.txt has one line
# per case, tab-separated:
#   case, archive file, overwrite choice (0 altijd, 4 nooit), listing
#   warns of a damaged directory (0/1), entries the end message counts as
#   not restored, names the log gives as damaged ("|" between, "-" none),
#   the reason the restore stops ("-" none), log lines on a name Windows
#   holds for another, restores per run of helper threads
set -eu
out="$1/restore"
rm -rf "$out"
mkdir -p "$out"
export LC_ALL=C.UTF-8
python3 - "$out" <<'PY'
import io, os, random, re, shutil, struct, subprocess, sys, zipfile

out = sys.argv[1]
os.chdir(out)
T = (2021, 5, 6, 7, 8, 10)
D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED

def content(name, n=20):
    return ("inhoud van %s\n" % name).encode("utf-8") * n

def noise(seed, n):
    r = random.Random(seed)
    return bytes(r.getrandbits(8) for _ in range(n))

def py_zip(path, items):
    with zipfile.ZipFile(path, "w") as z:
        for name, data, method in items:
            info = zipfile.ZipInfo(name, T)
            info.compress_type = method
            z.writestr(info, data)

def directory(b):
    # The end record's place, the directory's offset and each record's place.
    end = b.rfind(b"PK\x05\x06")
    cd = struct.unpack_from("<I", b, end + 16)[0]
    records, at = [], cd
    while b[at:at + 4] == b"PK\x01\x02":
        n, e, c = struct.unpack_from("<HHH", b, at + 28)
        records.append(at)
        at += 46 + n + e + c
    return end, cd, records

def local_offset(b, record):
    return struct.unpack_from("<I", b, record + 42)[0]

def unzip_ref(archive, ref, drop=()):
    subprocess.run(["unzip", "-qq", "-o", archive, "-d", ref], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.makedirs(ref, exist_ok=True)
    for n in drop:
        p = os.path.join(ref, n)
        if os.path.exists(p):
            os.remove(p)
        # A folder that only the dropped file made is not made either.
        d = os.path.dirname(p)
        while d != ref and os.path.isdir(d) and not os.listdir(d):
            os.rmdir(d)
            d = os.path.dirname(d)

PLAIN = [("brief.txt", content("brief.txt"), D), ("map/akte.txt", content("akte"), D),
         ("Gda\u0144sk/foto.txt", content("foto", 50), S), ("laatste.txt", content("laatste"), D)]

rows = []

def case(name, archive, make, choice=0, listing_damaged=0, missing=0, damaged=(), stop="-", same_name=0, repeat=1):
    os.makedirs(name)
    # A maker may work out the count of entries not restored itself.
    counted = make(os.path.join(name, archive), name + ".ref")
    if counted is not None:
        missing = counted
    rows.append("\t".join([name, archive, str(choice), str(listing_damaged), str(missing),
                           "|".join(damaged) or "-", stop, str(same_name), str(repeat)]))

def edited(items, edit, ref_from_original=False, drop=()):
    # An archive of items with the edit applied; the reference is unzip's
    # reading of it, or of the archive before the edit.
    def make(path, ref):
        py_zip(path, items)
        b = bytearray(open(path, "rb").read())
        if ref_from_original:
            unzip_ref(path, ref, drop)
        edit(b)
        open(path, "wb").write(bytes(b))
        if not ref_from_original:
            unzip_ref(path, ref, drop)
    return make

def streamed(items):
    # Written to a stream that cannot seek: every entry with a data
    # descriptor, and sizes of 0 in its local header.
    def make(path, ref, edit):
        class Pipe(io.RawIOBase):
            def __init__(self):
                self.buf = bytearray()
            def writable(self):
                return True
            def write(self, b):
                self.buf += b
                return len(b)
        pipe = Pipe()
        with zipfile.ZipFile(pipe, "w", D) as z:
            for name, data, _ in items:
                with z.open(zipfile.ZipInfo(name, T), "w") as f:
                    f.write(data)
        b = bytearray(pipe.buf)
        edit(b)
        open(path, "wb").write(bytes(b))
        unzip_ref(path, ref)
    return lambda edit: (lambda path, ref: make(path, ref, edit))

def set_offset(value):
    def edit(b):
        end, cd, _ = directory(b)
        struct.pack_into("<I", b, end + 16, value(cd))
    return edit

def prefixed(b):
    # An archive behind 40,000 other bytes, its offsets not adjusted.
    b[0:0] = b"MZ" + bytes(i % 251 for i in range(39998))

def two_records_one_header(b):
    # The third record points at the second one's local header.
    _, _, rec = directory(b)
    struct.pack_into("<I", b, rec[2] + 42, local_offset(b, rec[1]))

def damaged_signature(index):
    def edit(b):
        _, _, rec = directory(b)
        at = local_offset(b, rec[index])
        b[at:at + 4] = b"PX\x03\x04"
    return edit

def unreadable_directory_and_header(b):
    # The second local header is damaged and the directory cannot be read
    # (its first record damaged, its offset wrong): the entries are found
    # by their local headers, also those behind the damaged one.
    end, cd, rec = directory(b)
    at = local_offset(b, rec[1])
    b[at:at + 4] = b"XX\x03\x04"
    b[cd:cd + 4] = b"XXXX"
    struct.pack_into("<I", b, end + 16, 0xFFFFFFF0)

def split_set(missing_part=None):
    # zip -s 64k: pieces x.z01, x.z02, ... and the last, x.zip. Without a
    # piece, the restore ends at the first entry that needs it; the
    # reference holds the files of the entries before it.
    def make(path, ref):
        folder = os.path.dirname(path)
        src = path + ".src"
        os.makedirs(os.path.join(src, "map"))
        r = random.Random(5)
        names = ["a.bin", "map/b.bin", "c.txt", "d.bin", "e.txt"]
        for i, n in enumerate(names):
            data = bytes(r.getrandbits(8) for _ in range(50000 + i * 20000)) if n.endswith(".bin") \
                else ("tekst %d\n" % i).encode() * 3000
            open(os.path.join(src, n), "wb").write(data)
        subprocess.run(["zip", "-q", "-r", "-X", "-s", "64k", os.path.abspath(path), "."], cwd=src, check=True)
        whole = folder + ".whole.zip"
        subprocess.run(["zip", "-q", "-s", "0", path, "--out", whole], check=True, stdout=subprocess.DEVNULL)
        shutil.rmtree(src)
        pieces = sorted(f for f in os.listdir(folder) if re.fullmatch(r"x\.z[0-9]{2}", f))
        sizes = [os.path.getsize(os.path.join(folder, p)) for p in pieces] + [os.path.getsize(path)]
        if missing_part is None:
            unzip_ref(whole, ref)
        else:
            os.remove(os.path.join(folder, "x.z%02d" % missing_part))
            b = open(path, "rb").read()
            _, _, rec = directory(b)
            entries = []
            for at in rec:
                n, e = struct.unpack_from("<HH", b, at + 28)
                disk = struct.unpack_from("<H", b, at + 34)[0]
                packed = struct.unpack_from("<I", b, at + 20)[0]
                entries.append((disk, local_offset(b, at), packed, b[at + 46:at + 46 + n].decode()))
            keep = []
            for disk, offset, packed, name in sorted(entries):
                # The local header's own lengths decide where the data end.
                piece = pieces[disk] if disk < len(pieces) else "x.zip"
                hb = open(os.path.join(folder, piece), "rb").read() if os.path.exists(os.path.join(folder, piece)) else b""
                if disk + 1 == missing_part or len(hb) < offset + 30:
                    break
                n, e = struct.unpack_from("<HH", hb, offset + 26)
                last, left = disk, offset + 30 + n + e + packed - sizes[disk]
                while left > 0:
                    last += 1
                    left -= sizes[last]
                if disk + 1 <= missing_part <= last + 1:
                    break
                keep.append(name)
            unzip_ref(whole, ref)
            for root, dirs, files in os.walk(ref, topdown=False):
                for f in files:
                    rel = os.path.relpath(os.path.join(root, f), ref)
                    if rel not in keep:
                        os.remove(os.path.join(root, f))
                for d in dirs:
                    rel = os.path.relpath(os.path.join(root, d), ref) + "/"
                    if rel not in keep and not os.listdir(os.path.join(root, d)):
                        os.rmdir(os.path.join(root, d))
            os.remove(whole)
            return len([x for x in entries if not x[3].endswith("/")]) - len([k for k in keep if not k.endswith("/")])
        os.remove(whole)
        return None
    return make

def same_names(loser):
    # Names that differ only in capitals: Windows holds them for one file,
    # so what the overwrite rule leaves is one of them.
    def make(path, ref):
        items = [("Akte.txt", content("Akte.txt, de eerste"), D), ("brief.txt", content("brief"), D),
                 ("akte.txt", content("akte.txt, de tweede"), D), ("map/Scan.txt", content("Scan"), S),
                 ("MAP/scan.txt", content("scan"), S)]
        py_zip(path, items)
        unzip_ref(path, ref)
        for n in loser:
            os.remove(os.path.join(ref, n))
        # The folders "map" and "MAP" are one folder on Windows.
        if os.path.isdir(os.path.join(ref, "MAP")):
            for f in os.listdir(os.path.join(ref, "MAP")):
                os.rename(os.path.join(ref, "MAP", f), os.path.join(ref, "map", f))
            os.rmdir(os.path.join(ref, "MAP"))
    return make

case("directory_offset_0", "backup.zip", edited(PLAIN, set_offset(lambda cd: 0)))
case("directory_offset_10_short", "backup.zip", edited(PLAIN, set_offset(lambda cd: cd - 10)))
case("behind_40000_bytes", "backup.zip", edited(PLAIN, prefixed))
case("descriptors_directory_offset_0", "backup.zip", streamed(PLAIN)(set_offset(lambda cd: 0)))
case("damaged_header_behind_large_entry", "backup.zip",
     edited([("groot.bin", noise(1, 100000) * 30, D), ("klein.txt", content("klein"), S),
             ("na.txt", content("na"), D)], damaged_signature(1)),
     missing=1, damaged=["klein.txt"], repeat=6)
case("two_records_one_header", "backup.zip",
     edited(PLAIN, two_records_one_header, ref_from_original=True, drop=["Gda\u0144sk/foto.txt"]),
     missing=1, damaged=["Gda\u0144sk\\foto.txt"])
case("unreadable_directory_damaged_header", "backup.zip",
     edited(PLAIN, unreadable_directory_and_header, ref_from_original=True, drop=["map/akte.txt"]),
     listing_damaged=1)
case("split_set", "x.zip", split_set())
case("split_set_piece_missing", "x.zip", split_set(missing_part=3),
     stop="deel 3 van het gesplitste backup-bestand ontbreekt: x.z03")
case("same_names_always", "backup.zip", same_names(["Akte.txt", "map/Scan.txt"]), missing=2, same_name=2)
case("same_names_never", "backup.zip", same_names(["akte.txt", "MAP/scan.txt"]), choice=4, missing=2, same_name=2)

# Apart from the table, for the listing: a split set whose end record says
# its directory starts in the second piece, which is not there.
os.makedirs("listing_piece_missing")
split_set()(os.path.join("listing_piece_missing", "x.zip"), "listing_piece_missing.ref")
shutil.rmtree("listing_piece_missing.ref")
b = bytearray(open("listing_piece_missing/x.zip", "rb").read())
struct.pack_into("<H", b, b.rfind(b"PK\x05\x06") + 6, 1)
open("listing_piece_missing/x.zip", "wb").write(b)
os.remove("listing_piece_missing/x.z02")

with open("cases.txt", "w", encoding="utf-8") as table:
    for r in rows:
        table.write(r + "\n")
PY

# Damaged and foreign variants for the differential restore test, with
# unzip's and Python's extraction of each: a short share for the suite,
# more through KELNOR_RESTORE_VARIANTS (as KELNOR_FUZZ_COUNT does for the
# fuzz tests).
python3 "$(dirname "$0")/make_restore_variants.py" "$1/variants" "${KELNOR_RESTORE_VARIANTS:-240}"

# One local header that 65,535 directory records point at.
python3 - "$out/shared_65535.zip" <<'PY'
import struct, sys, zlib
data = b"x"
name = b"f00000.txt"
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x5221, zlib.crc32(data), 1, 1, len(name), 0) + name + data
central = bytearray()
n = 65535
for i in range(n):
    nm = b"f%05d.txt" % i
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0x5221, zlib.crc32(data), 1, 1,
                           len(nm), 0, 0, 0, 0, 0x20, 0) + nm
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(central), len(local), 0)
open(sys.argv[1], "wb").write(local + bytes(central) + end)
PY
