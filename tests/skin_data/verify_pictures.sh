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
echo "pictures ok"
