#!/bin/sh
# Checks with the Linux picture tools the PNGs of the combo box that test_skin_combo painted.
set -eu
cd "$1"
fail() { echo "FAIL: $*"; exit 1; }
pixel() { convert "$1" -format "%[pixel:p{$2}]" info: ; }
for f in combo_default_closed.png combo_default_open.png combo_skinned_closed.png combo_skinned_open.png \
         combo_skinned_free_height.png combo_skinned_list_open.png combo_default_extent.png; do
  pngcheck -q "$f" >/dev/null || fail "$f is not a valid PNG"
done
[ "$(identify -format '%wx%h' combo_default_closed.png)" = "125x21" ] || fail "closed box size"
# The open viewer-size box: the box and its seven-row list of 144 pixels under it.
[ "$(identify -format '%wx%h' combo_default_open.png)" = "125x165" ] || fail "open box size"
[ "$(pixel combo_skinned_closed.png 90,10)" = "srgb(128,0,0)" ] || fail "skinned button $(pixel combo_skinned_closed.png 90,10)"
[ "$(pixel combo_skinned_open.png 0,10)" = "srgb(0,128,0)" ] || fail "active skinned frame"
# The skinned drop-down: its frame, a row and the selected fourth row from the list record.
[ "$(pixel combo_skinned_list_open.png 0,60)" = "srgb(0,0,128)" ] || fail "skinned list frame"
[ "$(pixel combo_skinned_list_open.png 88,30)" = "srgb(230,140,30)" ] || fail "skinned row"
[ "$(pixel combo_skinned_list_open.png 88,78)" = "srgb(40,90,200)" ] || fail "skinned selected row"
# Eight rows, the frame and the extent bar of 19 under the box.
[ "$(identify -format '%wx%h' combo_default_extent.png)" = "125x204" ] || fail "list with extent bar size"
echo ok
