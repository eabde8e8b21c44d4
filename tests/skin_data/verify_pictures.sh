#!/bin/sh
# Checks with the Linux picture tools what test_skin_data wrote: the PNGs
# it painted (well-formed, and the blended pixel of the draw modes) and the
# synthetic skin's BMP pictures and description.
set -eu
dir="$1"
cd "$dir"
fail() { echo "FAIL: $*"; exit 1; }
pixel() { convert "$1" -format "%[pixel:p{$2}]" info: ; }

for f in skin_bitmap_draw_modes.png skin_blur.png skin_morph_kinds.png synthetic_skin_frame.png; do
  pngcheck -q "$f" >/dev/null || fail "$f is not a valid PNG"
done
[ "$(identify -format '%wx%h' skin_bitmap_draw_modes.png)" = "60x20" ] || fail "draw modes size"
# Half-transparent red over white; the key hole shows the white under it.
[ "$(pixel skin_bitmap_draw_modes.png 25,0)" = "srgb(254,126,126)" ] || fail "blend pixel $(pixel skin_bitmap_draw_modes.png 25,0)"
[ "$(pixel skin_bitmap_draw_modes.png 50,10)" = "srgb(255,255,255)" ] || fail "key pixel"

s=written_skin
[ "$(identify -format '%wx%h' $s/frame.bmp)" = "40x30" ] || fail "frame.bmp"
[ "$(pixel $s/frame.bmp 0,0)" = "srgb(0,0,128)" ] || fail "frame navy $(pixel $s/frame.bmp 0,0)"
[ "$(pixel $s/frame.bmp 5,0)" = "srgb(192,192,192)" ] || fail "frame silver"
[ "$(pixel $s/buttons.bmp 19,0)" = "srgb(0,255,0)" ] || fail "buttons lime"
for section in VERSION PICTURES FORMINFO SKINOBJECTS SKINCONTROLS; do
  grep -q "^\[$section\]" $s/skin.ini || fail "skin.ini lacks $section"
done

# The synthetic skin's container, unpacked with Python's zlib: the header,
# the packed stream's version, flags and BMP images, and the description.
python3 - synthetic_skin.skn <<'PY' || fail "container layout"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
version, n = struct.unpack_from("<ii", data, 0)
assert version == 2 and n == len(data) - 8, (version, n, len(data))
packed = zlib.decompress(data[8:])
assert struct.unpack_from("<i", packed, 0)[0] == 2
pos = 4
def bmp(name):
    global pos
    assert packed[pos:pos + 2] == b"BM"
    size = struct.unpack_from("<I", packed, pos + 2)[0]
    open(name, "wb").write(packed[pos:pos + size])
    pos += size
for flag, name in zip([0, 1, 0, 1, 1], ["packed_picture.bmp", None, "packed_mask.bmp", None, None]):
    assert packed[pos] == flag, (pos, packed[pos], flag)
    pos += 1
    if flag == 0:
        bmp(name)
assert struct.unpack_from("<i", packed, pos)[0] == 2
pos += 4
bmp("packed_active0.bmp")
bmp("packed_active1.bmp")
text = packed[pos:].decode("cp1252")
assert text.startswith("[VERSION]\r\nskinname=Proef\r\n"), text[:40]
PY
[ "$(identify -format '%m %wx%h' packed_picture.bmp)" = "BMP3 40x30" ] || fail "packed picture"
[ "$(pixel packed_picture.bmp 5,0)" = "srgb(192,192,192)" ] || fail "packed picture pixel"
[ "$(identify -format '%wx%h' packed_active1.bmp)" = "12x6" ] || fail "packed active picture"
[ "$(pixel packed_active0.bmp 3,3)" = "srgb(0,255,0)" ] || fail "packed active pixel"
echo "pictures ok"
