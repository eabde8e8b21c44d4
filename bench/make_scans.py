#!/usr/bin/env python3
"""Scans as a genealogist makes them, for the preview's scan benchmark: a
register page at A3 (7,016 x 9,921) and a map at A1 (14,043 x 19,866), both
600 dpi RGB, paper with the grain of a scanner's noise and lines of ink.
Each in every form the preview reads:

    <size>_lzw_strips.tif    LZW, strips of 16 rows
    <size>_deflate.tif       deflate, strips of 16 rows
    <size>_lzw_tiles.tif     LZW, tiles of 256 x 256
    <size>_planar.tif        LZW, each colour a plane of its own
    <size>_jpeg_tiles.tif    JPEG in tiles of 256 x 256 (YCbCr, as libtiff writes it)
    <size>_jpeg_strips.tif   JPEG in strips of 16 rows
    <size>_16bit.tif         16 bits a sample, LZW strips
    <size>.png               PNG, deflate level 6
    <size>.jpg               JPEG, quality 90

The TIFF forms are libtiff's own (tiffcp) from an uncompressed picture
written here; the JPEG is cjpeg's. The uncompressed pictures are removed
once the forms are made.

    make_scans.py <output folder> [small]
"""
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app_preview"))
from tiff_parts import little_endian_ifd  # noqa: E402

out = sys.argv[1]
small = len(sys.argv) > 2 and sys.argv[2] == "small"
os.makedirs(out, exist_ok=True)

SIZES = [("a3", 7016, 9921), ("a1", 14043, 19866)]
if small:
    SIZES = [("a3", 1754, 2480), ("a1", 3511, 4967)]

# Paper: a level near 236 with the scanner's noise, a little warmer in red.
_grain = [0] * 256
for i in range(256):
    # A spread of about +-6 levels, most of it near the middle.
    d = ((i * 37) % 13) - 6
    _grain[i] = d
PAPER = [bytes(max(0, min(255, base + g)) for g in _grain) for base in (240, 234, 222)]
INK = bytes(max(0, min(255, 40 + g)) for g in _grain)


def scan_rows(width, height, wide=False):
    """The picture's rows of 8-bit RGB (or 16-bit when wide), top first:
    noisy paper with lines of 'writing' (dark runs) every 60 rows and the
    ruled lines of a register every 300."""
    for y in range(height):
        raw = os.urandom(width * 3)
        row = bytearray(width * 3)
        row[0::3] = raw[0::3].translate(PAPER[0])
        row[1::3] = raw[1::3].translate(PAPER[1])
        row[2::3] = raw[2::3].translate(PAPER[2])
        if y % 300 < 3:
            row[:] = raw.translate(INK)
        elif 20 < y % 60 < 44:
            # Words: runs of ink of a few dozen pixels between gaps.
            x = (y * 131) % 97
            while x < width - 200:
                n = 20 + (x * 17 + y) % 60
                row[x * 3:(x + n) * 3] = raw[x * 3:(x + n) * 3].translate(INK)
                x += n + 15 + (x * 13) % 40
        if wide:
            both = bytearray(len(row) * 2)
            both[0::2] = row
            both[1::2] = row
            row = both
        yield bytes(row)


def write_plain_tiff(path, width, height, bits):
    """An uncompressed RGB TIFF, little-endian, strips of 16 rows."""
    rows_per_strip = 16
    row_bytes = width * 3 * bits // 8
    strips = (height + rows_per_strip - 1) // rows_per_strip
    data_at = 8
    data_len = row_bytes * height
    ifd_at = data_at + data_len
    ifd_at += ifd_at & 1
    offsets = [data_at + i * rows_per_strip * row_bytes for i in range(strips)]
    counts = [min(rows_per_strip, height - i * rows_per_strip) * row_bytes for i in range(strips)]
    entries = [
        (256, 4, [width]), (257, 4, [height]), (258, 3, [bits] * 3), (259, 3, [1]), (262, 3, [2]),
        (273, 4, offsets), (277, 3, [3]), (278, 4, [rows_per_strip]), (279, 4, counts), (284, 3, [1]),
    ]
    with open(path, "wb") as f:
        f.write(b"II*\x00" + struct.pack("<I", ifd_at))
        for row in scan_rows(width, height, wide=bits == 16):
            f.write(row)
        if data_at + data_len < ifd_at:
            f.write(b"\x00")
        f.write(little_endian_ifd(entries, ifd_at))


def write_png(path, width, height):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    z = zlib.compressobj(6)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        pending = bytearray()
        for row in scan_rows(width, height):
            pending += b"\x00" + row
            if len(pending) >= 1 << 22:
                f.write(chunk(b"IDAT", z.compress(bytes(pending))))
                pending.clear()
        f.write(chunk(b"IDAT", z.compress(bytes(pending)) + z.flush()))
        f.write(chunk(b"IEND", b""))


def write_ppm(path, width, height):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        for row in scan_rows(width, height):
            f.write(row)


def tiffcp(args, source, target):
    subprocess.run(["tiffcp", "-m", "0"] + args + [source, target + ".part"], check=True)
    os.replace(target + ".part", target)


for name, w, h in SIZES:
    base = os.path.join(out, name)
    plain = base + "_plain.tif"
    forms = {
        "_lzw_strips.tif": ["-c", "lzw", "-r", "16"],
        "_deflate.tif": ["-c", "zip", "-r", "16"],
        "_lzw_tiles.tif": ["-c", "lzw", "-t", "-w", "256", "-l", "256"],
        "_planar.tif": ["-c", "lzw", "-p", "separate", "-r", "16"],
        "_jpeg_tiles.tif": ["-c", "jpeg:90", "-t", "-w", "256", "-l", "256"],
        "_jpeg_strips.tif": ["-c", "jpeg:90", "-r", "16"],
    }
    if not all(os.path.exists(base + f) for f in forms):
        write_plain_tiff(plain, w, h, 8)
        for suffix, args in forms.items():
            if not os.path.exists(base + suffix):
                tiffcp(args, plain, base + suffix)
        os.remove(plain)
    if not os.path.exists(base + "_16bit.tif"):
        write_plain_tiff(plain, w, h, 16)
        tiffcp(["-c", "lzw", "-r", "16"], plain, base + "_16bit.tif")
        os.remove(plain)
    if not os.path.exists(base + ".png"):
        write_png(base + ".png.part", w, h)
        os.replace(base + ".png.part", base + ".png")
    if not os.path.exists(base + ".jpg"):
        write_ppm(base + ".ppm", w, h)
        with open(base + ".jpg.part", "wb") as f:
            subprocess.run(["cjpeg", "-quality", "90", base + ".ppm"], stdout=f, check=True)
        os.replace(base + ".jpg.part", base + ".jpg")
        os.remove(base + ".ppm")
    print(name, w, h)
