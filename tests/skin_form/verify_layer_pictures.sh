#!/bin/sh
# Checks with the Linux picture tools the pictures of the layered border.
set -eu
cd "$1"
fail() { echo "FAIL: $*"; exit 1; }
pixel() { convert "$1" -format "%[pixel:p{$2}]" info: ; }
for f in layer_border_painted.png layer_border_screen.png; do
  pngcheck -q "$f" >/dev/null || fail "$f is not a valid PNG"
done
# Made only where the display activates the test form.
if [ -e layer_fullborder_screen.png ]; then
  pngcheck -q layer_fullborder_screen.png >/dev/null || fail "layer_fullborder_screen.png is not a valid PNG"
fi
# The form inside its border, and the top part at 200 of 255 over white:
# picture row 5 is (110, 0, 130), premultiplied and blended.
[ "$(pixel layer_border_painted.png 200,150)" = "srgb(255,250,240)" ] || fail "form $(pixel layer_border_painted.png 200,150)"
[ "$(pixel layer_border_painted.png 200,5)" = "srgb(141,55,156)" ] || fail "top border $(pixel layer_border_painted.png 200,5)"
echo ok
