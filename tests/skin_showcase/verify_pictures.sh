#!/bin/sh
# Checks with the Linux picture tools what test_skin_showcase grabbed from
# the screen and the skin file it wrote.
set -eu
cd "$1"
fail() { echo "FAIL: $*"; exit 1; }
# The colour of a pixel as three numbers.
rgb() { convert "$1" -format "%[fx:int(255*p{$2}.r)] %[fx:int(255*p{$2}.g)] %[fx:int(255*p{$2}.b)]" info: ; }
luma() { set -- $(rgb "$1" "$2"); echo $(( ($1 * 3 + $2 * 6 + $3) / 10 )); }
for f in showcase_form.png showcase_panel.png showcase_group.png showcase_combo.png showcase_list.png \
         showcase_hscroll.png showcase_vscroll.png showcase_status.png showcase_button.png showcase_button_hot.png \
         showcase_pressed.png showcase_disabled.png showcase_menubutton.png showcase_vupdown.png \
         showcase_hupdown.png showcase_combo_open.png showcase_caption_hot.png; do
  pngcheck -q "$f" >/dev/null || fail "$f is not a valid PNG"
  # Real art: many colours, not a few flat blocks.
  n=$(convert "$f" -format %k info:)
  [ "$n" -ge 12 ] || fail "$f has only $n colours"
done
# The pictures of the skin are BMP files ImageMagick reads at their sizes.
[ "$(identify -format %wx%h kelnor_avond/frame.bmp)" = "240x160" ] || fail "frame picture"
[ "$(identify -format %wx%h kelnor_avond/controls.bmp)" = "360x264" ] || fail "controls picture"
# The skin file: a container (version 2, a length) around one zlib stream.
python3 - kelnor_avond.skn <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
version, n = struct.unpack("<ii", data[:8])
assert version == 2 and n == len(data) - 8, (version, n, len(data))
packed = zlib.decompress(data[8:])
assert struct.unpack("<i", packed[:4])[0] == 2
assert b"[SKINCONTROLS]" in packed and b"Kelnor Avond" in packed
PY
# The caption is lighter at the top than lower down, and blue.
[ "$(luma showcase_form.png 100,6)" -gt "$(luma showcase_form.png 100,26)" ] || fail "caption gradient"
set -- $(rgb showcase_form.png 100,26)
[ "$3" -gt $(( $1 + 40 )) ] || fail "caption colour $*"
# A hot button is warm (orange), the normal one cool.
set -- $(rgb showcase_button_hot.png 60,20)
[ "$1" -gt $(( $3 + 40 )) ] || fail "hot button $*"
set -- $(rgb showcase_button.png 60,20)
[ "$3" -ge "$1" ] || fail "normal button $*"
echo ok
