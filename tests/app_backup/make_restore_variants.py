# Damaged and foreign archives made at test time from the output of Info-ZIP
# zip and Python's zipfile, for the differential restore test: each is
# edited with a fixed seed (offsets and sizes changed, bytes in front, two
# archives one after the other, a stored zip inside, also behind a damaged
# header or a descriptor with a wrong CRC, false local signatures in extra
# fields, comments and data, false streamed headers by the thousand, data
# that hold their own CRC and length, end records that count too few or too
# many entries, cut short, written to a stream, local header signatures
# damaged, cut short in or right behind a stored zip), and extracted by
# unzip and by Python's zipfile beside it.
#
#   python3 make_restore_variants.py OUT [COUNT]
#
# OUT/variants.txt has one line per archive, tab-separated: the case, the
# archive (below OUT), the names the restore must bring back and the names
# it must never bring back (an inner archive's own, a false header's) ("|"
# between, "-" none). Beside the archive: <case>.truth (what was packed, by
# name), <case>.unzip (unzip's extraction), <case>.py (every entry Python's
# zipfile reads whole) and <case>.7z (7z's extraction, where 7z is
# installed). A name packed twice with other bytes is not in the truth.
# Also made: inner zips in zip64 form, with their directory out of header
# order or in a deflated entry, holders whose local headers give zip64
# sizes, backups cut in or at their directory, false descriptors and
# directory records in stored streamed data, counts too low with extra
# fields, and whole backups held by or put behind an older one that is
# cut short or lost its directory.
import concurrent.futures, io, os, random, shutil, struct, subprocess, sys, zipfile, zlib

out = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 240
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
os.chdir(out)
T = (2021, 5, 6, 7, 8, 10)
rows = []
reading = concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4)
readers = []


class Pipe(io.RawIOBase):
    # A stream that cannot seek: zipfile writes data descriptors.
    def __init__(self):
        self.buf = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.buf += b
        return len(b)


def own_crc(r, tag):
    # Data that hold, in their middle, the CRC and length of the bytes in
    # front of them: a streamed stored entry must not end there.
    head = ("begin van %s\n" % tag).encode() * r.randint(1, 40)
    return head + struct.pack("<III", zlib.crc32(head), len(head), len(head)) + b"en het vervolg\n" * r.randint(1, 30)


def false_streamed(n, method=0):
    # n local headers written to a stream (flag bit 3) with no descriptor
    # behind any of them.
    out = b""
    for i in range(n):
        name = b"vals_%d.txt" % i
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 8, method, 0, 0, 0, 0, 0, len(name), 0) + name + b"xyz"
    return out


def contents(r, tag, n):
    files = []
    for i in range(n):
        kind = r.random()
        if kind < 0.05:
            files.append(("%s_%d_eigen_crc.bin" % (tag, i), own_crc(r, tag)))
            continue
        if kind < 0.4:
            data = ("regel %d van %s\n" % (i, tag)).encode() * r.randint(0, 400)
        elif kind < 0.8:
            data = bytes(r.getrandbits(8) for _ in range(r.randint(1, 6000)))
        else:
            data = b""
        folder = r.choice(["", "map/", "map/sub/"])
        files.append((folder + "%s_%d.%s" % (tag, i, r.choice(["txt", "jpg", "bin"])), data))
    return files


def py_archive(files, r, streamed=False, extra=None, comment=b"", stored=(), zip64=False, deflated=()):
    # zip64: every local header gives its sizes in a zip64 field (0xFFFFFFFF
    # in the header), as zip -fz writes them.
    target = Pipe() if streamed else io.BytesIO()
    with zipfile.ZipFile(target, "w") as z:
        for name, data in files:
            info = zipfile.ZipInfo(name, T)
            info.compress_type = r.choice([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED])
            if name in stored:
                info.compress_type = zipfile.ZIP_STORED
            if name in deflated:
                # Deflated at level 0: in stored blocks, the bytes as they are.
                info.compress_type = zipfile.ZIP_DEFLATED
                info._compresslevel = 0
            if extra and name in extra:
                info.extra = extra[name]
            if streamed or zip64:
                with z.open(info, "w", force_zip64=zip64) as f:
                    f.write(data)
            else:
                z.writestr(info, data)
        z.comment = comment
    return bytes(target.buf if streamed else target.getvalue())


def write_src(files):
    # The files in a fresh folder "_src", for a packing tool to take.
    src = "_src"
    shutil.rmtree(src, ignore_errors=True)
    for name, data in files:
        p = os.path.join(src, name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        open(p, "wb").write(data)
    return src


def info_zip_archive(files, r, streamed=False):
    src = write_src(files)
    level = "-%d" % r.choice([0, 6, 9])
    names = [n for n, _ in files]
    if streamed:
        res = subprocess.run(["zip", "-q", "-X", level, "-"] + names, cwd=src, stdout=subprocess.PIPE, check=True)
        b = res.stdout
    else:
        subprocess.run(["zip", "-q", "-X", level, "../_out.zip"] + names, cwd=src, check=True)
        b = open("_out.zip", "rb").read()
        os.remove("_out.zip")
    shutil.rmtree(src)
    return b


def fake_local(name, data):
    # A complete local header with its data: a false entry.
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x5221, zlib.crc32(data), len(data), len(data),
                       len(name), 0) + name + data


def end_record(b):
    # The last end record whole in b, or -1.
    end = b.rfind(b"PK\x05\x06")
    return end if 0 <= end <= len(b) - 22 else -1


def records(b):
    end = end_record(b)
    if end < 0:
        return []
    cd = struct.unpack_from("<I", b, end + 16)[0]
    recs, at = [], cd
    while 0 <= at and b[at:at + 4] == b"PK\x01\x02":
        n, e, c = struct.unpack_from("<HHH", b, at + 28)
        recs.append(at)
        at += 46 + n + e + c
    return recs


def zip64_end(b):
    # The end record in zip64 form: a zip64 end record and its locator in
    # front of it, the end record's own fields all ones.
    b = bytes(b)
    end = end_record(b)
    n, size, off, clen = struct.unpack_from("<HIIH", b, end + 10)
    z64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, n, n, size, off)
    loc = struct.pack("<IIQI", 0x07064B50, 0, end, 1)
    eocd = struct.pack("<IHHHHIIH", 0x06054B50, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, clen)
    return b[:end] + z64 + loc + eocd + b[end + 22:]


def reorder_directory(b):
    # The directory's records in the reverse order of their local headers.
    b = bytes(b)
    recs = records(b)
    end = end_record(b)
    if len(recs) < 2:
        return b
    chunks = [b[at:(recs[k + 1] if k + 1 < len(recs) else end)] for k, at in enumerate(recs)]
    return b[:recs[0]] + b"".join(reversed(chunks)) + b[end:]


def cut_in_directory(b, r):
    # Cut short inside the directory, or right at its start: no end record.
    recs = records(bytes(b))
    if not recs:
        return bytes(b)
    return bytes(b[:r.randint(recs[0], end_record(b) - 1)])


def false_descriptor_data(r, tag):
    # Stored data that hold, after some bytes, a descriptor of those bytes
    # without its signature, and behind it a false local header or a false
    # directory record: read as the end of the entry, the rest would be lost
    # and the false header taken.
    head = ("kop van %s\n" % tag).encode() * r.randint(2, 30)
    behind = r.choice([fake_local(b"evil.txt", b"kwaad"), b"PK\x01\x02" + bytes(r.getrandbits(8) for _ in range(60))])
    return head + struct.pack("<III", zlib.crc32(head), len(head), len(head)) + behind + \
        ("en het vervolg van %s\n" % tag).encode() * r.randint(1, 20)


def random_bytes(r, n):
    return bytes(r.getrandbits(8) for _ in range(n))


def lose_directory(b):
    # Every directory record's signature damaged: no record can be read.
    for at in records(bytes(b)):
        b[at:at + 4] = b"XXXX"


def local_header_of(b, suffix):
    # The first local header whose name ends in suffix, or -1.
    at = b.find(b"PK\x03\x04")
    while at >= 0:
        n = struct.unpack_from("<H", b, at + 26)[0] if at + 30 <= len(b) else 0
        if bytes(b[at + 30:at + 30 + n]).endswith(suffix):
            return at
        at = b.find(b"PK\x03\x04", at + 1)
    return -1


def edit(b, r, kinds):
    b = bytearray(b)
    for kind in kinds:
        end = end_record(b)
        recs = records(bytes(b))
        if kind == "offset" and end >= 0:
            cd = struct.unpack_from("<I", b, end + 16)[0]
            struct.pack_into("<I", b, end + 16, max(0, r.choice([0, cd - r.randint(1, 40), cd + r.randint(1, 40),
                                                                 r.randint(0, len(b))])) & 0xFFFFFFFF)
        elif kind == "prefix":
            pre = bytes(r.getrandbits(8) for _ in range(r.randint(1, 3000)))
            if r.random() < 0.5:
                # A false local signature with what follows it cut short:
                # a whole entry in front of an archive whose directory is
                # lost cannot be told from one of its own.
                pre += fake_local(b"prefix_evil.txt", b"uit het voorvoegsel")[:r.randint(4, 40)]
            b[0:0] = pre
        elif kind == "sizes" and recs:
            at = r.choice(recs)
            field = r.choice([16, 20, 24, 42])
            struct.pack_into("<I", b, at + field, r.choice([0, r.getrandbits(32), struct.unpack_from("<I", b, at + field)[0] + r.randint(1, 9)]) & 0xFFFFFFFF)
        elif kind == "local_sizes":
            at = b.find(b"PK\x03\x04", r.randint(0, max(0, len(b) // 2)))
            if at >= 0:
                struct.pack_into("<I", b, at + r.choice([14, 18, 22]), r.getrandbits(32))
        elif kind == "truncate":
            del b[r.randint(len(b) // 3, len(b) - 1):]
        elif kind == "cut_middle":
            a = r.randint(0, len(b) - 2)
            del b[a:a + r.randint(1, 200)]
        elif kind == "garble":
            a = r.randint(0, len(b) - 1)
            for i in range(a, min(len(b), a + r.randint(1, 8))):
                b[i] = r.getrandbits(8)
        elif kind == "directory_signature" and recs:
            at = r.choice(recs)
            b[at:at + 4] = b"XXXX"
        elif kind == "local_signature" and recs:
            at = struct.unpack_from("<I", b, r.choice(recs) + 42)[0]
            if at + 4 <= len(b):
                b[at:at + 4] = b"PX\x03\x04"
        elif kind == "share_header" and len(recs) > 1:
            i, j = r.sample(range(len(recs)), 2)
            struct.pack_into("<I", b, recs[i] + 42, struct.unpack_from("<I", b, recs[j] + 42)[0])
        elif kind == "count" and end >= 0:
            n = struct.unpack_from("<H", b, end + 10)[0]
            v = max(0, n + r.choice([-1, 1, 5]))
            struct.pack_into("<HH", b, end + 8, v, v)
        elif kind == "count_short" and end >= 0:
            n = struct.unpack_from("<H", b, end + 10)[0]
            v = r.randint(0, max(0, n - 1))
            struct.pack_into("<HH", b, end + 8, v, v)
        elif kind == "count_long" and end >= 0:
            n = struct.unpack_from("<H", b, end + 10)[0]
            v = min(0xFFFF, n + r.randint(1, 3000))
            struct.pack_into("<HH", b, end + 8, v, v)
        elif kind == "inner_header":
            # The header of an entry that holds a zip damaged, the directory
            # lost: the scan walks through that zip.
            at = local_header_of(b, b".zip")
            if at >= 0:
                if r.random() < 0.5:
                    b[at + 8:at + 10] = b"\x4d\x4d"
                else:
                    b[at + r.randint(0, 3)] ^= 0x20
            lose_directory(b)
        elif kind == "descriptor_crc":
            # A descriptor behind streamed data gives a wrong CRC, the
            # directory lost.
            at = b.find(b"PK\x07\x08", r.randint(0, max(0, len(b) // 2)))
            if at < 0:
                at = b.find(b"PK\x07\x08")
            if at >= 0:
                struct.pack_into("<I", b, at + 4, r.getrandbits(32))
            lose_directory(b)
        elif kind == "lose_directory":
            lose_directory(b)
    return bytes(b)


def unzip_into(archive, ref):
    os.makedirs(ref, exist_ok=True)
    subprocess.run(["unzip", "-qq", "-o", archive, "-d", ref], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)
    # A name Windows cannot take is of no use as a reference.


def python_into(archive, ref):
    os.makedirs(ref, exist_ok=True)
    try:
        z = zipfile.ZipFile(archive)
    except Exception:
        return
    for info in z.infolist():
        # A damaged record may give an empty name.
        if not info.filename or info.is_dir() or ".." in info.filename or info.filename.startswith("/"):
            continue
        try:
            data = z.read(info)
        except Exception:
            continue
        p = os.path.join(ref, info.filename)
        if os.path.isdir(p):
            continue
        os.makedirs(os.path.dirname(p), exist_ok=True)
        open(p, "wb").write(data)


def sevenzip_into(archive, ref):
    # 7z where it is installed; without it the reference stays empty.
    os.makedirs(ref, exist_ok=True)
    if not shutil.which("7z"):
        return
    subprocess.run(["7z", "x", "-y", "-bd", "-o" + ref, archive], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    # Names Windows cannot take and files 7z wrote part of are of no use.
    for root, dirs, names in os.walk(ref):
        for n in names:
            if n.endswith(".tmp"):
                os.remove(os.path.join(root, n))


def write_tree(ref, files):
    os.makedirs(ref, exist_ok=True)
    seen = {}
    for name, data in files:
        seen.setdefault(name, set()).add(data)
    for name, datas in seen.items():
        if len(datas) != 1:
            continue
        p = os.path.join(ref, name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        open(p, "wb").write(next(iter(datas)))


def variant(case, b, truth, must=(), never=()):
    # never: names only an inner archive or a false header holds, which
    # the restore must not bring back whatever another reader does.
    os.makedirs(case, exist_ok=True)
    archive = os.path.join(case, "backup.zip")
    open(archive, "wb").write(b)
    write_tree(case + ".truth", truth)
    # The three readers' extractions are independent of each other and of
    # the variants made after this one: they run beside the generation,
    # which would otherwise wait on some 700 reader processes in turn.
    for reader, suffix in ((unzip_into, ".unzip"), (python_into, ".py"), (sevenzip_into, ".7z")):
        readers.append(reading.submit(reader, archive, case + suffix))
    rows.append("\t".join([case, "backup.zip", "|".join(must) or "-", "|".join(never) or "-"]))


# ---- The cases of the issue, each restored whole where it can be.
r = random.Random(104)
plain = [("brief.txt", b"inhoud van brief\n" * 30), ("map/akte.txt", b"inhoud van akte\n" * 40),
         ("laatste.txt", b"inhoud van laatste\n" * 20)]

# Written to a stream, behind 40,000 bytes, its directory offset 0: unzip
# writes nothing; no file may be restored empty.
b = bytearray(py_archive(plain, r, streamed=True))
struct.pack_into("<I", b, end_record(b) + 16, 0)
b[0:0] = b"MZ" + bytes(i % 251 for i in range(39998))
variant("issue_streamed_behind_prefix_offset_0", bytes(b), plain, must=[n for n, _ in plain])

# A whole backup written behind an older one cut short inside an entry:
# the backup behind is restored, and the bytes in front are named an
# older backup, none of its files restored.
old = py_archive([("oud_a.txt", b"oude a\n" * 40), ("oud_b.bin", bytes(r.randrange(256) for _ in range(3000)))], r,
                 stored=["oud_b.bin"])
cut = old.index(b"oud_b.bin") + 9 + 1000
variant("issue_whole_behind_older_cut", old[:cut] + py_archive(plain, r), plain, must=[n for n, _ in plain],
        never=["oud_a.txt", "oud_b.bin"])

# A stored zip inside, its directory offset wrong: the inner entries are
# data, never files.
inner = py_archive([("b.txt", b"de verkeerde b\n"), ("c.txt", b"c staat in geen map\n")], r)
outer = [("a.txt", b"a\n" * 50), ("binnen.zip", inner), ("b.txt", b"de echte b\n" * 10)]
with zipfile.ZipFile(io.BytesIO(), "w") as _:
    pass
bio = io.BytesIO()
with zipfile.ZipFile(bio, "w") as z:
    for n, d in outer:
        z.writestr(zipfile.ZipInfo(n, T), d)
b = bytearray(bio.getvalue())
struct.pack_into("<I", b, end_record(b) + 16, 0)
variant("issue_stored_zip_inside_offset_0", bytes(b), outer, must=[n for n, _ in outer])
b = bytearray(bio.getvalue())
b[records(bytes(b))[0]:records(bytes(b))[0] + 4] = b"XXXX"
variant("issue_stored_zip_inside_directory_damaged", bytes(b), outer, must=["a.txt", "binnen.zip", "b.txt"])

# False local signatures in extra fields (local and central), with the
# directory offset wrong: three entries, no evil.txt.
evil = fake_local(b"evil.txt", b"")
extra = {"a.txt": struct.pack("<HH", 0xCAFE, len(evil) * 3) + evil * 3,
         "b.txt": struct.pack("<HH", 0xCAFE, len(evil)) + evil}
three = [("a.txt", b"a" * 100), ("b.txt", b"b" * 200), ("c.txt", b"c" * 300)]
b = bytearray(py_archive(three, r, extra=extra, comment=evil))
struct.pack_into("<I", b, end_record(b) + 16, 0)
variant("issue_false_signatures_in_extra_fields", bytes(b), three, must=[n for n, _ in three])

# Two archives one after the other: the last one's entries restore.
first = [("first-a.txt", b"eerste a\n" * 10), ("first-b.txt", b"eerste b\n" * 12)]
second = [("second-a.txt", b"tweede a\n" * 9), ("second-b.txt", b"tweede b\n" * 11), ("second-c.txt", b"c\n")]
variant("issue_two_archives_one_after_the_other", py_archive(first, r) + info_zip_archive(second, r),
        first + second, must=[n for n, _ in second])

# A stored zip inside whose entry's header is damaged, or whose streamed
# descriptor gives a wrong CRC, with the directory lost: the inner files are
# never restored as the backup's, whose names they carry.
inner = py_archive([("a.txt", b"de verkeerde a\n"), ("binnen_alleen.txt", b"alleen binnen\n")], r)
outer = [("a.txt", b"de echte a\n" * 20), ("binnen.zip", inner), ("c.txt", b"de echte c\n" * 30)]
b = bytearray(py_archive(outer, r, stored=("binnen.zip",)))
b[local_header_of(b, b"binnen.zip") + 8:local_header_of(b, b"binnen.zip") + 10] = b"\x4d\x4d"
lose_directory(b)
variant("issue_inner_zip_header_damaged_directory_lost", bytes(b), outer, must=["a.txt", "c.txt"])
b = bytearray(py_archive(outer, r, streamed=True, stored=("binnen.zip",)))
at = b.find(b"PK\x07\x08", local_header_of(b, b"binnen.zip") + len(inner))
struct.pack_into("<I", b, at + 4, 0x12345678)
lose_directory(b)
variant("issue_inner_zip_streamed_descriptor_crc_wrong", bytes(b), outer, must=["a.txt", "c.txt"])

# An end record that counts too few entries: every record is read, also in
# a concatenation; one that counts too many reads the records there are.
six = [("zes_%d.txt" % i, ("bestand %d\n" % i).encode() * (i + 3)) for i in range(6)]
for n, case in [(2, "issue_count_short"), (0, "issue_count_zero"), (40, "issue_count_long")]:
    b = bytearray(py_archive(six, r))
    struct.pack_into("<HH", b, end_record(b) + 8, n, n)
    variant(case, bytes(b), six, must=[n for n, _ in six])
b = bytearray(py_archive(first, r) + py_archive(six, r))
struct.pack_into("<HH", b, end_record(b) + 8, 2, 2)
variant("issue_count_short_in_concatenation", bytes(b), first + six, must=[n for n, _ in six])

# Data that hold their own CRC and length, written to a stream, the
# directory lost: the entry is restored whole or not at all.
held = [("voor.txt", b"voor\n" * 10), ("eigen.bin", own_crc(r, "eigen")), ("na.txt", b"na\n" * 10)]
b = bytearray(py_archive(held, r, streamed=True, stored=("voor.txt", "eigen.bin", "na.txt")))
lose_directory(b)
variant("issue_data_hold_their_own_crc", bytes(b), held, must=["voor.txt", "eigen.bin", "na.txt"])

# False streamed headers by the thousand in an entry whose header is
# damaged, the directory lost.
crowd = [("eerst.txt", b"eerst\n" * 10), ("vals.bin", false_streamed(3000)), ("laatst.txt", b"laatst\n" * 10)]
b = bytearray(py_archive(crowd, r, stored=("vals.bin",)))
b[local_header_of(b, b"vals.bin") + 8:local_header_of(b, b"vals.bin") + 10] = b"\x4d\x4d"
lose_directory(b)
variant("issue_false_streamed_headers_by_the_thousand", bytes(b), crowd, must=["eerst.txt", "laatst.txt"])

# A whole false entry in the data of an entry whose local header's
# signature is damaged: with every directory record's signature damaged,
# with only the first one's, and cut short in the directory. The bytes a
# record or a header claims are that entry's: no evil.txt.
holder = [("a.txt", b"de echte a\n" * 20), ("data.bin", b"voor" + fake_local(b"evil.txt", b"kwaad") + b"na"),
          ("c.txt", b"de echte c\n" * 30)]
for case in ["issue_false_entry_records_damaged", "issue_false_entry_first_record_damaged",
             "issue_false_entry_cut_in_directory"]:
    b = bytearray(py_archive(holder, r, stored=("a.txt", "data.bin", "c.txt")))
    b[local_header_of(b, b"data.bin") + 1] = ord("X")
    if case == "issue_false_entry_records_damaged":
        lose_directory(b)
    elif case == "issue_false_entry_first_record_damaged":
        b[records(bytes(b))[0]] = ord("X")
    else:
        # Without an end record the backup page does not open it at all.
        del b[end_record(b) - 10:]
    variant(case, bytes(b), holder, must=["a.txt", "c.txt"] if end_record(b) >= 0 else [])

# A stored zip inside whose header's signature and own end record are
# damaged, the directory lost; cut short inside a stored zip; and cut short
# right behind one, which other readers read as that zip.
inner = py_archive([("a.txt", b"de verkeerde a\n"), ("binnen_alleen.txt", b"alleen binnen\n")], r)
outer = [("a.txt", b"de echte a\n" * 300), ("binnen.zip", inner), ("c.txt", b"de echte c\n" * 30)]
for streamed in (False, True):
    tag = "_streamed" if streamed else ""
    full = py_archive(outer, r, streamed=streamed, stored=("a.txt", "binnen.zip", "c.txt"))
    at = local_header_of(full, b"binnen.zip")
    start = full.index(inner, at)
    b = bytearray(full)
    b[start + end_record(inner)] = ord("X")
    b[at] = ord("p")
    lose_directory(b)
    variant("issue_inner_zip_header_and_end_damaged" + tag, bytes(b), outer, must=["a.txt", "c.txt"])
    variant("issue_cut_inside_stored_zip" + tag, full[:start + end_record(inner) - 5], outer)
    if not streamed:
        variant("issue_cut_right_behind_stored_zip", full[:start + len(inner)], outer, must=["a.txt", "binnen.zip"])

# Cut short inside the first header, whose name length is damaged so that
# its name runs past the file's end; a whole false entry stands in the
# bytes it claims (in the first entry's extra field): no evil.txt. Where
# the file goes on past that name, the entries behind it are found.
r2 = random.Random(105)
first = [("eerste.txt", b"de eerste\n" * 10), ("b.txt", b"de echte b\n" * 200), ("c.txt", b"de echte c\n" * 10)]
fake = fake_local(b"evil.txt", b"kwaad")
b = bytearray(py_archive(first, r2, streamed=True, extra={"eerste.txt": struct.pack("<HH", 0xCAFE, len(fake)) + fake}))
b[27] = 0x06
variant("issue_cut_inside_first_header", bytes(b[:30 + 10 + 4 + len(fake)]), first)
b = bytearray(py_archive(first, r2, streamed=True, stored=("eerste.txt", "b.txt", "c.txt")))
b[27] = 0x06
lose_directory(b)
variant("issue_first_name_length_damaged", bytes(b), first, must=["b.txt", "c.txt"])

# ---- Inner archives in other forms, counts and false bytes in data.
r = random.Random(120)
inner_names = ["akte_1901.txt", "notitie.txt"]
inner = py_archive([(n, ("binnen: %s\n" % n).encode() * 5) for n in inner_names], r, stored=inner_names)
own = [("brief.txt", b"de eigen brief\n" * 30), ("binnen.zip", inner), ("map/foto.jpg", random_bytes(r, 3000)),
       ("laatste.txt", b"de eigen laatste\n" * 20)]
owned = ["brief.txt", "map/foto.jpg", "laatste.txt"]

# Four intact entries whose local headers carry zip64 sizes, one a stored
# zip, cut inside the directory or right at its start.
full = py_archive(own, r, stored=("binnen.zip",), zip64=True)
variant("issue120_zip64_holder_cut_in_directory", cut_in_directory(full, r), own, must=owned + ["binnen.zip"],
        never=inner_names)
variant("issue120_zip64_holder_cut_at_directory", full[:records(full)[0]], own, must=owned + ["binnen.zip"],
        never=inner_names)
# The stored zip's local header damaged (its method, or a byte of its
# signature), cut at the directory.
for k, damage in enumerate([lambda b, at: b.__setitem__(slice(at + 8, at + 10), b"\x4d\x4d"),
                            lambda b, at: b.__setitem__(at + 1, ord("X"))]):
    for zip64 in (False, True):
        full = bytearray(py_archive(own, r, stored=("binnen.zip",), zip64=zip64))
        damage(full, local_header_of(full, b"binnen.zip"))
        variant("issue120_holder_header_damaged_%d%s" % (k, "_zip64" if zip64 else ""),
                bytes(full[:records(bytes(full))[0]]), own, must=owned, never=inner_names)
# The inner zip in zip64 form, with its directory reversed, or both, with
# the backup's directory lost or the backup cut at its directory; and held
# in a deflated entry (its bytes in stored blocks).
for form in ["zip64", "reordered", "zip64_reordered", "deflated"]:
    held = inner
    if "reordered" in form:
        held = reorder_directory(held)
    if "zip64" in form:
        held = zip64_end(held)
    if form == "deflated":
        held = py_archive([(n, random_bytes(r, 4000)) for n in inner_names], r, stored=inner_names)
    files = [(n, held if n == "binnen.zip" else d) for n, d in own]
    full = py_archive(files, r, stored=() if form == "deflated" else ("binnen.zip",),
                      deflated=("binnen.zip",) if form == "deflated" else ())
    b = bytearray(full)
    lose_directory(b)
    variant("issue120_inner_%s_directory_lost" % form, bytes(b), files, must=owned + ["binnen.zip"],
            never=inner_names)
    variant("issue120_inner_%s_cut_at_directory" % form, full[:records(full)[0]], files,
            must=owned + ["binnen.zip"], never=inner_names)
    streamed = py_archive(files, r, streamed=True, stored=() if form == "deflated" else ("binnen.zip",),
                          deflated=("binnen.zip",) if form == "deflated" else ())
    b = bytearray(streamed)
    if form != "deflated":
        # Its descriptor's CRC wrong: it claims no more than its data.
        at = b.find(b"PK\x07\x08", local_header_of(b, b"binnen.zip") + len(held))
        struct.pack_into("<I", b, at + 4, 0x12345678)
    lose_directory(b)
    variant("issue120_inner_%s_streamed_directory_lost" % form, bytes(b), files,
            must=owned + (["binnen.zip"] if form == "deflated" else []), never=inner_names)

# An end record counting 1 of 5, the second record's signature damaged; a
# count of 0 with the directory's size and offset one byte off; counts too
# low in archives whose records carry extra fields.
five = [("c%d.txt" % i, ("bestand c%d\n" % i).encode() * (i + 4)) for i in range(5)]
b = bytearray(py_archive(five, r))
struct.pack_into("<HH", b, end_record(b) + 8, 1, 1)
b[records(bytes(b))[1]] = ord("X")
variant("issue120_count_1_of_5_second_record_damaged", bytes(b), five, must=[n for n, _ in five])
three = five[:3]
b = bytearray(py_archive(three, r))
e = end_record(b)
size, off = struct.unpack_from("<II", b, e + 12)
struct.pack_into("<HHII", b, e + 8, 0, 0, size + 1, off + 1)
variant("issue120_count_0_size_and_offset_off", bytes(b), three, must=[n for n, _ in three])
for maker in ["zip", "py"]:
    ext = {n: struct.pack("<HH", 0xCAFE, 8) + b"extraveld" [:8] for n, _ in five} if maker == "py" else None
    b = bytearray(info_zip_archive(five, r) if maker == "zip" else py_archive(five, r, extra=ext))
    struct.pack_into("<HH", b, end_record(b) + 8, 2, 2)
    variant("issue120_count_short_extra_fields_" + maker, bytes(b), five, must=[n for n, _ in five])
    # Too high: the reading past the last record meets the end record.
    struct.pack_into("<HH", b, end_record(b) + 8, 7, 7)
    variant("issue120_count_long_extra_fields_" + maker, bytes(b), five, must=[n for n, _ in five])

# False descriptors and directory signatures in stored streamed data: the
# entry, intact, is restored whole; with its real descriptor's CRC wrong
# it is not restored at all, never cut short. A false directory record in
# the data of an entry whose header is damaged hides nothing behind it.
for k in range(4):
    rk = random.Random(1200 + k)
    files = [("voor.txt", b"voor\n" * 10), ("vals_%d.bin" % k, false_descriptor_data(rk, "v%d" % k)),
             ("na.txt", b"na\n" * 10)]
    b = bytearray(py_archive(files, rk, streamed=True, stored=[n for n, _ in files]))
    lose_directory(b)
    variant("issue120_false_descriptor_%d" % k, bytes(b), files, must=[n for n, _ in files], never=["evil.txt"])
    b = bytearray(py_archive(files, rk, streamed=True, stored=[n for n, _ in files]))
    at = local_header_of(b, b"vals_%d.bin" % k)
    real = b.find(b"PK\x07\x08", at + 30 + len(files[1][1]))
    struct.pack_into("<I", b, real + 4, 0x12345678)
    lose_directory(b)
    variant("issue120_false_descriptor_crc_wrong_%d" % k, bytes(b), [files[0], files[2]],
            must=["voor.txt", "na.txt"], never=["evil.txt"])
central = [("voor.txt", b"voor\n" * 10), ("centraal.bin", b"gegevens" + b"PK\x01\x02" + bytes(60) + b"meer"),
           ("na.txt", b"na\n" * 10), ("laatst.txt", b"laatst\n" * 10)]
b = bytearray(py_archive(central, r, stored=[n for n, _ in central]))
b[local_header_of(b, b"centraal.bin") + 8:local_header_of(b, b"centraal.bin") + 10] = b"\x4d\x4d"
lose_directory(b)
variant("issue120_false_directory_record_in_data", bytes(b), central, must=["voor.txt", "na.txt", "laatst.txt"])

# A stored zip whose comment holds a false end record (a copy of its own,
# or one of nothing), its holder's header damaged and the backup's end
# record gone: the false record is the file's last, and the inner files
# are still never the backup's.
r = random.Random(1271)
for k, false_end in enumerate(["own", "nothing"]):
    for damage in ["signature", "method"]:
        plain_inner = py_archive([(n, ("binnen: %s\n" % n).encode() * 5) for n in inner_names], r, stored=inner_names)
        e = end_record(plain_inner)
        fake = bytes(plain_inner[e:e + 22]) if false_end == "own" else struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0,
                                                                                       0, 0, 0, 0)
        commented = bytearray(plain_inner[:e + 22])
        struct.pack_into("<H", commented, e + 20, len(fake))
        commented += fake
        files = [(n, bytes(commented) if n == "binnen.zip" else d) for n, d in own]
        full = bytearray(py_archive(files, r, stored=("binnen.zip",)))
        at = local_header_of(full, b"binnen.zip")
        if damage == "signature":
            full[at + 1] = ord("X")
        else:
            full[at + 8:at + 10] = b"\x4d\x4d"
        variant("issue127_inner_false_end_%s_%s" % (false_end, damage), bytes(full[:end_record(full)]), files,
                must=owned, never=inner_names)

# The same in more forms: the false end record a copy of the inner zip's
# own, one of nothing, or one that gives a directory of its own (the inner
# zip's records again); the holder first, in the middle or last; stored,
# or written to a stream; the holder's header damaged in its signature, its
# method or its name's length, or not at all; the backup cut at its end
# record, in its middle, in its directory or at its start. Where the inner
# zip is the file's last structure, its false end record is the file's
# last, and still nothing of it is the backup's. A short pass takes a
# sample, a long one every form.
r = random.Random(1273)
forms = [(f, p, s, d, c) for f in ["own", "nothing", "records"] for p in ["first", "middle", "last"]
         for s in ["stored", "streamed"] for d in ["signature", "method", "name_length", "none"]
         for c in ["end", "end_middle", "in_directory", "at_directory"]]
for form in (forms if count > 240 else r.sample(forms, 24)):
    false_end, place, how, damage, cut = form
    plain_inner = py_archive([(n, ("binnen: %s\n" % n).encode() * 5) for n in inner_names], r, stored=inner_names)
    e = end_record(plain_inner)
    if false_end == "own":
        fake = bytes(plain_inner[e:e + 22])
    elif false_end == "nothing":
        fake = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 0)
    else:
        recs_inner = records(plain_inner)
        fake = bytes(plain_inner[recs_inner[0]:e]) + bytes(plain_inner[e:e + 22])
    commented = bytearray(plain_inner[:e + 22])
    struct.pack_into("<H", commented, e + 20, len(fake))
    commented += fake
    others = [(n, d) for n, d in own if n != "binnen.zip"]
    at_index = {"first": 0, "middle": 1, "last": len(others)}[place]
    files = others[:at_index] + [("binnen.zip", bytes(commented))] + others[at_index:]
    full = bytearray(py_archive(files, r, streamed=how == "streamed", stored=("binnen.zip",)))
    at = local_header_of(full, b"binnen.zip")
    if damage == "signature":
        full[at + r.randint(0, 3)] ^= 0x20
    elif damage == "method":
        full[at + 8:at + 10] = b"\x4d\x4d"
    elif damage == "name_length":
        full[at + 26] ^= 0x04
    end = end_record(full)
    recs = records(bytes(full))
    upto = {"end": end, "end_middle": end + 11, "in_directory": (recs[len(recs) // 2] + 20) if recs else end,
            "at_directory": recs[0] if recs else end}[cut]
    variant("issue127_inner_false_end_%s_%s_%s_%s_cut_%s" % form, bytes(full[:upto]), files,
            must=owned, never=inner_names)

# ---- Honest backups of a material folder, cut in their directory or end
# record. A genealogist's folder of 19 files: documents that are zips
# themselves, stored and deflated zips, a JPEG and a PDF holding a zip,
# names outside ASCII. Backed up by zip (deflated and stored), Python's
# zipfile (deflated, stored, written to a stream), 7z and bsdtar where
# installed, then cut at the directory's start, inside its records, and in
# or right at the end record: every entry stands whole in front of the
# cut, so every file restores, and nothing an inner zip holds.
def material_folder(r):
    def small_zip(names, stored):
        return py_archive([(n, ("%s van binnen\n" % n).encode() * 12) for n in names], r,
                          stored=names if stored else ())
    docx = py_archive([("[Content_Types].xml", b"<Types/>" * 20), ("word/document.xml", b"<w:document/>" * 50)], r)
    odt = py_archive([("mimetype", b"application/vnd.oasis.opendocument.text"), ("content.xml", b"<office/>" * 60)],
                     r, stored=("mimetype",))
    folder = [
        ("Materiaal/brief_aan_oom.docx", docx),
        ("Materiaal/stamboom_notities.odt", odt),
        ("Materiaal/aktes_opgeslagen.zip", small_zip(["binnen_akte_1901.txt", "binnen_akte_1902.txt"], True)),
        ("Materiaal/aktes_ingepakt.zip", small_zip(["binnen_doop.txt", "binnen_huwelijk.txt"], False)),
        ("Materiaal/portret.jpg", b"\xff\xd8\xff\xe0" + random_bytes(r, 6000) + b"\xff\xd9"),
        ("Materiaal/scan_met_bijlage.jpg", b"\xff\xd8\xff\xe0" + random_bytes(r, 2000) + b"\xff\xd9" +
         small_zip(["binnen_bijlage.txt"], True)),
        ("Materiaal/akte.pdf", b"%PDF-1.4\n" + b"1 0 obj << >> endobj\n" * 40 + small_zip(["binnen_pdf.txt"], True) +
         b"%%EOF\n"),
        ("Materiaal/\u0141\u00f3d\u017a.txt", "\u0141\u00f3d\u017a, 1890\n".encode() * 30),
        ("Materiaal/caf\u00e9_de_kroon.txt", "café\n".encode() * 40),
    ]
    for i in range(10):
        folder.append(("Materiaal/map_%d/notitie_%d.txt" % (i % 3, i), ("notitie %d\n" % i).encode() * (5 + 17 * i)))
    return folder


def backup_by(maker, files, r):
    if maker in ("zip", "zip_stored"):
        src = write_src(files)
        level = "-0" if maker == "zip_stored" else "-6"
        subprocess.run(["zip", "-q", "-X", "-r", level, "../_out.zip", "Materiaal"], cwd=src, check=True)
        b = open("_out.zip", "rb").read()
        os.remove("_out.zip")
        shutil.rmtree(src)
        return b
    if maker in ("7z", "7z_stored", "bsdtar", "bsdtar_stored"):
        tool = maker.split("_")[0]
        if not shutil.which(tool):
            return None
        src = write_src(files)
        if tool == "7z":
            cmd = ["7z", "a", "-tzip", "-bd", "-mx0" if maker.endswith("stored") else "-mx5", "../_out.zip",
                   "Materiaal"]
        else:
            cmd = ["bsdtar", "-a", "-cf", "../_out.zip"] + (
                ["--options", "zip:compression=store"] if maker.endswith("stored") else []) + ["Materiaal"]
        subprocess.run(cmd, cwd=src, check=True, stdout=subprocess.DEVNULL)
        b = open("_out.zip", "rb").read()
        os.remove("_out.zip")
        shutil.rmtree(src)
        return b
    if maker == "py":
        return py_archive(files, r, deflated=[n for n, _ in files])
    if maker == "py_stored":
        return py_archive(files, r, stored=[n for n, _ in files])
    return py_archive(files, r, streamed=True)


r = random.Random(127)
material = material_folder(r)
material_names = [n for n, _ in material]
inner_only = ["binnen_akte_1901.txt", "binnen_akte_1902.txt", "binnen_doop.txt", "binnen_huwelijk.txt",
              "binnen_bijlage.txt", "binnen_pdf.txt", "word/document.xml", "[Content_Types].xml", "mimetype",
              "content.xml"]
every_place = count > 240
for maker in ["zip", "zip_stored", "py", "py_stored", "py_streamed", "7z", "7z_stored", "bsdtar", "bsdtar_stored"]:
    full = backup_by(maker, material, r)
    if full is None:
        continue
    recs = records(full)
    end = end_record(full)
    if not recs or end < 0:
        continue
    # The places: the directory's start, 30 bytes into it, a record's start
    # and its middle, the end record's start (only it lost) and its middle;
    # with a long pass, every record's start and middle and every byte of
    # the end record.
    places = {recs[0], recs[0] + 30, recs[len(recs) // 2], recs[len(recs) // 2] + 20, end, end + 11}
    if every_place:
        places |= set(recs) | {a + 23 for a in recs} | set(range(end, end + 22))
    for at in sorted(places):
        variant("honest_%s_cut_%d" % (maker, at), full[:at], material, must=material_names, never=inner_only)

# ---- The account of the bytes no listed file holds, as the ground truth
# knows them: bytes behind the end record, a later backup's entries
# appended behind it, a stretch between two whole entries or behind a
# streamed entry's descriptor; and none in honest backups cut in or at
# their directory or end record, nor in one that holds a zip. account.txt:
# the case, and its loose stretches "place+length" ("|" between, "-"
# none).
accounts = []


def account(case, b, truth, loose):
    variant(case, b, truth, must=[n for n, _ in truth])
    accounts.append("\t".join([case, "|".join("%d+%d" % s for s in loose) or "-"]))


def with_gap(b, at, gap):
    # gap put in at `at`: the local header offsets behind it and the
    # directory's own offset moved on by its length.
    b = bytearray(b)
    for rec in records(bytes(b)):
        off = struct.unpack_from("<I", b, rec + 42)[0]
        if off >= at:
            struct.pack_into("<I", b, rec + 42, off + len(gap))
    e = end_record(b)
    struct.pack_into("<I", b, e + 16, struct.unpack_from("<I", b, e + 16)[0] + len(gap))
    b[at:at] = gap
    return bytes(b)


r = random.Random(1274)
kept = [("a.txt", b"regel van a\n" * 40), ("map/b.bin", random_bytes(r, 1700)), ("c.txt", b"regel van c\n" * 30)]
gap = b"losse bytes " * 37
for maker in ["py", "zip", "py_streamed", "py_streamed_stored"]:
    if maker == "zip":
        full = info_zip_archive(kept, r)
    else:
        full = py_archive(kept, r, streamed=maker.startswith("py_streamed"),
                          stored=[n for n, _ in kept] if maker.endswith("stored") else ())
    account("account_%s_behind_end" % maker, full + gap, kept, [(len(full), len(gap))])
    later = py_archive([("later.txt", b"van een latere backup\n" * 90), ("later2.bin", random_bytes(r, 900))], r)
    part = later[:records(later)[0]]
    account("account_%s_later_backup_behind" % maker, full + part, kept, [(len(full), len(part))])
    at = local_header_of(bytearray(full), b"map/b.bin")
    account("account_%s_between_entries" % maker, with_gap(full, at, gap), kept, [(at, len(gap))])
    recs = records(full)
    end = end_record(full)
    for place, upto in [("at_directory", recs[0]), ("30_into_directory", recs[0] + 30),
                        ("in_record", recs[1] + 23), ("at_end_record", end), ("in_end_record", end + 11)]:
        account("account_%s_cut_%s" % (maker, place), full[:upto], kept, [])
holding = kept + [("binnen.zip", py_archive([("binnen.txt", b"binnen\n" * 20)], r, stored=("binnen.txt",)))]
account("account_holds_a_zip", py_archive(holding, r, stored=("binnen.zip",)), holding, [])
with open("account.txt", "w", encoding="utf-8") as table:
    for row in accounts:
        table.write(row + "\n")

# ---- Generated variants.
kinds = ["offset", "prefix", "sizes", "local_sizes", "truncate", "cut_middle", "garble", "directory_signature",
         "local_signature", "share_header", "count", "count_short", "count_long", "inner_header", "descriptor_crc",
         "lose_directory"]
# Seeds that gave such false entries and inner zips on the way to the
# rules above stay in every run.
# So do those cut inside a first header whose name length is damaged
# (2511), and those whose shift puts an empty entry's header before the
# file's start (2152, 2627, 2873, 3441).
seeds = list(range(count)) + [i for i in (27, 813, 995, 1142, 1219, 1676, 1690, 2152, 2464, 2511, 2627, 2873, 3441,
                                          3866) if i >= count]
for i in seeds:
    r = random.Random(1000 + i)
    files = contents(r, "v%d" % i, r.randint(1, 5))
    streamed = r.random() < 0.35
    maker = r.choice(["py", "zip"])
    truth = list(files)
    stored = ()
    if r.random() < 0.25:
        # A stored zip inside, whose entries carry names of the outer ones.
        inner = py_archive([(n, b"binnen: " + d[:50]) for n, d in files[:2]] + [("alleen_binnen.txt", b"x")], r,
                           streamed=r.random() < 0.3)
        files.append(("binnen_%d.zip" % i, inner))
        truth.append(files[-1])
        stored = (files[-1][0],)
    if r.random() < 0.05:
        files.append(("vals_%d.bin" % i, false_streamed(r.randint(100, 2000), r.choice([0, 8]))))
        truth.append(files[-1])
    extra = None
    if maker == "py" and r.random() < 0.2:
        fake = fake_local(b"evil.txt", b"kwaad")
        extra = {files[0][0]: struct.pack("<HH", 0xCAFE, len(fake)) + fake}
    if r.random() < 0.1:
        files.append(("data_%d.bin" % i, b"voor" + fake_local(b"evil.txt", b"kwaad") + b"na"))
        truth.append(files[-1])
    comment = fake_local(b"evil.txt", b"kwaad") if r.random() < 0.1 else b""
    if maker == "py":
        b = py_archive(files, r, streamed=streamed, extra=extra, comment=comment, stored=stored)
    else:
        b = info_zip_archive(files, r, streamed=streamed)
    if r.random() < 0.15:
        other = contents(r, "w%d" % i, r.randint(1, 3))
        b = (py_archive(other, r) if r.random() < 0.5 else info_zip_archive(other, r)) + b
        truth += other
    b = edit(b, r, r.sample(kinds, r.choice([1, 1, 2])))
    variant("v%03d" % i, b, truth)

# ---- Damaged headers and stored zips: one variant in ten more, each with
# a stored zip inside whose entries carry the outer names, and one or two
# of these kinds of damage, alone or with the directory lost.
for i in range(max(count // 10, 8)):
    r = random.Random(90000 + i)
    files = contents(r, "k%d" % i, r.randint(1, 4))
    inner = py_archive([(n, b"binnen: " + d[:50]) for n, d in files[:2]] + [("alleen_binnen.txt", b"x")], r,
                       streamed=r.random() < 0.3)
    held = [("data_%d.bin" % i, b"voor" + fake_local(b"evil.txt", b"kwaad") + b"na")] if r.random() < 0.5 else []
    files = files + [("binnen_%d.zip" % i, inner)] + held + contents(r, "n%d" % i, r.randint(0, 2))
    streamed = r.random() < 0.4
    b = bytearray(py_archive(files, r, streamed=streamed, stored=("binnen_%d.zip" % i, "data_%d.bin" % i)))
    start = local_header_of(b, b"binnen_%d.zip" % i)
    inner_at = bytes(b).index(inner, start)
    for kind in r.sample(["header_signature", "inner_end", "cut_in_inner", "cut_behind_inner", "lose_directory"],
                         r.choice([1, 2])):
        if kind == "header_signature":
            # One byte of a local header's signature damaged: the stored
            # zip's, the false entry's holder, or any other.
            names = [b"binnen_%d.zip" % i] + [n.encode() for n, _ in files]
            at = local_header_of(b, r.choice(names))
            if at >= 0:
                b[at + r.randint(0, 3)] ^= 0x20
        elif kind == "inner_end":
            at = inner_at + end_record(inner) + r.randint(0, 3)
            if at < len(b):
                b[at] ^= 0x20
        elif kind == "cut_in_inner":
            del b[inner_at + r.randint(30, len(inner) - 1):]
        elif kind == "cut_behind_inner":
            del b[inner_at + len(inner) + r.choice([0, 0, r.randint(1, 60)]):]
        elif kind == "lose_directory":
            lose_directory(b)
    variant("k%03d" % i, bytes(b), files)

# Stored streamed entries whose data begin with a signed descriptor of
# nothing, or hold in their middle the CRC and length of the bytes in front:
# whole (the directory lost, or cut at it) they come back whole; cut before
# their own descriptor, right behind the one of nothing, or right behind
# the bytes that read as one, they are named damaged, never restored empty
# or cut short; a header in their data behind such bytes is no file.
for k, data in enumerate([struct.pack("<IIII", 0x08074B50, 0, 0, 0) + b"de echte inhoud\n" * 20,
                          own_crc(random.Random(1300), "d"),
                          false_descriptor_data(random.Random(1301), "e")]):
    name = "gestreamd_%d.bin" % k
    files = [("voor.txt", b"voor\n" * 10), (name, data), ("na.txt", b"na\n" * 10)]
    whole = py_archive(files, r, streamed=True, stored=[n for n, _ in files])
    at = local_header_of(bytearray(whole), name.encode())
    start = at + 30 + len(name)
    own = start + len(data)
    b = bytearray(whole)
    lose_directory(b)
    variant("issue127_streamed_data_%d_directory_lost" % k, bytes(b), files, must=[n for n, _ in files])
    variant("issue127_streamed_data_%d_cut_at_directory" % k, whole[:records(whole)[0]], files,
            must=[n for n, _ in files])
    variant("issue127_streamed_data_%d_cut_before_descriptor" % k, whole[:own], files, must=["voor.txt"],
            never=[name, "evil.txt"])
    if k == 2:
        continue
    last = py_archive(files[:2], r, streamed=True, stored=[n for n, _ in files])
    false_end = start + 16 if k == 0 else start + data.index(b"en het vervolg")
    variant("issue127_streamed_data_%d_cut_behind_false_descriptor" % k, last[:false_end], files,
            must=["voor.txt"], never=[name])

# A zip stored in the data of an entry written to a stream (a picture or a
# document with a zip behind its own bytes, or the zip alone), the file
# cut before that entry's descriptor: the zip's end record is the file's
# last, and its whole archive lies in that entry's data, whose end no
# descriptor tells. It is not the backup: its files never come back, the
# entry that holds it is named damaged, the one in front restores.
r = random.Random(1272)
inner_names2 = ["binnen_scan.txt", "binnen_bijlage.txt"]
for form in ["jpeg", "pdf", "alone", "jpeg_streamed_inner"]:
    inner = py_archive([(n, ("binnen: %s\n" % n).encode() * 7) for n in inner_names2], r,
                       streamed=form.endswith("streamed_inner"), stored=inner_names2)
    if form.startswith("jpeg"):
        data = b"\xff\xd8\xff\xe0" + random_bytes(r, 2500) + b"\xff\xd9" + inner
    elif form == "pdf":
        data = b"%PDF-1.4\n" + b"1 0 obj << >> endobj\n" * 30 + inner + b"%%EOF\n"
    else:
        data = inner
    name = "houder_%s.bin" % form
    files = [("voor.txt", b"voor\n" * 12), (name, data), ("na.txt", b"na\n" * 10)]
    whole = py_archive(files, r, streamed=True, stored=[n for n, _ in files])
    at = local_header_of(bytearray(whole), name.encode())
    own = at + 30 + len(name) + len(data)
    variant("issue127_zip_in_streamed_data_%s_cut_before_descriptor" % form, whole[:own], files, must=["voor.txt"],
            never=[name] + inner_names2)
    # Whole, the directory lost: the holder ends at its own descriptor.
    b = bytearray(whole)
    lose_directory(b)
    variant("issue127_zip_in_streamed_data_%s_directory_lost" % form, bytes(b), files, must=[n for n, _ in files],
            never=inner_names2)

# An older backup stored in an entry written to a stream, whose flags the
# damage gave the encryption bit, the backup's directory cut (in it or at
# its start): the older backup's end record is the file's last, and its
# archive starts right at that entry's data, where encrypted data would
# start with a random header of their own. The backup's own files come
# back, none of the older backup's.
older_names = ["oud_een.txt", "oud_twee.txt", "oud_drie.txt", "oud_vier.txt"]
older = py_archive([(n, ("oud: %s\n" % n).encode() * 9) for n in older_names], r, stored=older_names)
own = [("eigen_een.txt", b"een\n" * 30), ("vorige.zip", older), ("eigen_twee.txt", b"twee\n" * 20),
       ("eigen_drie.txt", b"drie\n" * 25), ("eigen_vier.txt", b"vier\n" * 15)]
whole = bytearray(py_archive(own, r, streamed=True, stored=[n for n, _ in own]))
at = local_header_of(whole, b"vorige.zip")
struct.pack_into("<H", whole, at + 6, struct.unpack_from("<H", whole, at + 6)[0] | 1)
directory = records(bytes(whole))[0]
for k, cut in enumerate([directory, directory + 30]):
    variant("holder_flagged_encrypted_cut_in_directory_%d" % k, bytes(whole[:cut]), own,
            must=[n for n, _ in own if n != "vorige.zip"], never=older_names)

# ---- Inner zips in zip64 form, with their directory out of header order or
# held in a deflated entry, holders with zip64 sizes, false descriptors and
# directory records in stored streamed data, counts too low: one variant
# in ten more, each cut in or at its directory, its directory lost, its
# count wrong or a header damaged. The inner zip's own names never come back.
for i in range(max(count // 10, 8)):
    r = random.Random(120000 + i)
    files = contents(r, "z%d" % i, r.randint(1, 4))
    inner_only = ["alleen_binnen_%d_%d.txt" % (i, k) for k in range(2)]
    deflated_holder = r.random() < 0.3
    inner = py_archive([(n, random_bytes(r, 2000) if deflated_holder else b"binnen\n" * 9) for n in inner_only], r,
                       streamed=r.random() < 0.3, stored=inner_only)
    if r.random() < 0.5:
        inner = reorder_directory(inner)
    if r.random() < 0.5:
        inner = zip64_end(inner)
    holder = "binnen_%d.zip" % i
    files = files + [(holder, inner)]
    if r.random() < 0.4:
        files.append(("vals_%d.bin" % i, false_descriptor_data(r, "z%d" % i)))
    files += contents(r, "n%d" % i, r.randint(0, 2))
    streamed = r.random() < 0.4
    stored = [n for n, _ in files if n.startswith("vals_")] + ([] if deflated_holder else [holder])
    b = bytearray(py_archive(files, r, streamed=streamed, zip64=not streamed and r.random() < 0.5, stored=stored,
                             deflated=[holder] if deflated_holder else []))
    for kind in r.sample(["cut_in_directory", "cut_at_directory", "lose_directory", "count", "holder_header",
                          "count_zero_off"], r.choice([1, 1, 2])):
        recs = records(bytes(b))
        end = end_record(b)
        if kind == "cut_in_directory" and recs:
            b = bytearray(cut_in_directory(b, r))
        elif kind == "cut_at_directory" and recs:
            del b[recs[0]:]
        elif kind == "lose_directory":
            lose_directory(b)
        elif kind == "count" and end >= 0:
            n = struct.unpack_from("<H", b, end + 10)[0]
            struct.pack_into("<HH", b, end + 8, *([r.randint(0, max(0, n - 1))] * 2))
            if len(recs) > 1 and r.random() < 0.5:
                b[recs[1]] = ord("X")
        elif kind == "count_zero_off" and end >= 0:
            size, off = struct.unpack_from("<II", b, end + 12)
            d = r.choice([1, -1])
            struct.pack_into("<HHII", b, end + 8, 0, 0, max(0, size + d) & 0xFFFFFFFF, max(0, off + d) & 0xFFFFFFFF)
        elif kind == "holder_header":
            at = local_header_of(b, holder.encode())
            if at >= 0:
                if r.random() < 0.5:
                    b[at + 8:at + 10] = b"\x4d\x4d"
                else:
                    b[at + r.randint(0, 3)] ^= 0x20
    variant("z%03d" % i, bytes(b), files, never=inner_only + ["evil.txt"])

# ---- Backups held by or put behind an older one. The later backup is
# whole in the file; the older one is cut short or lost its directory.
r = random.Random(1430)
later_names = ["later_brief.txt", "map/later_akte.txt", "later_foto.jpg"]
later = [("later_brief.txt", b"de latere brief\n" * 40), ("map/later_akte.txt", b"de latere akte\n" * 25),
         ("later_foto.jpg", b"\xff\xd8\xff\xe0" + random_bytes(r, 1500) + b"\xff\xd9")]
older_names = ["oud_eerst.txt", "oud_tweede.bin"]
older = [("oud_eerst.txt", b"oud eerst\n" * 60), ("oud_tweede.bin", random_bytes(r, 2500))]

# An older backup written to a stream, deflated, that holds the whole later
# backup as an entry (its bytes in stored blocks), cut short inside that
# entry's data, its deflate stream unfinished: right behind the later
# backup's end record, or a few bytes further. The later backup is the
# backup: its files restore, none of the older one's.
for how in ["py", "zip"]:
    inner = py_archive(later, r) if how == "py" else info_zip_archive(later, r)
    holding = older + [("backup_vorige.zip", inner)]
    full = py_archive(holding, r, streamed=True, deflated=[n for n, _ in holding])
    at = local_header_of(bytearray(full), b"backup_vorige.zip")
    start = full.index(inner, at)
    for k, cut in enumerate([start + len(inner), start + len(inner) + 3]):
        variant("holder_streamed_deflated_cut_%s_%d" % (how, k), full[:cut], later, must=later_names,
                never=older_names)

# A whole backup behind an older one cut short in an entry's name, in its
# local header's fixed part, or in its data descriptor (written to a
# stream): every file of the later backup restores, none of the older one.
for streamed in (False, True):
    old = py_archive(older, r, streamed=streamed, stored=[n for n, _ in older])
    whole = py_archive(later, r)
    second = local_header_of(bytearray(old), b"oud_tweede.bin")
    places = {"name": second + 30 + 5, "header": second + 17}
    if streamed:
        desc = old.index(b"PK\x07\x08", second)
        places["descriptor"] = desc + 7
        places["descriptor_signature"] = desc + 2
    for place, cut in places.items():
        variant("whole_behind_older_cut_in_%s%s" % (place, "_streamed" if streamed else ""), old[:cut] + whole,
                later, must=later_names, never=older_names)

# The older backup stored as the first entry of the backup, its local
# header's extra field made longer (by a writer's padding, or by the damage
# to its length), the backup's end record lost (cut at it, or in it): the
# backup's own files restore, none of the older one's.
own = [("vorige.zip", py_archive(older, r, stored=[n for n, _ in older]))] + later
for form in ["padded", "damaged_4", "damaged_30", "damaged_300"]:
    for streamed in (False, True):
        if form == "padded":
            ext = {"vorige.zip": struct.pack("<HH", 0xCAFE, 200) + bytes(200)}
            b = bytearray(py_archive(own, r, streamed=streamed, extra=ext, stored=("vorige.zip",)))
        else:
            b = bytearray(py_archive(own, r, streamed=streamed, stored=("vorige.zip",)))
            at = local_header_of(b, b"vorige.zip")
            struct.pack_into("<H", b, at + 28, struct.unpack_from("<H", b, at + 28)[0] + int(form.split("_")[1]))
        end = end_record(b)
        for cut in ("at_end", "in_end"):
            upto = end if cut == "at_end" else end + 11
            must = [n for n, _ in own] if form == "padded" else later_names
            variant("older_first_extra_%s%s_cut_%s" % (form, "_streamed" if streamed else "", cut), bytes(b[:upto]),
                    own, must=must, never=older_names)

# A stored older backup in the backup, its local header's size damaged
# (its packed size a third of the real one or longer than it, its size
# nothing, or both 40 bytes short), the backup's directory lost (its
# records' signatures) or cut at its start: the entries behind the holder
# are listed and restore, none of the older backup's; the holder first or
# in the middle.
for place in ["first", "middle"]:
    held = ("vorige.zip", py_archive(older, r, stored=[n for n, _ in older]))
    files = ([held] + later) if place == "first" else (later[:1] + [held] + later[1:])
    for field in ["packed_small", "packed_large", "size_zero", "both_small"]:
        b = bytearray(py_archive(files, r, stored=("vorige.zip",)))
        at = local_header_of(b, b"vorige.zip")
        size = struct.unpack_from("<I", b, at + 18)[0]
        if field == "packed_small":
            struct.pack_into("<I", b, at + 18, size // 3)
        elif field == "packed_large":
            struct.pack_into("<I", b, at + 18, size + 777)
        elif field == "size_zero":
            struct.pack_into("<I", b, at + 22, 0)
        else:
            struct.pack_into("<II", b, at + 18, size - 40, size - 40)
        for loss in ["directory_lost", "cut_at_directory"]:
            c = bytearray(b)
            if loss == "directory_lost":
                lose_directory(c)
            else:
                del c[records(bytes(c))[0]:]
            variant("holder_%s_size_%s_%s" % (place, field, loss), bytes(c), files, must=later_names,
                    never=older_names)

# A reader that failed fails the generation, as it did when each ran in turn.
for done in readers:
    done.result()
reading.shutdown()

with open("variants.txt", "w", encoding="utf-8") as table:
    for row in rows:
        table.write(row + "\n")
