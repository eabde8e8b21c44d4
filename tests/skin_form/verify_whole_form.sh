#!/bin/sh
# Checks with the Linux picture tools the borderless skinned form that
# test_skin_form painted and grabbed from the screen.
set -eu
cd "$1"
fail() { echo "FAIL: $*"; exit 1; }
pixel() { convert "$1" -format "%[pixel:p{$2}]" info: ; }
for f in whole_form.png whole_form_screen.png whole_form_hot.png whole_form_rolled.png; do
  pngcheck -q "$f" >/dev/null || fail "$f is not a valid PNG"
done
[ "$(identify -format %wx%h whole_form.png)" = "400x300" ] || fail "whole form size"
[ "$(identify -format %wx%h whole_form_rolled.png)" = "400x25" ] || fail "rolled-up size"
[ "$(pixel whole_form.png 200,2)" = "srgb(0,0,128)" ] || fail "caption band $(pixel whole_form.png 200,2)"
[ "$(pixel whole_form.png 397,150)" = "srgb(0,128,128)" ] || fail "right border"
[ "$(pixel whole_form.png 388,288)" = "srgb(255,255,0)" ] || fail "size grip"
[ "$(pixel whole_form_screen.png 382,12)" = "srgb(128,0,0)" ] || fail "close button"
[ "$(pixel whole_form_hot.png 382,12)" = "srgb(255,0,0)" ] || fail "hot close button"
[ "$(pixel whole_form_rolled.png 395,2)" = "srgb(128,128,0)" ] || fail "rolled-up right end"
echo ok
