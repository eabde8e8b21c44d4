#!/usr/bin/env python3
"""Real pictures of every kind the preview shows within its limits, and
ImageMagick's pixels of each (<file>.size, <file>.rgb), in "kinds" under
the output folder: JPEGs in every colour form (grey; YCbCr at 4:2:0, 4:2:2,
4:4:0 and 4:4:4; RGB; CMYK; YCCK), each baseline and progressive; TIFFs in
one tile padded to the format's multiple of 16 and in tiles of several
columns; an icon of three sizes. "manifest.txt" names each file and the
size the preview shows it at:

    <file> shown <width> <height>

    make_picture_kinds.py <output folder>
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from jpeg_parts import splice  # noqa: E402
from tiff_parts import little_endian_ifd  # noqa: E402

out = os.path.join(sys.argv[1], "kinds")
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
manifest = []
W, H = 301, 199  # odd sides: partial blocks and MCUs at the right and bottom


def path(name):
    return os.path.join(out, name)


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def magick_pixels(name, source=None):
    """ImageMagick's pixels of the file (or of `source`, the same picture)."""
    source = source or path(name)
    convert(source, "-depth", "8", "rgb:" + path(name) + ".rgb")
    size = subprocess.run(["identify", "-format", "%w %h\n", source], check=True, capture_output=True, text=True)
    with open(path(name) + ".size", "w") as f:
        f.write(size.stdout.splitlines()[0] + "\n")


def shown(name, width, height, source=None):
    manifest.append(f"{name} shown {width} {height}")
    magick_pixels(name, source)


convert("-size", f"{W}x{H}", "gradient:yellow-navy", "-swirl", "150", "-fill", "red", "-draw", "circle 90,60 110,80",
        "-fill", "white", "-draw", "rectangle 200,120 260,150", path("source.png"))

# ---- JPEG --------------------------------------------------------------------
for progressive in (False, True):
    lead = "progressive" if progressive else "baseline"
    interlace = ["-interlace", "JPEG"] if progressive else []
    name = f"{lead}-grey.jpg"
    convert(path("source.png"), "-colorspace", "Gray", *interlace, "-quality", "92", path(name))
    shown(name, W, H)
    for sampling, form in (("2x2", "420"), ("2x1", "422"), ("1x2", "440"), ("1x1", "444")):
        name = f"{lead}-ycbcr-{form}.jpg"
        convert(path("source.png"), "-sampling-factor", sampling, *interlace, "-quality", "92", path(name))
        shown(name, W, H)
    name = f"{lead}-ycck.jpg"  # ImageMagick writes CMYK as YCCK
    convert(path("source.png"), "-colorspace", "CMYK", *interlace, "-quality", "92", path(name))
    shown(name, W, H)
    # RGB and CMYK as stored, spliced from grey planes (CMYK inverted, as
    # Adobe's are): a scan a component.
    for form, colorspace, ids, negate in (("rgb", "sRGB", b"RGB", False), ("cmyk", "CMYK", b"\x01\x02\x03\x04", True)):
        planes = []
        for i in range(len(ids)):
            plane = path(f"plane{i}.pgm")
            convert(path("source.png"), "-colorspace", colorspace, "-channel", "RGBK"[i] if colorspace == "sRGB" else "CMYK"[i],
                    "-separate", *(["-negate"] if negate else []), "-depth", "8", plane)
            convert(plane, *interlace, "-quality", "92", path(f"plane{i}.jpg"))
            with open(path(f"plane{i}.jpg"), "rb") as f:
                planes.append(f.read())
        name = f"{lead}-{form}.jpg"
        with open(path(name), "wb") as f:
            f.write(splice(planes, list(ids), 0))
        shown(name, W, H)

# ---- TIFF --------------------------------------------------------------------
def tiff_rgb(width, height, tiles, tile_w, tile_h):
    """A little-endian tiled TIFF of 8-bit RGB, deflated tiles."""
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [8, 8, 8]), (259, 3, [8]), (262, 3, [2]),
               (277, 3, [3]), (284, 3, [1]), (322, 4, [tile_w]), (323, 4, [tile_h])]
    data = bytearray(b"II*\x00\x00\x00\x00\x00")
    offsets = []
    for t in tiles:
        offsets.append(len(data))
        data += t
        if len(data) % 2:
            data += b"\x00"
    entries += [(324, 4, offsets), (325, 4, [len(t) for t in tiles])]
    entries.sort()
    ifd_at = len(data)
    data[4:8] = struct.pack("<I", ifd_at)
    return bytes(data) + little_endian_ifd(entries, ifd_at)


convert(path("source.png"), "-depth", "8", "rgb:" + path("source.rgb"))
with open(path("source.rgb"), "rb") as f:
    rgb = f.read()


def tiles_of(tile_w, tile_h):
    """The source's tiles, row by row, each padded with zeros to its size."""
    tiles = []
    for top in range(0, H, tile_h):
        for left in range(0, W, tile_w):
            rows = []
            for y in range(top, top + tile_h):
                row = rgb[(y * W + left) * 3:(y * W + min(W, left + tile_w)) * 3] if y < H else b""
                rows.append(row.ljust(tile_w * 3, b"\x00"))
            tiles.append(zlib.compress(b"".join(rows), 9))
    return tiles


for name, tw, th in (("tiff-one-padded-tile.tif", 304, 208), ("tiff-tiles.tif", 128, 64)):
    with open(path(name), "wb") as f:
        f.write(tiff_rgb(W, H, tiles_of(tw, th), tw, th))
    shown(name, W, H)

# ---- Icon --------------------------------------------------------------------
# Images of 16, 32 and 48 pixels (PNG of 8-bit RGBA, as icons hold them);
# the preview shows the one of the system's icon size, 32.
images = []
for size in (16, 32, 48):
    convert(path("source.png"), "-resize", f"{size}x{size}!", "-depth", "8", "PNG32:" + path(f"icon{size}.png"))
    with open(path(f"icon{size}.png"), "rb") as f:
        images.append((size, f.read()))
directory = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, image in images:
    directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
    offset += len(image)
with open(path("icon-16-32-48.ico"), "wb") as f:
    f.write(directory + b"".join(image for _, image in images))
shown("icon-16-32-48.ico", 32, 32, path("icon32.png"))

with open(os.path.join(out, "manifest.txt"), "w") as f:
    f.write("\n".join(manifest) + "\n")
