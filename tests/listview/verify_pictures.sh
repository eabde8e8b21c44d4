#!/bin/sh
# Checks with the Linux picture tools what test_listview painted and the
# link cursor the program carries (as scripts/make_cursors.py drew it).
set -eu
dir="$1"
cursor="$2"
fail() { echo "FAIL: $*"; exit 1; }
pixel() { convert "$1" -format "%[pixel:p{$2}]" info: ; }

cd "$dir"
for f in listview_cells.png listview_wallpaper.png listview_hand_cursor.png; do
  pngcheck -q "$f" >/dev/null || fail "$f is not a valid PNG"
done
# The wallpaper tile (red, blue, a green last row) right of the short caption.
[ "$(pixel listview_wallpaper.png 67,2)" = "srgb(40,40,200)" ] || fail "wallpaper blue $(pixel listview_wallpaper.png 62,2)"
[ "$(pixel listview_wallpaper.png 62,5)" = "srgb(40,160,40)" ] || fail "wallpaper green"
# The hand as Windows drew it over grey, and the file itself.
[ "$(pixel listview_hand_cursor.png 5,3)" = "srgb(255,255,255)" ] || fail "drawn hand"
[ "$(identify -format '%m %wx%h' "$cursor")" = "CUR 32x32" ] || fail "cursor file $(identify "$cursor")"
[ "$(pixel "$cursor" 5,3)" = "srgba(255,255,255,1)" ] || fail "cursor finger"
[ "$(pixel "$cursor" 5,0)" = "srgba(0,0,0,1)" ] || fail "cursor outline"
[ "$(pixel "$cursor" 25,25)" = "srgba(0,0,0,0)" ] || fail "cursor transparency $(pixel "$cursor" 25,25)"
python3 - "$cursor" <<'PY' || fail "cursor hot spot"
import struct, sys
data = open(sys.argv[1], "rb").read()
reserved, kind, count = struct.unpack_from("<HHH", data, 0)
hx, hy = struct.unpack_from("<HH", data, 10)
assert (reserved, kind, count) == (0, 2, 1), (reserved, kind, count)
assert (hx, hy) == (5, 0), (hx, hy)
PY
echo "listview pictures and cursor verified"
