#!/bin/sh
# Checks with the Linux picture tools the PNGs that test_skin_controls painted.
set -eu
cd "$1"
fail() { echo "FAIL: $*"; exit 1; }
pixel() { convert "$1" -format "%[pixel:p{$2}]" info: ; }
for f in form_default.png form_skinned.png panel_default.png panel_skinned.png statusbar_skinned.png \
         scrollbar_default.png scrollbar_skinned.png speedbutton_morph.png \
         boxform_default.png boxform_skinned.png listbox_default.png listbox_skinned.png listbox_form_default.png; do
  pngcheck -q "$f" >/dev/null || fail "$f is not a valid PNG"
done
[ "$(identify -format '%wx%h' form_skinned.png)" = "$(identify -format '%wx%h' form_default.png)" ] || fail "form sizes"
[ "$(pixel form_skinned.png 60,60)" = "srgb(255,255,0)" ] || fail "skinned panel client $(pixel form_skinned.png 60,60)"
[ "$(pixel scrollbar_skinned.png 15,10)" = "srgb(0,255,0)" ] || fail "skinned thumb"
[ "$(pixel boxform_skinned.png 23,18)" = "srgb(255,0,255)" ] || fail "skinned hot up-down button"
[ "$(pixel boxform_skinned.png 85,9)" = "srgb(0,128,128)" ] || fail "sized up-down button frame"
[ "$(pixel listbox_skinned.png 70,33)" = "srgb(0,255,0)" ] || fail "skinned selected list row"
[ "$(pixel listbox_skinned.png 70,13)" = "srgb(128,128,0)" ] || fail "skinned list row"
# A row dragged between list boxes, as the X server's root window held it.
pngcheck -q listbox_drag_root.png >/dev/null || fail "listbox_drag_root.png is not a valid PNG"
echo ok
