# A second maker of damaged backups, written apart from the first
# (tests/app_backup/make_restore_variants.py) and from the reader: it knows
# the zip format only as the format's own description gives it.
#
# A genealogist's folder of small files (documents that are zips, a stored
# and a deflated inner zip, one an older backup of files of the same names,
# JPEGs and PDFs whose bytes hold stray record signatures, a file that holds
# every signature the format knows, an empty file, texts and a GEDCOM) is
# packed by every honest writer on the machine: Info-ZIP zip stored,
# deflated, in zip64 form and to a pipe, 7z stored and deflated, bsdtar
# stored and deflated to a file and to a pipe, Python's zipfile stored,
# deflated and streamed. Each backup is then parsed from its end record and
# damaged at its structures: cut at the start of every field of every local
# header, descriptor, directory record, end record and zip64 record and in
# the middle of data; a field changed (every field of those records; the
# names' bytes excepted, since a changed name is another file); a byte of
# an entry's data changed; and the end record's disk fields changed with a
# file beside the backup named as a split set's first piece (random bytes).
#
# Ground truth: an entry is whole where its local header, data and
# descriptor lie in front of the first damaged byte and its own directory
# record is not the damaged one. The restore must bring back every whole
# entry byte for byte; any file it writes under a name of the folder holds
# that file's bytes.
#
#   python3 make_damaged_backups.py OUT [sample|all] [--references]
#
# "sample" (the default) keeps a fixed draw of the variants, a few of each
# kind of damage and structure, small enough for the suite; "all" keeps
# every one (the wide sweep, run outside the suite). --references extracts
# each variant with unzip, Python's zipfile, 7z and bsdtar as well and
# writes OUT/references.txt: per variant and reader, the whole entries it
# gave back byte for byte, the other folder files it gave right, and the
# files it wrote wrong (bytes not the folder's, or names not in it).
#
# OUT/folder holds the packed files. OUT/cases.txt has one line per variant,
# tab-separated: the case, the archive (below OUT), the whole entries ("|"
# between, "-" none), the writer, the damage's kind and the structure hit.
import os, random, shutil, stat, struct, subprocess, sys, zipfile, zlib

out = os.path.abspath(sys.argv[1])
mode = sys.argv[2] if len(sys.argv) > 2 and not sys.argv[2].startswith("--") else "sample"
references = "--references" in sys.argv
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
rng = random.Random(133)

SIGS = {
    "local": b"PK\x03\x04", "central": b"PK\x01\x02", "end": b"PK\x05\x06", "end64": b"PK\x06\x06",
    "locator64": b"PK\x06\x07", "descriptor": b"PK\x07\x08", "spanning": b"PK\x30\x30", "signature": b"PK\x05\x05",
    "extra_data": b"PK\x06\x08",
}


# ---------------------------------------------------------------- the folder
def noise(n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def jpeg(n, stray):
    # Start of image, an APP1 segment of metadata (here holding the stray
    # bytes), a quantisation table, then entropy-coded bytes (incompressible)
    # and the end of image. No reader looks into them; only their bytes count.
    app1 = b"Exif\x00\x00" + stray + b"Camera: scanner\x00"
    head = b"\xff\xd8" + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1
    head += b"\xff\xdb\x00\x43\x00" + bytes(range(1, 65))
    return head + noise(n).replace(b"\xff", b"\xfe") + b"\xff\xd9"


def pdf(title, n):
    body = b"%PDF-1.4\n1 0 obj << /Title (" + title.encode() + b") >> endobj\n"
    body += b"2 0 obj << /Length %d /Filter /FlateDecode >> stream\n" % n
    return body + zlib.compress(noise(n)) + b"\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n"


def inner_zip(files, method):
    import io

    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", method) as z:
        for name, data in files:
            z.writestr(zipfile.ZipInfo(name, (1999, 3, 4, 5, 6, 8)), data, compress_type=method)
    return b.getvalue()


def every_signature():
    # Each signature followed by fields that read as a plausible record of
    # its kind: a local header of a stored 5-byte file, a directory record,
    # an end record naming a directory in front, a descriptor, zip64 ones.
    b = b"handtekeningen in opgeslagen gegevens\n"
    for kind, sig in SIGS.items():
        b += sig + struct.pack("<HHHHHIIIHH", 20, 0, 0, 0, 0, 0x12345678, 5, 5, 3, 0) + b"abc" + b"hallo\n"
    b += SIGS["end"] + struct.pack("<HHHHIIH", 0, 0, 1, 1, 46, 0, 0)
    b += SIGS["descriptor"] + struct.pack("<III", zlib.crc32(b), len(b), len(b))
    return b


ged = "0 HEAD\n1 CHAR UTF-8\n" + "".join(
    "0 @I%d@ INDI\n1 NAME Jan /Jansen%d/\n1 BIRT\n2 DATE %d\n2 PLAC Zwolle\n" % (i, i, 1800 + i) for i in range(120))
old_backup = [("akte_1901.txt", b"oude akte 1901\n" * 3), ("notities.txt", b"oude notities\n"),
              ("stamboom.ged", b"0 HEAD\n0 TRLR\n")]
FOLDER = [
    ("stamboom.ged", ged.encode()),
    ("notities.txt", "Notities over de familie Jansen, Zwolle en Kampen.\n".encode() * 30),
    ("leeg.txt", b""),
    ("akte_1901.txt", "Geboorteakte 1901, Jan Jansen\n".encode() * 12),
    ("documenten/brief_oma.docx", inner_zip([("[Content_Types].xml", b"<Types/>" * 20),
                                            ("word/document.xml", b"<w:p>Lieve oma</w:p>" * 40)], zipfile.ZIP_DEFLATED)),
    ("documenten/verslag.odt", inner_zip([("mimetype", b"application/vnd.oasis.opendocument.text"),
                                         ("content.xml", b"<text:p>Verslag</text:p>" * 30)], zipfile.ZIP_STORED)),
    ("documenten/oude_backup.zip", inner_zip(old_backup, zipfile.ZIP_STORED)),
    ("documenten/brieven.zip", inner_zip([("brief1.txt", b"Beste neef,\n" * 50), ("brief2.txt", noise(700))],
                                         zipfile.ZIP_DEFLATED)),
    ("scans/1901/akte_geboorte.jpg", jpeg(9000, SIGS["end"] + struct.pack("<HHHHIIH", 19280, 1027, 3, 3, 120, 4, 0)
                                          + SIGS["local"])),
    ("scans/1901/akte_huwelijk.jpg", jpeg(7000, SIGS["central"] + SIGS["descriptor"])),
    ("scans/portret_1923.jpg", jpeg(12000, SIGS["end64"] + SIGS["locator64"])),
    ("scans/graf.jpg", jpeg(3000, b"")),
    ("pdf/bevolkingsregister.pdf", pdf("Bevolkingsregister Zwolle", 5000)),
    ("pdf/doopboek.pdf", pdf("Doopboek " + "PK\x05\x06", 2500)),
    ("handtekeningen.bin", every_signature()),
    ("tekst_met_crc.bin", None),  # filled below: data that hold their own CRC and length
    ("namen/Łódź_Wójcik.txt", "Wójcik uit Łódź\n".encode() * 5),
    ("namen/café.txt", "café\n".encode()),
]
head = b"begin van de gegevens\n" * 20
FOLDER[[n for n, _ in FOLDER].index("tekst_met_crc.bin")] = (
    "tekst_met_crc.bin", head + SIGS["descriptor"] + struct.pack("<III", zlib.crc32(head), len(head), len(head)) +
    b"en het vervolg\n" * 10)
NAMES = [n for n, _ in FOLDER]
TRUTH = dict(FOLDER)
folder = os.path.join(out, "folder")
for name, data in FOLDER:
    p = os.path.join(folder, name)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "wb") as f:
        f.write(data)
    os.utime(p, (1_600_000_000, 1_600_000_000))


# --------------------------------------------------------------- the writers
class Pipe:
    # Not seekable: zipfile writes every entry to a stream.
    def __init__(self):
        self.buf = bytearray()

    def write(self, b):
        self.buf += b
        return len(b)

    def flush(self):
        pass


def py_zip(method, streamed):
    import io

    sink = Pipe() if streamed else io.BytesIO()
    with zipfile.ZipFile(sink, "w", method) as z:
        for name, data in FOLDER:
            z.writestr(zipfile.ZipInfo(name, (2020, 9, 13, 12, 26, 40)), data, compress_type=method)
    return bytes(sink.buf) if streamed else sink.getvalue()


def run(cmd, piped=False):
    try:
        r = subprocess.run(cmd, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if r.returncode != 0:
        return None
    if piped:
        return r.stdout
    path = os.path.join(out, "tmp.zip")
    try:
        with open(path, "rb") as f:
            data = f.read()
    finally:
        if os.path.exists(path):
            os.remove(path)
    return data


tmp = os.path.join(out, "tmp.zip")
WRITERS = [
    ("zip0", lambda: run(["zip", "-X", "-q", "-0", tmp] + NAMES)),
    ("zip9", lambda: run(["zip", "-X", "-q", "-9", tmp] + NAMES)),
    ("zipfz", lambda: run(["zip", "-X", "-q", "-fz", tmp] + NAMES)),
    ("zip0pipe", lambda: run(["sh", "-c", 'zip -X -q -0 - "$@" | cat', "zip"] + NAMES, True)),
    ("zipfzpipe", lambda: run(["sh", "-c", 'zip -X -q -fz - "$@" | cat', "zip"] + NAMES, True)),
    ("7zstore", lambda: run(["7z", "a", "-tzip", "-mx=0", tmp] + NAMES)),
    ("7z", lambda: run(["7z", "a", "-tzip", tmp] + NAMES)),
    ("bsdtarstore", lambda: run(["bsdtar", "--format", "zip", "--options", "zip:compression=store", "-cf", tmp] + NAMES)),
    ("bsdtar", lambda: run(["bsdtar", "--format", "zip", "-cf", tmp] + NAMES)),
    ("bsdtarpipe", lambda: run(["bsdtar", "--format", "zip", "-cf", "-"] + NAMES, True)),
    ("pystored", lambda: py_zip(zipfile.ZIP_STORED, False)),
    ("pydeflated", lambda: py_zip(zipfile.ZIP_DEFLATED, False)),
    ("pystreamed", lambda: py_zip(zipfile.ZIP_DEFLATED, True)),
    ("pystreamedstored", lambda: py_zip(zipfile.ZIP_STORED, True)),
]


# ------------------------------------------------- the structures, by format
def u16(b, at):
    return struct.unpack_from("<H", b, at)[0]


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def u64(b, at):
    return struct.unpack_from("<Q", b, at)[0]


LOCAL_FIELDS = [("sig", 0, 4), ("version", 4, 2), ("flags", 6, 2), ("method", 8, 2), ("time", 10, 2), ("date", 12, 2),
                ("crc", 14, 4), ("csize", 18, 4), ("usize", 22, 4), ("namelen", 26, 2), ("extralen", 28, 2)]
CENTRAL_FIELDS = [("sig", 0, 4), ("made", 4, 2), ("version", 6, 2), ("flags", 8, 2), ("method", 10, 2),
                  ("time", 12, 2), ("date", 14, 2), ("crc", 16, 4), ("csize", 20, 4), ("usize", 24, 4),
                  ("namelen", 28, 2), ("extralen", 30, 2), ("commentlen", 32, 2), ("disk", 34, 2),
                  ("iattr", 36, 2), ("eattr", 38, 4), ("offset", 42, 4)]
END_FIELDS = [("sig", 0, 4), ("disk", 4, 2), ("cddisk", 6, 2), ("ndisk", 8, 2), ("ntotal", 10, 2), ("cdsize", 12, 4),
              ("cdoffset", 16, 4), ("commentlen", 20, 2)]
END64_FIELDS = [("sig", 0, 4), ("size", 4, 8), ("made", 12, 2), ("version", 14, 2), ("disk", 16, 4), ("cddisk", 20, 4),
                ("ndisk", 24, 8), ("ntotal", 32, 8), ("cdsize", 40, 8), ("cdoffset", 48, 8)]
LOCATOR_FIELDS = [("sig", 0, 4), ("disk", 4, 4), ("offset", 8, 8), ("disks", 16, 4)]


def zip64_values(extra, wanted):
    # The zip64 extra field (0x0001) holds, in this order, the values whose
    # 32-bit field reads 0xFFFFFFFF (0xFFFF for the disk).
    at = 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, at)
        if tag == 1:
            vals, p = {}, at + 4
            for name, width in wanted:
                if p + width <= at + 4 + size:
                    vals[name] = u64(extra, p) if width == 8 else u32(extra, p)
                    p += width
            return vals
        at += 4 + size
    return {}


def parse(b):
    # From the end record backwards, as the format says: the last end record
    # whose directory lies where it says (bytes may trail it: bsdtar pads a
    # pipe's output).
    end = None
    at = len(b) - 22
    while at >= 0:
        at = b.rfind(SIGS["end"], 0, at + 4)
        if at < 0:
            break
        cdsize, cdoff = u32(b, at + 12), u32(b, at + 16)
        z64 = at >= 20 and b[at - 20:at - 16] == SIGS["locator64"]
        # zip -fz to a pipe gives 0xFFFFFFFF for the offset and no zip64
        # records: the directory ends where the end record starts.
        if z64 or cdoff + cdsize == at or (cdoff == 0xFFFFFFFF and cdsize <= at):
            end = at
            break
        at -= 1
    assert end is not None, "no end record"
    structs = [("end", end, 22 + u16(b, end + 20), END_FIELDS)]
    count, cdsize, cdoff = u16(b, end + 10), u32(b, end + 12), u32(b, end + 16)
    if end >= 20 and b[end - 20:end - 16] == SIGS["locator64"]:
        loc = end - 20
        e64 = u64(b, loc + 8)
        structs.append(("locator64", loc, 20, LOCATOR_FIELDS))
        structs.append(("end64", e64, 12 + u64(b, e64 + 4), END64_FIELDS))
        count, cdsize, cdoff = u64(b, e64 + 32), u64(b, e64 + 40), u64(b, e64 + 48)
    elif cdoff == 0xFFFFFFFF:
        cdoff = end - cdsize
    entries = []
    at = cdoff
    for i in range(count):
        assert b[at:at + 4] == SIGS["central"], "directory record %d" % i
        nlen, xlen, clen = u16(b, at + 28), u16(b, at + 30), u16(b, at + 32)
        raw = b[at + 46:at + 46 + nlen]
        try:  # Info-ZIP writes UTF-8 unflagged, with the name again in an extra field
            name = raw.decode("utf-8")
        except UnicodeDecodeError:
            name = raw.decode("cp437")
        extra = b[at + 46 + nlen:at + 46 + nlen + xlen]
        csize, usize, lh = u32(b, at + 20), u32(b, at + 24), u32(b, at + 42)
        wanted = [(k, 8) for k, v in (("usize", usize), ("csize", csize), ("lh", lh)) if v == 0xFFFFFFFF]
        vals = zip64_values(extra, wanted)
        csize, usize, lh = vals.get("csize", csize), vals.get("usize", usize), vals.get("lh", lh)
        flags = u16(b, at + 8)
        e = {"name": name, "central": at, "central_len": 46 + nlen + xlen + clen, "lh": lh, "csize": csize,
             "flags": flags, "method": u16(b, at + 10), "crc": u32(b, at + 16)}
        assert b[lh:lh + 4] == SIGS["local"], name
        lnlen, lxlen = u16(b, lh + 26), u16(b, lh + 28)
        e["local_len"] = 30 + lnlen + lxlen
        e["data"] = lh + 30 + lnlen + lxlen
        e["data_end"] = e["data"] + csize
        e["end"] = e["data_end"]
        if flags & 8:
            d = e["data_end"]
            sig = b[d:d + 4] == SIGS["descriptor"]
            p = d + (4 if sig else 0)
            assert u32(b, p) == e["crc"], name
            wide = 8 if (u32(b, p + 4) != csize or 1 in [t for t in local_extra_tags(b, lh)]) else 4
            if wide == 4 and u32(b, p + 4) == csize and u32(b, p + 8) != usize:
                wide = 8
            e["desc"] = d
            e["desc_len"] = (4 if sig else 0) + 4 + 2 * wide
            e["desc_fields"] = ([("sig", 0, 4)] if sig else []) + [
                ("crc", p - d, 4), ("csize", p - d + 4, wide), ("usize", p - d + 4 + wide, wide)]
            e["end"] = d + e["desc_len"]
        entries.append(e)
        at += e["central_len"]
    return entries, structs


def local_extra_tags(b, lh):
    nlen, xlen = u16(b, lh + 26), u16(b, lh + 28)
    x, at, tags = b[lh + 30 + nlen:lh + 30 + nlen + xlen], 0, []
    while at + 4 <= len(x):
        tags.append(u16(x, at))
        at += 4 + u16(x, at + 2)
    return tags


# ------------------------------------------------------------- the variants
def whole_before(entries, first_bad, except_entry=None):
    return [e["name"] for e in entries
            if e["end"] <= first_bad and e is not except_entry and not e["name"].endswith("/")]


def changed(field):
    return bytes(c ^ 0xA5 for c in field)


def variants_of(writer, b):
    entries, structs = parse(b)
    names = [e["name"] for e in entries if not e["name"].endswith("/")]
    assert sorted(names) == sorted(NAMES), (writer, sorted(set(NAMES) ^ set(names)))
    for e in entries:
        assert zipfile_bytes_ok(b, e), (writer, e["name"])
    out = []  # (kind, structure, bytes, whole entries)
    everything = len(b)
    # Every field of the first and last entries, of the stored older backup
    # and of the file of signatures; of the others, the cut at the header.
    close = {0, len(entries) - 1} | {i for i, e in enumerate(entries)
                                     if e["name"] in ("documenten/oude_backup.zip", "handtekeningen.bin")}
    for i, e in enumerate(entries):
        where = "entry%02d" % i
        if i not in close:
            out.append(("cut", "local.sig", where, b[:e["lh"]], whole_before(entries, e["lh"])))
            continue
        for fname, off, width in LOCAL_FIELDS:
            at = e["lh"] + off
            out.append(("cut", "local.%s" % fname, where, b[:at], whole_before(entries, at)))
            out.append(("field", "local.%s" % fname, where, b[:at] + changed(b[at:at + width]) + b[at + width:],
                        whole_before(entries, at, e)))
        if e["csize"] > 1:
            mid = e["data"] + e["csize"] // 2
            out.append(("cut", "data", where, b[:mid], whole_before(entries, mid)))
            out.append(("field", "data", where, b[:mid] + changed(b[mid:mid + 1]) + b[mid + 1:],
                        whole_before(entries, mid, e)))
        for fname, off, width in e.get("desc_fields", []):
            at = e["desc"] + off
            out.append(("cut", "descriptor.%s" % fname, where, b[:at], whole_before(entries, at)))
            out.append(("field", "descriptor.%s" % fname, where,
                        b[:at] + changed(b[at:at + width]) + b[at + width:], whole_before(entries, at, e)))
        for fname, off, width in CENTRAL_FIELDS:
            at = e["central"] + off
            # Every local part lies in front of the directory: a cut there
            # leaves every entry whole; a changed record, all but its own.
            out.append(("cut", "central.%s" % fname, where, b[:at], whole_before(entries, everything)))
            out.append(("field", "central.%s" % fname, where, b[:at] + changed(b[at:at + width]) + b[at + width:],
                        whole_before(entries, everything, e)))
    for kind, at0, length, fields in structs:
        for fname, off, width in fields:
            at = at0 + off
            out.append(("cut", "%s.%s" % (kind, fname), "-", b[:at], whole_before(entries, everything)))
            out.append(("field", "%s.%s" % (kind, fname), "-", b[:at] + changed(b[at:at + width]) + b[at + width:],
                        whole_before(entries, everything)))
    return out


def zipfile_bytes_ok(b, e):
    data = b[e["data"]:e["data_end"]]
    if e["method"] == 8:
        data = zlib.decompressobj(-15).decompress(data)
    return zlib.crc32(data) == e["crc"] and TRUTH.get(e["name"], data) == data


rows, kept = [], 0
for writer, make in WRITERS:
    b = make()
    if not b:
        print("make_damaged_backups: %s is not here; left out" % writer)
        continue
    with open(os.path.join(out, writer + ".zip"), "wb") as f:
        f.write(b)
    vs = variants_of(writer, b)
    # The intact backup first.
    vs.insert(0, ("intact", "-", "-", b, [n for n in NAMES]))
    # A lone backup whose end record's disk field was damaged, with a file
    # beside it named as a split set's first piece that holds no piece
    # (random bytes): a name alone makes no set, and every entry is whole.
    beside = [("beside", v[1], v[2], v[3], v[4]) for v in vs if v[0] == "field" and v[1] in ("end.disk", "end.cddisk")]
    if mode == "sample":
        # A fixed draw: the intact backup, and of each kind of damage to
        # each structure kind a few, spread over the entries.
        by = {}
        for v in vs[1:]:
            by.setdefault((v[0], v[1].split(".")[0]), []).append(v)
        pick = [vs[0]]
        r = random.Random(writer)
        for key in sorted(by):
            pick += r.sample(by[key], min(2 if key[1] in ("local", "central") else 1, len(by[key])))
        vs = pick
    vs += beside
    for n, (kind, struct_name, where, data, whole) in enumerate(vs):
        case = "%s_%s_%s_%s" % (writer, kind, struct_name.replace(".", "-"), where)
        if any(r[0] == case for r in rows):
            case += "_%d" % n
        rel = os.path.join("v", case + ".zip")
        os.makedirs(os.path.join(out, "v"), exist_ok=True)
        with open(os.path.join(out, rel), "wb") as f:
            f.write(data)
        if kind == "beside":
            with open(os.path.join(out, "v", case + ".z01"), "wb") as f:
                f.write(bytes(rng.randrange(256) for _ in range(rng.randrange(100, 3000))))
        rows.append((case, rel, "|".join(whole) if whole else "-", writer, kind, struct_name))
with open(os.path.join(out, "cases.txt"), "w", encoding="utf-8") as f:
    for r in rows:
        f.write("\t".join(r) + "\n")
print("make_damaged_backups: %d variants" % len(rows))


# ------------------------------------------------ the outside readers' view
tools = [("unzip", ["unzip", "-qq", "-o", "@ZIP", "-d", "@DIR"]), ("7z", ["7z", "x", "-y", "-o@DIR", "@ZIP"]),
         ("bsdtar", ["bsdtar", "-xf", "@ZIP", "-C", "@DIR"])]


def judge_tree(root, whole):
    got = {}
    for dp, _, files in os.walk(root):
        for fn in files:
            p = os.path.join(dp, fn)
            rel = os.path.relpath(p, root).replace(os.sep, "/")
            # A damaged attribute field can make a reader write a link or a
            # device: not the folder's file, and never followed.
            if not stat.S_ISREG(os.lstat(p).st_mode):
                got[rel] = None
                continue
            with open(p, "rb") as f:
                got[rel] = f.read()
    return judge(got, whole)


def judge(got, whole):
    right = sum(1 for n, d in got.items() if TRUTH.get(n) == d)
    wholeright = sum(1 for n in whole if got.get(n) == TRUTH[n])
    wrong = sum(1 for n, d in got.items() if TRUTH.get(n) != d)
    return wholeright, right, wrong


def by_zipfile(path, whole):
    got = {}
    try:
        with zipfile.ZipFile(path) as z:
            for info in z.infolist():
                if info.filename.endswith("/"):
                    continue
                try:
                    got[info.filename] = z.read(info)
                except Exception:
                    pass
    except Exception:
        pass
    return judge(got, whole)


def by_tool(cmd, path, whole, case):
    d = os.path.join(out, "ref", case)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    try:
        subprocess.run([c.replace("@ZIP", path).replace("@DIR", d) for c in cmd], cwd=d, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=60)
    except subprocess.TimeoutExpired:
        pass
    try:
        return judge_tree(d, whole)
    finally:
        shutil.rmtree(d, ignore_errors=True)


def reference_row(row):
    case, rel, whole = row[:3]
    w = [] if whole == "-" else whole.split("|")
    path = os.path.join(out, rel)
    res = [("zipfile",) + by_zipfile(path, w)]
    for name, cmd in tools:
        if shutil.which(cmd[0]):
            res.append((name,) + by_tool(cmd, path, w, case))
    return case + "\t" + "\t".join("%s:%d:%d:%d" % r for r in res) + "\n"


if references:
    import multiprocessing

    with multiprocessing.Pool(3) as pool, open(os.path.join(out, "references.txt"), "w", encoding="utf-8") as f:
        for line in pool.imap(reference_row, rows, 16):
            f.write(line)
    shutil.rmtree(os.path.join(out, "ref"), ignore_errors=True)
