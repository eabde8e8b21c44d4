#!/usr/bin/env python3
"""Pictures whose headers declare more than their files hold, for the
preview's loader: icons with a PNG or a bitmap image of 1 to 65,535 pixels
a side (and one whose largest image the preview does not show), TIFFs whose
tiles or strips are wider or taller than their picture (or padded to the
format's multiple of 16, or of 16 bytes a pixel in one tile at the limit),
progressive JPEGs of a size that needs a reduced decode or more than the
codec holds, one that repeats a scan 20,000 times, and ones whose data is
too short for the blocks they declare (arithmetic-coded ones too);
metafiles whose records declare more than they hold, or ask for a thousand
fills of the whole picture, and a drawing of 20,000 shapes that shows.
Each file's line in "manifest.txt"
says what the preview must do with it:

    <file> too-large <width> <height>             refused, naming the size
    <file> too-large <width> <height> <mb> <max>  refused, naming the size
                                                  and the memory it needs
    <file> too-large <width> <height> <n> <max> megapixels
                                                  refused, naming the size
                                                  and the pixels it would
                                                  decode
    <file> refused                                refused as a file it
                                                  cannot load
    <file> shown <width> <height>                 shown at that size
    <file> shown <width> <height> <w> <h>         shown at that size, reduced
                                                  from the declared w x h

For the files shown whole, ImageMagick's pixels go beside them
(<file>.size, <file>.rgb); for a large one the pixels of a part of it,
whose top-left corner <file>.crop gives ("x y").

    make_hostile_headers.py <output folder>
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from jpeg_parts import segments  # noqa: E402
from tiff_parts import little_endian_ifd  # noqa: E402

out = os.path.join(sys.argv[1], "hostile")
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
manifest = []


def write(name, data, outcome):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
    manifest.append(f"{name} {outcome}")


def magick_pixels(name, picture=None):
    """ImageMagick's pixels of the file, or of `picture` (the same image in
    a file of its own: ImageMagick reads no icon of a side beyond 256)."""
    path = os.path.join(out, name)
    source = path
    if picture is not None:
        source, kind = picture
        source = os.path.join(out, name + "." + kind)
        with open(source, "wb") as f:
            f.write(picture[0])
        source = f"{kind}:{source}"
    subprocess.run(["convert", source, "-depth", "8", "rgb:" + path + ".rgb"], check=True)
    size = subprocess.run(["identify", "-format", "%w %h\n", source], check=True, capture_output=True, text=True)
    with open(path + ".size", "w") as f:
        f.write(size.stdout.splitlines()[0] + "\n")


# ---- Icons -------------------------------------------------------------------

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, rows):
    """A 1-bit grey PNG declaring width x height, with `rows` rows of data
    (a checkerboard of 8 x 8 blocks): the whole picture when rows = height."""
    stride = (width + 7) // 8
    raw = bytearray()
    for y in range(rows):
        raw.append(0)
        raw += bytes((0xFF if (x // 1 + y // 8) % 2 else 0x00) for x in range(stride))
    ihdr = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def dib(width, height, whole):
    """A 1-bit bitmap image of width x height with its mask; `whole`: its
    bits are there, else only its header and colours (the file lies)."""
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 1, 0, 0, 0, 0, 0, 0)
    colours = b"\x00\x00\x00\x00\xff\xff\xff\x00"
    if not whole:
        return header + colours
    row = ((width + 31) // 32) * 4
    bits = bytearray()
    for y in range(height):
        bits += bytes((0xAA if (y // 4) % 2 else 0x55) for _ in range(row))
    mask = bytes(row * height)
    return header + colours + bytes(bits) + mask


def bmp_of(width, height, image):
    """The bits of a whole 1-bit icon image as a bitmap file of its own."""
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, 0, 0, 0, 0, 0)
    bits = image[48:48 + ((width + 31) // 32) * 4 * height]
    return b"BM" + struct.pack("<IHHI", 14 + 48 + len(bits), 0, 0, 14 + 48) + header + image[40:48] + bits


def icon(width, height, image):
    entry = struct.pack("<BBBBHHII", width if width < 256 else 0, height if height < 256 else 0, 0, 0, 1, 32,
                        len(image), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + image


LIMIT = 40000000
for w, h in [(1, 1), (1, 65535), (65535, 1), (256, 256), (3000, 2000), (10000, 10000), (20000, 20000),
             (65535, 50000), (65535, 65535)]:
    # A PNG image: whole when small, else 64 rows of it (the rest missing).
    whole = w * h <= 16000000
    name = f"png-{w}x{h}.ico"
    image = png(w, h, h if whole else 64)
    data = icon(w, h, image)
    if w * h > LIMIT:
        write(name, data, f"too-large {w} {h}")
    else:
        write(name, data, f"shown {w} {h}")
        if w * h <= 10000000 and max(w, h) <= 16000:  # ImageMagick's policy: sides up to 16K
            magick_pixels(name, (image, "png"))
for w, h in [(1, 1), (255, 255), (1, 65535), (2000, 1000), (5000, 5000), (10000, 10000), (65535, 65535)]:
    whole = w * h <= 4000000
    name = f"dib-{w}x{h}.ico"
    image = dib(w, h, whole)
    data = icon(w, h, image)
    if w * h > LIMIT:
        write(name, data, f"too-large {w} {h}")
    elif whole:
        write(name, data, f"shown {w} {h}")
        if max(w, h) <= 16000:
            magick_pixels(name, (bmp_of(w, h, image), "bmp"))
    else:
        write(name, data, "refused")

# ---- TIFFs -------------------------------------------------------------------

def tiff(width, height, pieces, tiled, piece_w, piece_h, compression=1):
    """A little-endian TIFF of 8-bit grey; `pieces` are the bytes of each
    strip or tile as stored."""
    entries = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, compression), (262, 3, 1), (277, 3, 1)]
    data = bytearray(b"II*\x00\x00\x00\x00\x00")
    offsets = []
    for p in pieces:
        offsets.append(len(data))
        data += p
    if tiled:
        entries += [(322, 4, piece_w), (323, 4, piece_h)]
        offsets_tag, counts_tag = 324, 325
    else:
        entries += [(278, 4, piece_h)]
        offsets_tag, counts_tag = 273, 279
    # Offsets and counts of one piece go in the entry itself, of more in an array.
    arrays = {}
    for tag, values in ((offsets_tag, offsets), (counts_tag, [len(p) for p in pieces])):
        if len(values) == 1:
            entries.append((tag, 4, values[0]))
        else:
            arrays[tag] = values
            entries.append((tag, 4, None))
    entries.sort()
    if len(data) % 2:
        data += b"\x00"
    ifd_at = len(data)
    after = ifd_at + 2 + 12 * len(entries) + 4
    blob = bytearray()
    ifd = struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        if value is None:
            values = arrays[tag]
            ifd += struct.pack("<HHII", tag, 4, len(values), after + len(blob))
            blob += struct.pack(f"<{len(values)}I", *values)
        elif kind == 3:
            ifd += struct.pack("<HHIHH", tag, 3, 1, value, 0)
        else:
            ifd += struct.pack("<HHII", tag, 4, 1, value)
    ifd += struct.pack("<I", 0)
    data[4:8] = struct.pack("<I", ifd_at)
    return bytes(data + ifd + blob)


def grey(width, height):
    return bytes((x * 16 + y * 3) % 256 for y in range(height) for x in range(width))


def tile_of(picture_w, picture_h, tile_w, tile_h):
    """One tile of tile_w x tile_h whose top-left part holds the picture."""
    rows = []
    pixels = grey(picture_w, picture_h)
    for y in range(tile_h):
        if y < picture_h:
            rows.append(pixels[y * picture_w:(y + 1) * picture_w] + bytes(tile_w - picture_w))
        else:
            rows.append(bytes(tile_w))
    return b"".join(rows)


ADOBE_DEFLATE = 8
# Tiles that the file cannot pay for: one tile 67,108,864 pixels wide, or
# as tall, over a picture of 16 x 16 (its data a few bytes of deflate).
for tw, th in [(67108864, 16), (16, 67108864), (1 << 20, 1 << 12)]:
    write(f"tile-{tw}x{th}.tif", tiff(16, 16, [zlib.compress(b"\x00" * 4096)], True, tw, th, ADOBE_DEFLATE),
          "refused")
# Tiles larger than their picture within reason, whole (deflate of the full
# tile): shown as the picture.
for tw, th in [(256, 256), (4096, 16), (16, 4096), (2048, 2048)]:
    name = f"tile-{tw}x{th}-ok.tif"
    write(name, tiff(16, 16, [zlib.compress(tile_of(16, 16, tw, th), 9)], True, tw, th, ADOBE_DEFLATE), "shown 16 16")
    magick_pixels(name)
# Strips taller than their picture: rows per strip far beyond its height.
for rows in [17, 65536, 0xFFFFFFFF]:
    name = f"strip-rows-{rows}.tif"
    write(name, tiff(16, 16, [grey(16, 16)], False, 16, rows), "shown 16 16")
    magick_pixels(name)
# A strip whose byte count says more than the file holds: what is there.
big = bytearray(tiff(16, 16, [grey(16, 16)], False, 16, 16))
write("strip-count-beyond-file.tif", bytes(big).replace(struct.pack("<HHII", 279, 4, 1, 256),
                                                          struct.pack("<HHII", 279, 4, 1, 0x7FFFFFFF)), "shown 16 16")

def stream_tiff(name, width, height, tile_w, tile_h, samples, bits, rows, extra=0):
    """A tiled TIFF of one deflated tile of tile_w x tile_h (the picture in
    its top-left part), RGB of `samples` samples of `bits` bits (`extra` of
    them unspecified extra samples); rows(y) gives the bytes of row y of the
    tile. Written as it is compressed, so that a large tile never sits in
    memory whole."""
    packer = zlib.compressobj(1)
    with open(os.path.join(out, name), "wb") as f:
        f.write(b"II*\x00\x00\x00\x00\x00")
        size = 0
        for y in range(tile_h):
            chunk = packer.compress(rows(y))
            f.write(chunk)
            size += len(chunk)
        chunk = packer.flush()
        f.write(chunk)
        size += len(chunk)
        if size % 2:
            f.write(b"\x00")
        ifd_at = 8 + size + size % 2
        entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [bits] * samples), (259, 3, [ADOBE_DEFLATE]),
                   (262, 3, [2]), (277, 3, [samples]), (284, 3, [1]), (322, 4, [tile_w]), (323, 4, [tile_h]),
                   (324, 4, [8]), (325, 4, [size])]
        if extra:
            entries.append((338, 3, [0] * extra))
        entries.sort()
        f.write(little_endian_ifd(entries, ifd_at))
        f.seek(4)
        f.write(struct.pack("<I", ifd_at))


def known_pixels(name, left, top, width, height, pixel):
    """The pixels of a part of a picture as its maker knows them, as
    ImageMagick's would be given."""
    base = os.path.join(out, name)
    with open(base + ".rgb", "wb") as f:
        f.write(b"".join(bytes(pixel(x, y)) for y in range(top, top + height) for x in range(left, left + width)))
    with open(base + ".size", "w") as f:
        f.write(f"{width} {height}\n")
    with open(base + ".crop", "w") as f:
        f.write(f"{left} {top}\n")


def lzw(data):
    """TIFF's LZW of data (codes of 9 to 12 bits, most significant bit
    first, a new table before the old one is full), as libtiff writes it."""
    out, acc, nbits = bytearray(), 0, 0

    def put(code, width):
        nonlocal acc, nbits
        acc = (acc << width) | code
        nbits += width
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 0xFF)

    table, width, prefix = {}, 9, b""
    put(256, width)
    for byte in data:
        grown = prefix + bytes([byte])
        if grown in table or len(grown) == 1:
            prefix = grown
            continue
        put(table[prefix] if len(prefix) > 1 else prefix[0], width)
        table[grown] = 258 + len(table)
        if 258 + len(table) == 4094:
            put(256, width)
            table, width = {}, 9
        elif 258 + len(table) >= (1 << width) - 1:
            width += 1
        prefix = bytes([byte])
    put(table[prefix] if len(prefix) > 1 else prefix[0], width)
    put(257, width)
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)


def shared_strip_tiff(name, width, height, rows, strip, size):
    """A blank 1-bit TIFF (white is zero) of width x height whose strips of
    `rows` rows all point at the same LZW strip, padded to `size` bytes."""
    strips = (height + rows - 1) // rows
    data = strip + (b"\x00" if len(strip) % 2 else b"")
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [1]), (259, 3, [5]), (262, 3, [0]),
               (273, 4, [8] * strips), (277, 3, [1]), (278, 4, [rows]), (279, 4, [len(strip)] * strips)]
    ifd_at = 8 + len(data)
    with open(os.path.join(out, name), "wb") as f:
        f.write(b"II*\x00" + struct.pack("<I", ifd_at) + data + little_endian_ifd(entries, ifd_at))
        f.write(bytes(max(0, size - f.tell())))


# A blank 1-bit picture of 65,000 x 65,000 whose 1,016 strips share one of
# LZW, in 200 KB: 528 MB of pixels as stored, more than LZW can make of
# that (some 1,400 to 1 at the most), so the file cannot hold its picture:
# refused before a row is decoded. (A bound of 4,096 to 1 let it through,
# to decode every pixel for 21 s.)
shared_strip_tiff("lzw-1bit-65000x65000-shared-strips.tif", 65000, 65000, 64, lzw(bytes((65000 + 7) // 8 * 64)),
                  200 << 10)
manifest.append("lzw-1bit-65000x65000-shared-strips.tif refused")

def shared_strips(name, width, height, rows, bits, compression, photometric, strips_data):
    """A grey TIFF of one sample of `bits` bits a pixel, of width x height
    in strips of `rows` rows: strips_data(i) gives strip i's bytes as
    stored; strips with the same bytes share them."""
    count = (height + rows - 1) // rows
    data, offsets, counts, at = bytearray(), [], [], {}
    for i in range(count):
        strip = strips_data(i)
        if strip not in at:
            at[strip] = 8 + len(data)
            data += strip + (b"\x00" if len(strip) % 2 else b"")
        offsets.append(at[strip])
        counts.append(len(strip))
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [bits]), (259, 3, [compression]),
               (262, 3, [photometric]), (273, 4, offsets), (277, 3, [1]), (278, 4, [rows]), (279, 4, counts)]
    ifd_at = 8 + len(data)
    with open(os.path.join(out, name), "wb") as f:
        f.write(b"II*\x00" + struct.pack("<I", ifd_at) + data + little_endian_ifd(entries, ifd_at))


# Blank pages of vast sides that their files can hold: a fax (Group 4) of
# 200,000 x 200,000 in 25 KB (a blank row takes one bit, its strips share
# their 8 bytes), and a near-blank page of 8-bit grey of 40,000 x 40,000
# deflated at the codec's best (1.5 MB). Reduced straight from their bits and bytes
# as they decode (by 32 and by 8), not through four bytes a pixel: the fax
# took minutes so. Their reduced pixels, white, as the maker knows them.
CCITT_G4, DEFLATE, WHITE_IS_ZERO, BLACK_IS_ZERO = 4, 8, 0, 1
shared_strips("fax-g4-200000x200000-blank.tif", 200000, 200000, 64, 1, CCITT_G4, WHITE_IS_ZERO,
              lambda i: b"\xff" * 8)
manifest.append("fax-g4-200000x200000-blank.tif too-large 200000 200000 40000 400 megapixels")


def near_blank_strip(i):
    """Strip i of a white page with one pixel of 254 (at column 61 i of
    its first row), so that no two strips are alike."""
    page = bytearray(b"\xff" * (40000 * 64))
    page[(61 * i) % 40000] = 254
    return zlib.compress(bytes(page), 9)


shared_strips("deflate-grey-40000x40000-blank.tif", 40000, 40000, 64, 8, DEFLATE, BLACK_IS_ZERO, near_blank_strip)
manifest.append("deflate-grey-40000x40000-blank.tif too-large 40000 40000 1600 400 megapixels")


def padded_strips(name, width, height, rows, samples, compression, photometric, strip, size):
    """A TIFF of `samples` 8-bit samples a pixel, of width x height in
    strips of `rows` rows that all share `strip`, padded to `size` bytes as
    if its file held every strip at the codec's best ratio."""
    count = (height + rows - 1) // rows
    data = strip + (b"\x00" if len(strip) % 2 else b"")
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [8] * samples), (259, 3, [compression]),
               (262, 3, [photometric]), (273, 4, [8] * count), (277, 3, [samples]), (278, 4, [rows]),
               (279, 4, [len(strip)] * count)]
    ifd_at = 8 + len(data)
    with open(os.path.join(out, name), "wb") as f:
        f.write(b"II*\x00" + struct.pack("<I", ifd_at) + data + little_endian_ifd(entries, ifd_at))
        f.write(bytes(max(0, size - f.tell())))


# Pages whose files hold their pixels at the codec's best ratio but whose
# decoding is beyond what the preview decodes (400 megapixels): blank grey
# deflated pages of 65,000 and 100,000 square (4.1 and 9.7 MB), a blank RGB
# one of 65,000 square (12 MB), a JPEG-in-TIFF of 65,000 x 1,000,000 (16
# MB), each in strips of 64 rows (more than the block of rows each reduced
# pixel stands for, so every strip would be decoded); and a grey page of
# 65,000 square in strips of one row, of which only as many rows of each
# block are decoded as the bound allows. They took 12 s to over a minute.
RGB, JPEG = 2, 7
white_strip = zlib.compress(b"\xff" * (65000 * 64), 9)
padded_strips("deflate-grey-65000x65000-blank.tif", 65000, 65000, 64, 1, DEFLATE, BLACK_IS_ZERO, white_strip,
              4_100_000)
manifest.append("deflate-grey-65000x65000-blank.tif too-large 65000 65000 4227 400 megapixels")
padded_strips("deflate-grey-100000x100000-blank.tif", 100000, 100000, 64, 1, DEFLATE, BLACK_IS_ZERO,
              zlib.compress(b"\xff" * (100000 * 64), 9), 9_700_000)
manifest.append("deflate-grey-100000x100000-blank.tif too-large 100000 100000 10004 400 megapixels")
padded_strips("deflate-rgb-65000x65000-blank.tif", 65000, 65000, 64, 3, DEFLATE, RGB,
              zlib.compress(b"\xff" * (65000 * 64 * 3), 9), 12_300_000)
manifest.append("deflate-rgb-65000x65000-blank.tif too-large 65000 65000 4227 400 megapixels")
jpeg_strip_path = os.path.join(out, "strip.jpg")
subprocess.run(["convert", "-size", "64x64", "xc:white", "-colorspace", "Gray", "-quality", "90", jpeg_strip_path],
               check=True)
with open(jpeg_strip_path, "rb") as f:
    jpeg_strip = bytearray(f.read())
os.remove(jpeg_strip_path)
# Its frame made as wide as the picture (ImageMagick makes none so wide).
sof = jpeg_strip.find(b"\xff\xc0")
assert sof > 0, "no baseline frame"
jpeg_strip[sof + 5:sof + 9] = struct.pack(">HH", 64, 65000)
jpeg_strip = bytes(jpeg_strip)
padded_strips("jpeg-grey-65000x1000000-padded.tif", 65000, 1000000, 64, 1, JPEG, BLACK_IS_ZERO, jpeg_strip,
              16_000_000)
manifest.append("jpeg-grey-65000x1000000-padded.tif too-large 65000 1000000 65000 400 megapixels")
# Strips of one row: a block of 16 rows of each reduced pixel takes one of
# its rows (4,062 rows of 65,000), 264 megapixels decoded.
padded_strips("deflate-grey-65000x65000-row-strips.tif", 65000, 65000, 1, 1, DEFLATE, BLACK_IS_ZERO,
              zlib.compress(b"\xff" * 65000, 9), 4_100_000)
manifest.append("deflate-grey-65000x65000-row-strips.tif shown 4062 4062 65000 65000")
known_pixels("deflate-grey-65000x65000-row-strips.tif", 2000, 2000, 40, 20, lambda x, y: (255, 255, 255))

# A picture of 5,000 x 5,000 in one tile of 5,008 x 5,008, the multiple of
# 16 the format keeps tiles to: 75 MB as stored, more than a piece larger
# than its picture may take, but the picture padded, as such files are.
def band_rgb(x, y):
    return ((x // 40) * 5 % 256, (y // 40) * 7 % 256, (x // 40 + y // 40) * 11 % 256)


row_cache = {}


def padded_row(y):
    key = (y // 40) if y < 5000 else -1
    if key not in row_cache:
        row = bytearray(5008 * 3)
        if y < 5000:
            for x in range(5000):
                row[x * 3:x * 3 + 3] = bytes(band_rgb(x, y))
        row_cache[key] = bytes(row)
    return row_cache[key]


stream_tiff("tile-5008-rgb-5000x5000.tif", 5000, 5000, 5008, 5008, 3, 8, padded_row)
manifest.append("tile-5008-rgb-5000x5000.tif shown 5000 5000")
known_pixels("tile-5008-rgb-5000x5000.tif", 4960, 4950, 40, 50, band_rgb)

# 39.6 megapixels of 16 bytes each (RGB and five extra samples of 16 bits)
# in one tile of 6,000 x 6,608: libtiff holds the 634 MB tile as stored
# while it converts it; nothing else may be held beside it but the picture.
def wide_pixel(x, y):
    return (0x12, (y // 600) * 20, 0xC8) if x < 3000 else (0xF0, 0x40, (y // 600) * 20)


def wide_row(y):
    key = y // 600 if y < 6600 else -1
    if key not in row_cache:
        if y < 6600:
            left = struct.pack("<8H", 0x1234, (y // 600) * 20 * 257, 0xC8C8, 0, 0, 0, 0, 0)
            right = struct.pack("<8H", 0xF0F0, 0x4040, (y // 600) * 20 * 257, 0, 0, 0, 0, 0)
            row_cache[key] = left * 3000 + right * 3000
        else:
            row_cache[key] = bytes(6000 * 16)
    return row_cache[key]


row_cache.clear()
stream_tiff("tile-16-bytes-6000x6600.tif", 6000, 6600, 6000, 6608, 8, 16, wide_row, extra=5)
manifest.append("tile-16-bytes-6000x6600.tif shown 6000 6600")
known_pixels("tile-16-bytes-6000x6600.tif", 2980, 5990, 40, 20, wide_pixel)

# An icon of 16, 32 and 6,325 x 6,325 images (the largest just beyond the
# limit, its data cut short): the preview shows the one of the system's
# icon size, 32, and never decodes the others.
sizes = [(16, png(16, 16, 16)), (32, png(32, 32, 32)), (6325, png(6325, 6325, 64))]
directory = struct.pack("<HHH", 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for size, image in sizes:
    directory += struct.pack("<BBBBHHII", size % 256 if size < 256 else 0, size % 256 if size < 256 else 0, 0, 0, 1,
                             32, len(image), offset)
    offset += len(image)
write("icon-16-32-6325.ico", directory + b"".join(image for _, image in sizes), "shown 32 32")
magick_pixels("icon-16-32-6325.ico", (sizes[1][1], "png"))

# ---- JPEGs -------------------------------------------------------------------

def progressive(sampling, width, height, colorspace="sRGB", holding=True):
    """A small progressive JPEG made by ImageMagick whose frame header is
    made to declare width x height (its scans then end early); holding: its
    last scan padded with zero bits, a bit for each block it declares
    (Huffman coding's least), so that its data could hold the picture."""
    path = os.path.join(out, "small.jpg")
    subprocess.run(["convert", "-size", "64x48", "gradient:red-blue", "-colorspace", colorspace, "-interlace", "JPEG",
                    "-sampling-factor", sampling, "-quality", "90", path], check=True)
    with open(path, "rb") as f:
        data = bytearray(f.read())
    os.remove(path)
    sof = data.find(b"\xff\xc2")
    assert sof > 0, "no progressive frame"
    data[sof + 5:sof + 9] = struct.pack(">HH", height, width)
    if holding:
        blocks = ((width + 7) // 8) * ((height + 7) // 8) * (4 if colorspace == "CMYK" else 3)
        data[-2:-2] = bytes(blocks // 8 + 1)
    return bytes(data)


# 12,000 x 9,000 at 4:4:4 keeps 618 MB of coefficients, more than the
# codec holds (512 MB): too large for that, though a half would be within
# the limit; at 4:2:0 a 9,000 x 6,000 keeps 162 MB and is shown at a half,
# and so is an 8,000 x 6,000 at 4:4:4 (275 MB). A CMYK one of 6,000 x 6,600
# (39.6 megapixels, 303 MB) is shown whole. 64,000 x 64,000 is beyond the
# limit even at an eighth.
write("progressive-444-12000x9000.jpg", progressive("1x1", 12000, 9000), "too-large 12000 9000 618 512")
write("progressive-420-9000x6000.jpg", progressive("2x2", 9000, 6000), "shown 4500 3000")
write("progressive-444-8000x6000.jpg", progressive("1x1", 8000, 6000), "shown 4000 3000")
write("progressive-cmyk-6000x6600.jpg", progressive("1x1", 6000, 6600, "CMYK"), "shown 6000 6600")
write("progressive-444-64000x64000.jpg", progressive("1x1", 64000, 64000), "too-large 64000 64000")
# Beyond the limit, data too short for a bit a block: the decoder would
# pass over 58 million blocks for filler (seconds, at an eighth). Within
# the limit such a file shows what it holds.
path = os.path.join(out, "small.jpg")
subprocess.run(["convert", "-size", "64x48", "gradient:red-blue", "-sampling-factor", "2x2", "-quality", "90", path],
               check=True)
with open(path, "rb") as f:
    hollow = bytearray(f.read())
os.remove(path)
sof = hollow.find(b"\xff\xc0")
hollow[sof + 5:sof + 9] = struct.pack(">HH", 50000, 50000)
write("baseline-420-50000x50000-hollow.jpg", bytes(hollow), "refused")
write("progressive-444-6000x6000-hollow.jpg", progressive("1x1", 6000, 6000, holding=False), "shown 6000 6000")
# The same arithmetic-coded: its coding may spend less than a bit on a
# block, but no real picture comes near 64 blocks a byte. Refused beyond
# the limit (the decoder would pass over 39 million blocks for the filler
# it decodes after the data's end), shown with what it holds within it.
def arithmetic(width, height):
    path = os.path.join(out, "small.jpg")
    subprocess.run(["convert", "-size", "64x48", "gradient:red-blue", "-sampling-factor", "2x2", "-quality", "90",
                    path], check=True)
    coded = bytearray(subprocess.run(["jpegtran", "-arithmetic", path], check=True, capture_output=True).stdout)
    os.remove(path)
    sof = coded.find(b"\xff\xc9")
    assert sof > 0, "no arithmetic frame"
    coded[sof + 5:sof + 9] = struct.pack(">HH", height, width)
    return bytes(coded)


write("arithmetic-420-50000x50000-hollow.jpg", arithmetic(50000, 50000), "refused")
write("arithmetic-420-6000x6000-hollow.jpg", arithmetic(6000, 6000), "shown 6000 6000")
# A progressive 6,000 x 6,600 that repeats its last scan 20,000 times: each
# scan is a pass over the picture's blocks, for a few bytes; refused at the
# most scans real encoders write, in a moment.
bomb = progressive("1x1", 6000, 6600, holding=False)
last_scan = [s for m, s in segments(bomb) if m == 0xDA][-1]
write("progressive-20000-scans.jpg", bomb[:-2] + last_scan * 20000 + b"\xff\xd9", "refused")
# A real one, small, whole.
subprocess.run(["convert", "-size", "96x64", "gradient:yellow-navy", "-interlace", "JPEG", "-sampling-factor", "1x1",
                "-quality", "95", os.path.join(out, "progressive-real.jpg")], check=True)
manifest.append("progressive-real.jpg shown 96 64")
magick_pixels("progressive-real.jpg")

# ---- Metafiles ---------------------------------------------------------------

def emf_record(kind, fields):
    return struct.pack("<II", kind, 8 + len(fields)) + fields


def emf(records, side=100, objects=3):
    """An enhanced metafile of side x side pixels at 96 dpi (its reference
    device of 96 dpi too): header, a red and a blue brush, the records, the
    end."""
    frame = side * 2540 // 96
    body = (emf_record(39, struct.pack("<IIII", 1, 0, 0x0000FF, 0)) +
            emf_record(39, struct.pack("<IIII", 2, 0, 0xFF0000, 0)) +
            emf_record(37, struct.pack("<I", 1)) + b"".join(records) + emf_record(14, struct.pack("<III", 0, 16, 20)))
    header = (struct.pack("<iiii", 0, 0, side - 1, side - 1) + struct.pack("<iiii", 0, 0, frame, frame) +
              struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, 88 + len(body), 4 + len(records), objects, 0, 0, 0, 0) +
              struct.pack("<iiii", 9600, 9600, 2540, 2540))
    return emf_record(1, header) + body


BOUNDS = struct.pack("<iiii", 0, 0, 99, 99)
# The forms that ended the program: a valid header, a brush and one drawing
# record whose count or offset lies beyond its own bytes.
write("emf-polyline16-0x10000000-points.emf",
      emf([emf_record(87, BOUNDS + struct.pack("<Ihh", 0x10000000, 10, 10))]), "refused")
text = struct.pack("<Iff", 1, 0, 0)
write("emf-exttextoutw-0x7FFFFFFF-chars.emf",
      emf([emf_record(84, BOUNDS + text + struct.pack("<iiIIIiiiiI", 10, 10, 0x7FFFFFFF, 76, 0, 0, 0, 99, 99, 0) +
                      "Keln".encode("utf-16-le"))]), "refused")
write("emf-exttextoutw-string-at-0x7FFFFF00.emf",
      emf([emf_record(84, BOUNDS + text + struct.pack("<iiIIIiiiiI", 10, 10, 2, 0x7FFFFF00, 0, 0, 0, 99, 99, 0) +
                      "Keln".encode("utf-16-le"))]), "refused")
write("emf-polygon-0x0FFFFFFF-points.emf",
      emf([emf_record(3, BOUNDS + struct.pack("<I6i", 0x0FFFFFFF, 10, 10, 90, 10, 50, 90))]), "refused")
write("emf-polypolygon16-counts-2-31.emf",
      emf([emf_record(91, BOUNDS + struct.pack("<IIII6h", 2, 3, 0x80000000, 0x80000003, 10, 10, 90, 10, 50, 90))]),
      "refused")


def wmf_record(function, *params):
    return struct.pack(f"<IH{len(params)}H", 3 + len(params), function, *params)


def placeable_wmf(records, side):
    """A placeable Windows metafile of side x side pixels at 96 units an
    inch: its window, a red brush, the records, the end."""
    body = (wmf_record(0x020B, 0, 0) + wmf_record(0x020C, side, side) + wmf_record(0x02FC, 0, 0x00FF, 0, 0) +
            wmf_record(0x012D, 0) + b"".join(records) + wmf_record(0x0000))
    head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, side, side, 96, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", head):
        checksum ^= word
    return (head + struct.pack("<H", checksum) + struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(body)) // 2, 1, 16, 0) +
            body)


write("wmf-polygon-0x7FFF-points.wmf", placeable_wmf([wmf_record(0x0324, 0x7FFF, 10, 10)], 100), "refused")
write("wmf-selectobject-beyond-table.wmf", placeable_wmf([wmf_record(0x012D, 9)], 100), "refused")

# Work beyond what the file holds: 1,000 fills of the whole of a 6,000 x
# 6,000 picture in 100 KB, by pattern (a blit of the brush) and by flood
# fills (24 KB), in brushes taking turns. Refused once the playback has
# painted the picture's area many times over, as no real drawing does.
# A drawing of as many pixels with a few whole fills and 20,000 small
# shapes shows.
def pattern_fill(side):
    return emf_record(76, struct.pack("<iiii", 0, 0, side - 1, side - 1) +
                      struct.pack("<iiiiIii", 0, 0, side, side, 0x00F00021, 0, 0) +
                      struct.pack("<6f", 1, 0, 0, 1, 0, 0) + struct.pack("<IIIIII", 0, 0, 0, 0, 0, 0))


def select(brush):
    return emf_record(37, struct.pack("<I", brush))


fills = []
for i in range(1000):
    fills += [select(1 + i % 2), pattern_fill(6000)]
write("emf-1000-pattern-fills-6000.emf", emf(fills, 6000), "refused")
floods = []
for i in range(1000):
    # Up to a border of a colour the picture never has: the whole of it.
    floods += [select(1 + i % 2), emf_record(53, struct.pack("<iiII", 3000, 3000, 0x00123456, 0))]
write("emf-1000-flood-fills-6000.emf", emf(floods, 6000), "refused")
shapes = [select(1), pattern_fill(6000), select(2), pattern_fill(6000)]
for i in range(20000):
    x, y = (i * 37) % 5960, (i * 53) % 5960
    shapes += [select(1 + i % 2), emf_record(43, struct.pack("<iiii", x, y, x + 40, y + 40))]
write("emf-20000-shapes-6000.emf", emf(shapes, 6000), "shown 6000 6000")

with open(os.path.join(out, "manifest.txt"), "w") as f:
    f.write("\n".join(manifest) + "\n")
