#!/bin/sh
# Archives other programs write, one per case of the table below: Info-ZIP
# zip (stored, deflated, Zip64, written to a pipe) and Python's zipfile
# with names in UTF-8 (by flag and by the Unicode path field), methods the
# engine lacks, Zip64, data descriptors, a file and a folder of one name,
# folders only and a wrong directory offset. (Info-ZIP zip here stores a name
# outside ASCII as raw bytes, with neither flag nor field, whatever its
# options: its archives carry ASCII names.) Each
# archive that Linux unzip reads whole is also extracted by unzip into
# <case>.ref, the reference for the restore of test_app_backup; cases.txt
# names each case with what the restore must do:
#   same     - the listing names and the restored tree equal unzip's
#   refused  - as same, but entries packed by a method the engine lacks
#              are left out, with one notice for the run
#   damaged  - the listing says the backup file is damaged
#   encrypted, damagedentry - as refused, for encrypted entries and for
#              an entry whose data cannot be decoded
#   twice    - as same, restored twice into the same folder
# with the number of entries the restore's message says it left out (0:
# no message). Where unzip reads names otherwise than the system (an
# MS-DOS name in the OEM code page, which this unzip turns into
# look-alikes), Python's zipfile, which reads them as the system does, is
# the reference instead.
set -eu
out="$1/foreign"
rm -rf "$out"
mkdir -p "$out"
export LC_ALL=C.UTF-8
python3 - "$out" <<'PY'
import io, os, struct, subprocess, sys, zipfile, zlib

out = sys.argv[1]
os.chdir(out)
T = (2021, 5, 6, 7, 8, 10)

def content(name):
    return ("inhoud van %s\n" % name).encode("utf-8") * 20

def py_zip(path, names, compression=zipfile.ZIP_DEFLATED, extra_names=(), **kw):
    with zipfile.ZipFile(path, "w", compression, **kw) as z:
        for n in names:
            info = zipfile.ZipInfo(n, T)
            info.compress_type = compression
            z.writestr(info, b"" if n.endswith("/") else content(n))
        for n, c in extra_names:
            info = zipfile.ZipInfo(n, T)
            info.compress_type = c
            z.writestr(info, content(n))

def unicode_field(stored, real):
    # The Unicode path field: version 1, CRC-32 of the stored name, UTF-8 name.
    data = b"\x01" + struct.pack("<I", zlib.crc32(stored)) + real.encode("utf-8")
    return struct.pack("<HH", 0x7075, len(data)) + data

def py_field(path, pairs):
    # Entries whose stored name is plain ASCII and whose real name is in
    # the Unicode path field (a stale field, whose CRC no longer matches,
    # must be ignored).
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for stored, real, stale in pairs:
            info = zipfile.ZipInfo(stored, T)
            info.compress_type = zipfile.ZIP_DEFLATED
            field = unicode_field(b"x" + stored.encode() if stale else stored.encode(), real)
            info.extra = field
            z.writestr(info, content(stored))

def streamed(path, names):
    # Written to a stream that cannot seek: every entry with a data descriptor.
    class Pipe(io.RawIOBase):
        def __init__(self): self.buf = bytearray()
        def writable(self): return True
        def write(self, b): self.buf += b; return len(b)
    p = Pipe()
    with zipfile.ZipFile(p, "w", zipfile.ZIP_DEFLATED) as z:
        for n in names:
            with z.open(zipfile.ZipInfo(n, T), "w") as f:
                f.write(content(n))
    open(path, "wb").write(bytes(p.buf))

def info_zip(path, names, *opts, stdout=False):
    src = path + ".src"
    os.makedirs(src)
    for n in names:
        full = os.path.join(src, n)
        if n.endswith("/"):
            os.makedirs(full, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(full) or src, exist_ok=True)
        open(full, "wb").write(content(n))
    args = ["zip", "-q", "-X", "-r"] + list(opts)
    if stdout:
        with open(path, "wb") as f:
            subprocess.run(args + ["-", "."], cwd=src, check=True, stdout=f)
    else:
        subprocess.run(args + [os.path.abspath(path), "."], cwd=src, check=True)
    subprocess.run(["rm", "-rf", src], check=True)

def damaged_zip64(path):
    # Thirteen entries; the end record points at 0xFFFFFFFF for the central
    # directory and no Zip64 end record follows.
    # Neither unzip (which takes the entries for overlapping) nor Python
    # reads it: the reference is unzip's reading of the archive before
    # the edit, as the directory stands whole where it always stood.
    py_zip(path, ["deel%02d.txt" % i for i in range(13)])
    name = path[:-4]
    subprocess.run(["unzip", "-qq", "-o", path, "-d", name + ".ref"], check=True)
    open(name + ".names", "wb").write(subprocess.run(["unzip", "-Z1", path], capture_output=True).stdout)
    b = bytearray(open(path, "rb").read())
    end = b.rfind(b"PK\x05\x06")
    b[end + 16:end + 20] = b"\xff\xff\xff\xff"
    open(path, "wb").write(bytes(b))

def dos_names(path):
    # Written on MS-DOS: no flag, names in the OEM code page, box-drawing
    # characters (the same bytes in code pages 437 and 850) beside letters
    # that the ANSI code page holds too.
    names = [("rand_XXX.txt", b"rand_\xce\xcd\xbb.txt"), ("map_XX/akte.txt", b"map_\x82\x81/akte.txt"),
             ("gewoon.txt", None)]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for n, _ in names:
            info = zipfile.ZipInfo(n, T)
            info.create_system = 0
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, content(n))
    b = open(path, "rb").read()
    for n, raw in names:
        if raw:
            b = b.replace(n.encode(), raw)
    open(path, "wb").write(b)

def encrypted(path):
    # ZipCrypto entries by Info-ZIP zip -P, an AES entry as 7-Zip writes
    # it (method 99 with its 0x9901 field, made by byte edits), and plain
    # entries around them.
    src = path + ".src"
    os.makedirs(src)
    for n in ("geheim.txt", "ook geheim.txt", "open.txt", "ook open.txt"):
        open(os.path.join(src, n), "wb").write(content(n))
    full = os.path.abspath(path)
    subprocess.run(["zip", "-q", "-X", "-P", "geheim", full, "geheim.txt", "ook geheim.txt"], cwd=src, check=True)
    subprocess.run(["zip", "-q", "-X", full, "open.txt", "ook open.txt"], cwd=src, check=True)
    subprocess.run(["rm", "-rf", src], check=True)
    with zipfile.ZipFile(path, "a", zipfile.ZIP_STORED) as z:
        info = zipfile.ZipInfo("aes_XXXXXXX.txt", T)
        info.create_system = 0
        info.extra = struct.pack("<HHH2sBH", 0x9901, 7, 2, b"AE", 3, 8)
        z.writestr(info, bytes(range(7, 250)))
    b = bytearray(open(path, "rb").read())
    for sig, method_at, flag_at in ((b"PK\x03\x04", 8, 6), (b"PK\x01\x02", 10, 8)):
        at = 0
        while True:
            at = b.find(sig, at)
            if at < 0:
                break
            name_len = struct.unpack_from("<H", b, at + (26 if sig == b"PK\x03\x04" else 28))[0]
            name_at = at + (30 if sig == b"PK\x03\x04" else 46)
            if bytes(b[name_at:name_at + name_len]) == b"aes_XXXXXXX.txt":
                struct.pack_into("<H", b, at + method_at, 99)
                struct.pack_into("<H", b, at + flag_at, 1)
                b[name_at:name_at + name_len] = b"aes_sleutel.txt"
            at += 4
    open(path, "wb").write(bytes(b))

def damaged_first(path):
    # The first entry's deflate data start with a block of a kind that
    # does not exist; the entries after it are whole.
    py_zip(path, ["eerste.txt", "tweede.txt", "map/derde.txt"])
    b = bytearray(open(path, "rb").read())
    n, e = struct.unpack_from("<HH", b, 26)
    b[30 + n + e:30 + n + e + 3] = b"\xff\xff\xff"
    open(path, "wb").write(bytes(b))

def prefixed(path, names):
    # A self-extractor whose offsets were not adjusted: 40,000 bytes of
    # program in front of an archive of Info-ZIP zip.
    info_zip(path, names)
    b = open(path, "rb").read()
    open(path, "wb").write(b"MZ" + bytes(i % 251 for i in range(39998)) + b)

UNIX_NAMES = ["za\u017c\u00f3\u0142\u0107.txt", "Gda\u0144sk/akte.txt", "na\u00efve.txt", "gewoon.txt"]
DEEP = "/".join(["m%02d_" % i + "d" * 54 for i in range(5)]) + "/diep.txt"

ASCII_NAMES = ["brief.txt", "Map met spatie/akte.txt", "diep/er/in.txt", "leeg/"]
NAMES = ["café über naïve.txt", "1921_Łódź_Wójcik.txt", "1921_Lódz_Wójcik.txt",
         "1931_Ζωή_Παπαδοπούλου.txt", "Gdańsk/akte.txt", "日本語/東京.txt", "smile_😀.txt"]

# name, expectation, entries left out, reference, how it is made
CASES = [
    ("py_utf8_flag", "same", lambda p: py_zip(p, NAMES)),
    ("py_unicode_field", "same", lambda p: py_field(p, [("cafe.txt", "café.txt", False),
                                                       ("lodz.txt", "Łódź.txt", False),
                                                       ("oud.txt", "Ελλάδα.txt", True)])),
    ("zip_stored", "same", lambda p: info_zip(p, ASCII_NAMES, "-0")),
    ("zip_best", "same", lambda p: info_zip(p, ASCII_NAMES, "-9")),
    ("zip_zip64", "same", lambda p: info_zip(p, ASCII_NAMES, "-fz")),
    ("zip_streamed", "same", lambda p: info_zip(p, ASCII_NAMES, stdout=True)),
    ("py_zip64", "same", lambda p: py_zip64(p)),
    ("py_descriptors", "same", lambda p: streamed(p, NAMES)),
    ("py_stored", "same", lambda p: py_zip(p, NAMES, zipfile.ZIP_STORED)),
    ("py_bzip2", "refused", lambda p: py_zip(p, ["gewoon.txt"], zipfile.ZIP_STORED,
                                             extra_names=[("bzip2.txt", zipfile.ZIP_BZIP2)])),
    ("py_lzma", "refused", lambda p: py_zip(p, ["gewoon.txt"], zipfile.ZIP_DEFLATED,
                                            extra_names=[("lzma.txt", zipfile.ZIP_LZMA),
                                                         ("Łódź_lzma.txt", zipfile.ZIP_LZMA)])),
    ("py_file_and_folder", "same", lambda p: py_zip(p, ["x", "x/y.txt", "z/w.txt", "z"])),
    ("py_folders_only", "same", lambda p: py_zip(p, ["a/", "a/b/", "Gdańsk/", "Gdańsk/Łódź/"])),
    ("py_damaged_zip64", "same", damaged_zip64),
    ("py_dos_names", "same", dos_names),
    ("zip_unix_utf8", "same", lambda p: info_zip(p, UNIX_NAMES)),
    ("zip_encrypted", "encrypted", encrypted),
    ("py_damaged_first", "damagedentry", damaged_first),
    ("zip_prefixed", "same", lambda p: prefixed(p, UNIX_NAMES + ASCII_NAMES)),
    ("py_deep_twice", "twice", lambda p: py_zip(p, [DEEP, "ondiep.txt"])),
]
# Entries each restore leaves out, where not none.
MISSING = {"py_bzip2": 1, "py_lzma": 2, "py_file_and_folder": 2, "zip_encrypted": 3, "py_damaged_first": 1}
# Cases whose reference was made before the archive was edited.
MADE_BEFORE_EDIT = {"py_damaged_zip64"}
# Cases whose reference is Python's reading.
PYTHON_REF = {"py_dos_names"}
# Entries no reference holds: not restored by design.
LEFT_OUT = {"zip_encrypted": ("geheim.txt", "ook geheim.txt", "aes_sleutel.txt"),
            "py_damaged_first": ("eerste.txt",)}

def python_reference(path, ref):
    with zipfile.ZipFile(path) as z:
        for i in z.infolist():
            target = os.path.join(ref, i.filename)
            if i.filename.endswith("/"):
                os.makedirs(target, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(target), exist_ok=True)
            open(target, "wb").write(z.read(i))
        return "".join(n + "\n" for n in z.namelist()).encode("utf-8")

def py_zip64(p):
    # Every entry written with the Zip64 field, as for a file of unknown size.
    with zipfile.ZipFile(p, "w", zipfile.ZIP_DEFLATED, allowZip64=True) as z:
        for n in NAMES:
            with z.open(zipfile.ZipInfo(n, T), "w", force_zip64=True) as f:
                f.write(content(n))

with open("cases.txt", "w", encoding="utf-8") as table:
    for name, expect, make in CASES:
        path = name + ".zip"
        make(path)
        if name in PYTHON_REF:
            names = python_reference(path, name + ".ref")
            open(name + ".names", "wb").write(names)
        elif expect != "damaged" and name not in MADE_BEFORE_EDIT:
            # unzip is the reference; a file and a folder of one name make
            # it complain about the loser, which it leaves out. It asks for
            # no password (-P with a wrong one): encrypted entries fail.
            subprocess.run(["unzip", "-qq", "-o", "-P", "fout", path, "-d", name + ".ref"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.makedirs(name + ".ref", exist_ok=True)
            for n in LEFT_OUT.get(name, ()):
                if os.path.exists(os.path.join(name + ".ref", n)):
                    os.remove(os.path.join(name + ".ref", n))
            if expect == "refused":
                # unzip may know bzip2; the restore does not: the reference
                # holds only what the engine can unpack.
                for n in ("bzip2.txt", "lzma.txt", "Łódź_lzma.txt"):
                    if os.path.exists(os.path.join(name + ".ref", n)):
                        os.remove(os.path.join(name + ".ref", n))
            # Every name unzip lists, folders with their slash.
            names = subprocess.run(["unzip", "-Z1", path], capture_output=True).stdout
            open(name + ".names", "wb").write(names)
        table.write("%s\t%s\t%d\n" % (name, expect, MISSING.get(name, 0)))
PY
