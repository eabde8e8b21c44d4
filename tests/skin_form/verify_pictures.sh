#!/bin/sh
# Checks with the Linux picture tools the PNGs that test_skin_form painted.
set -eu
cd "$1"
fail() { echo "FAIL: $*"; exit 1; }
pixel() { convert "$1" -format "%[pixel:p{$2}]" info: ; }
for f in menu_default.png menu_skinned.png menu_scrolling.png images_menu_default.png hint_skinned.png; do
  pngcheck -q "$f" >/dev/null || fail "$f is not a valid PNG"
done
[ "$(pixel menu_skinned.png 1,1)" = "srgb(0,0,128)" ] || fail "skinned menu frame $(pixel menu_skinned.png 1,1)"
[ "$(pixel hint_skinned.png 1,1)" = "srgb(0,128,128)" ] || fail "skinned hint frame $(pixel hint_skinned.png 1,1)"
echo ok
