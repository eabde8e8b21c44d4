#!/bin/sh
# Pictures as other programs write them, and the pixels ImageMagick shows of
# each ("outside" under the test program's working folder):
# - run-length bitmaps (8 and 4 bits a pixel) padded with thousands of
#   moves by nothing and bytes after their end, with runs, pixels given one
#   by one, moves that skip pixels, and ends of lines;
# - an icon of 32-bit images without AND masks, as Python's imaging
#   library writes them in its bitmap form (the alpha alone says what is
#   transparent), at 16 and 32 pixels: ImageMagick's pixels on white;
# - a drawing of 400 x 300 (shapes, dashed lines, text, a gradient and a
#   picture of yellow and cyan halves) exported by LibreOffice as an
#   enhanced and as a Windows metafile (drawing.emf, drawing.wmf), and a
#   traced map of long thin strokes and place names alike (map.emf, map.wmf).
set -eu
out=$1/outside
rm -rf "$out"
mkdir -p "$out"
cd "$out"
python3 - <<'PY'
import struct

def bmp(name, w, h, bits, compression, palette, data):
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, compression, len(data), 2835, 2835, len(palette), 0)
    with open(name, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + table + data)

nothing = bytes([0, 2, 0, 0]) * 3000  # moves by nothing
eol, eob = bytes([0, 0]), bytes([0, 1])

# 6 x 5, 8 bits; rows from the bottom.
palette = [((i * 37) % 256, (i * 91 + 40) % 256, (255 - i * 13) % 256) for i in range(256)]
data = (bytes([3, 10, 0, 3, 20, 21, 22, 0]) + eol + nothing +  # run of 3, then 3 one by one (padded)
        bytes([0, 2, 2, 0, 4, 30]) + eol +                     # skip 2, run of 4
        bytes([0, 6, 40, 41, 42, 43, 44, 45]) + eol + nothing + # 6 one by one
        bytes([2, 50, 0, 2, 1, 1, 3, 60]) + eob + bytes(200))  # run of 2, up one and right one, run of 3
bmp("rle8.bmp", 6, 5, 8, 1, palette, data)

# 7 x 4, 4 bits.
palette = [((i * 53) % 256, (i * 17 + 100) % 256, (i * 97) % 256) for i in range(16)]
data = (bytes([7, 0x12]) + eol + nothing +                     # run of 7 alternating 1 and 2
        bytes([0, 5, 0x34, 0x56, 0x70, 0]) + bytes([2, 0x99]) + eol +  # 5 one by one (padded), run of 2
        bytes([0, 2, 3, 0, 0, 3, 0xAB, 0xC0]) + eol + nothing + # skip 3, 3 one by one
        bytes([4, 0xDE, 0, 2, 1, 0, 2, 0xF1]) + eob + bytes(64))  # run of 4, skip 1, run of 2
bmp("rle4.bmp", 7, 4, 4, 2, palette, data)

# The icon: 32-bit images whose header gives twice the height and no mask
# follows the colour bits; the directory gives no colour planes.
def pixel(size, x, y):
    if x < size // 4:
        return (0, 0, 0, 0)  # transparent
    if y < size // 4:
        return (200, 30, 60, 128)  # half
    return ((x * 255) // size, (y * 255) // size, 90 + (size % 7), 255)

images = []
for size in (16, 32):
    rows = []
    for y in reversed(range(size)):
        rows.append(b"".join(struct.pack("<BBBB", b, g, r, a) for (r, g, b, a) in
                             (pixel(size, x, y) for x in range(size))))
    body = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(body), 0, 0, 0, 0)
    images.append((size, header + body))
directory = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, image in images:
    directory += struct.pack("<BBBBHHII", size, size, 0, 0, 0, 32, len(image), offset)
    offset += len(image)
with open("nomask.ico", "wb") as f:
    f.write(directory + b"".join(image for _, image in images))
PY
for f in rle8.bmp rle4.bmp; do
  convert "$f" -depth 8 rgb:"$f.rgb"
  identify -format '%w %h\n' "$f" >"$f.size"
done
n=0
for size in 16 32; do
  convert "nomask.ico[$n]" -background white -flatten -depth 8 rgb:"nomask.ico.$size.rgb"
  convert "nomask.ico[$n]" -format '%w %h\n' info: >"nomask.ico.$size.size"
  n=$((n + 1))
done

# The drawing, and the office program's metafiles of it.
python3 - <<'PY'
import base64, struct, zlib

def png(w, h, pixel):
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

halves = base64.b64encode(png(40, 20, lambda x, y: (255, 255, 0) if x < 20 else (0, 255, 255))).decode()
with open("drawing.svg", "w") as f:
    f.write(f"""<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="400" height="300">
<rect x="0" y="0" width="400" height="300" fill="#ffffff"/>
<rect x="20" y="20" width="160" height="100" fill="#d02020" stroke="#000000" stroke-width="3"/>
<ellipse cx="290" cy="80" rx="80" ry="50" fill="#2040c0"/>
<polygon points="40,280 120,160 200,280" fill="#20a040" stroke="#804000" stroke-dasharray="5,3"/>
<polyline points="220,280 260,180 300,260 360,170" fill="none" stroke="#000000" stroke-width="2"/>
<text x="230" y="220" font-size="24" fill="#000000">Kelnor</text>
<defs><linearGradient id="g"><stop offset="0" stop-color="#ffff00"/><stop offset="1" stop-color="#ff00ff"/></linearGradient></defs>
<rect x="300" y="230" width="90" height="60" fill="url(#g)"/>
<image x="330" y="135" width="60" height="30" preserveAspectRatio="none" xlink:href="data:image/png;base64,{halves}"/>
</svg>
""")
PY
# A traced map: 600 long thin strokes wandering over the page and 150 place
# names, as a genealogist traces a parish map (the office program writes
# each stroke's pieces as shapes of their own: some hundred thousand
# records).
python3 - <<'PY'
import math, random
random.seed(7)
W, H = 1600, 1200
out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}">',
       f'<rect x="0" y="0" width="{W}" height="{H}" fill="#fffef4"/>']
colours = ["#203040", "#6a4020", "#2050a0", "#407030", "#802020"]
for i in range(600):
    x, y = random.uniform(0, W), random.uniform(0, H)
    heading = random.uniform(0, 2 * math.pi)
    pts = []
    for k in range(24):
        heading += random.uniform(-0.35, 0.35)
        x = min(W - 1, max(1, x + 40 * math.cos(heading)))
        y = min(H - 1, max(1, y + 40 * math.sin(heading)))
        pts.append(f"{x:.1f},{y:.1f}")
    width = random.choice([0.8, 1, 1.5, 2, 3])
    out.append(f'<polyline points="{" ".join(pts)}" fill="none" stroke="{colours[i % 5]}" stroke-width="{width}"/>')
names = ["Aldeboarn", "Haskerdijken", "Oudehaske", "Nijehaske", "Westermeer", "Tjalleberd", "Gersloot", "Luinjeberd"]
for i in range(150):
    x, y = random.uniform(20, W - 200), random.uniform(30, H - 10)
    out.append(f'<text x="{x:.0f}" y="{y:.0f}" font-size="{random.choice([11, 13, 16, 20])}" '
               f'fill="#000000">{names[i % 8]} {i}</text>')
out.append("</svg>")
open("map.svg", "w").write("\n".join(out))
PY
for kind in emf wmf; do
  soffice -env:UserInstallation="file://$out/office" --headless --convert-to "$kind" drawing.svg map.svg >/dev/null 2>&1
  for name in drawing map; do
    [ -s "$name.$kind" ] || { echo "LibreOffice wrote no $name.$kind" >&2; exit 1; }
  done
done
rm -rf "$out/office"
