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
# The screen with the form's caption in the full border's top window, at
# the border's alpha of 200 over the bare display: the caption band holds
# bright text and the lime of its glow.
f=layer_caption_root.png
pngcheck -q "$f" >/dev/null || fail "$f is not a valid PNG"
band() { convert "$f" -crop 390x9+100+90 +repage "$@" info: ; }
[ "$(band -format '%[fx:maxima.g>0.6]')" = 1 ] || fail "no caption text in $f"
[ "$(band -fx 'g-max(r,b)' -format '%[fx:maxima.g>0.08]')" = 1 ] || fail "no glow in $f"
# The real-art skin's layered caption: in its blue band the warm glow
# around the text (red well above blue); the client below has none.
f=layer_art_caption_root.png
pngcheck -q "$f" >/dev/null || fail "$f is not a valid PNG"
warm() { convert "$f" -crop "$1" +repage -fx 'r-b' -format '%[fx:maxima.r>0.2]' info: ; }
[ "$(warm 300x30+124+110)" = 1 ] || fail "no glow in the caption band of $f"
[ "$(warm 300x30+124+150)" = 0 ] || fail "glow below the caption band of $f"
echo ok
