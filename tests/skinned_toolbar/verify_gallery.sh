#!/bin/sh
# Checks with the Linux picture tools the skin galleries test_skinned_toolbar
# painted: one well-formed PNG per built-in skin, all of one size, and a
# pixel of Leopard's hot menu item body.
set -eu
dir="$1"
cd "$dir"
fail() { echo "FAIL: $*"; exit 1; }
pixel() { convert "$1" -format "%[pixel:p{$2}]" info: ; }
# Each named PNG is well formed, and all have one size.
same_size_pngs() {
  size=""
  for png in "$@"; do
    pngcheck -q "$png" >/dev/null || fail "$png is not a valid PNG"
    s=$(identify -format '%wx%h' "$png")
    [ -z "$size" ] || [ "$s" = "$size" ] || fail "$png size $s"
    size=$s
  done
}

count=0
for f in Aluminum Athen Dream Eos Human Leopard Xito Office_XP Office_2003 Office_2007_Blue Office_2007_Black \
         Office_2007_Silver; do
  png="skin_gallery_$f.png"
  pngcheck -q "$png" >/dev/null || fail "$png is not a valid PNG"
  [ "$(identify -format '%wx%h' "$png")" = "730x1130" ] || fail "$png size $(identify -format '%wx%h' "$png")"
  count=$((count + 1))
done
[ "$count" = 12 ] || fail "gallery count"
# MenuItem (row 19), HotTrack (column 2): 130 + 2 * 100 + 4 + 3, 20 + 19 * 30 + 2 + 3.
[ "$(pixel skin_gallery_Leopard.png 337,595)" = "srgb(57,116,216)" ] || fail "Leopard hot menu item $(pixel skin_gallery_Leopard.png 337,595)"
# The panels, group boxes and track bars in the classic look, the themed
# Default skin and Leopard: valid pictures of one size.
same_size_pngs panels_Classic.png panels_Default.png panels_Leopard.png
# A skinned toolbar and its open menu in three skins: valid pictures.
for f in Default Leopard Office_2003; do
  for png in "skinned_toolbar_$f.png" "skinned_menu_$f.png"; do
    pngcheck -q "$png" >/dev/null || fail "$png is not a valid PNG"
  done
done
# The colour picker, open on each of its three tabs in two skins.
for skin in Default Leopard; do
  for tab in 0 1 2; do
    png="color_picker_${skin}_$tab.png"
    pngcheck -q "$png" >/dev/null || fail "$png is not a valid PNG"
    [ "$(identify -format '%wx%h' "$png")" = "217x207" ] || fail "$png size $(identify -format '%wx%h' "$png")"
  done
done
# A shrunk skinned toolbar with its chevron popup open, in two skins: valid
# pictures of one size that the skins paint differently.
for f in Leopard Office_2003; do
  pngcheck -q "skinned_chevron_$f.png" >/dev/null || fail "skinned_chevron_$f.png is not a valid PNG"
done
a=skinned_chevron_Leopard.png
b=skinned_chevron_Office_2003.png
[ "$(identify -format '%wx%h' "$a")" = "$(identify -format '%wx%h' "$b")" ] || fail "chevron pictures differ in size"
diff=$(compare -metric AE "$a" "$b" null: 2>&1 || true)
[ "${diff%% *}" != "0" ] || fail "the chevron pictures do not follow the skin"
# Tab rows with tabs hidden for room and the active tab merged with the
# pane, in three looks: valid pictures of one size.
same_size_pngs tabs_merged_Themes.png tabs_merged_Classic.png tabs_merged_Leopard.png
# Tab controls in four looks and title-bar forms in four looks: valid
# pictures of one size each.
same_size_pngs tabs_Classic.png tabs_Default.png tabs_Leopard.png tabs_Office_2007_Blue.png
same_size_pngs titlebar_Default.png titlebar_Default_classic.png titlebar_Leopard.png titlebar_OfficeXP.png
pngcheck -q titlebar_Leopard_maximised.png >/dev/null || fail "titlebar_Leopard_maximised.png is not a valid PNG"
# Right-to-left labels and radio groups as the X server's root window held them.
pngcheck -q reading_order_root.png >/dev/null || fail "reading_order_root.png is not a valid PNG"
# The Office XP status bar (its top at y 97 of 120): a white edge one pixel
# below its top, and the separator's white line crossing the bar.
png=office_status_bar.png
pngcheck -q "$png" >/dev/null || fail "$png is not a valid PNG"
white=$(convert "$png" -crop 300x1+0+98 txt:- | grep -ci '#FFFFFF' || true)
[ "$white" -ge 290 ] || fail "$png edge row has $white white pixels"
line=$(convert "$png" -crop 280x1+10+108 txt:- | grep -ci '#FFFFFF' || true)
[ "$line" = 1 ] || fail "$png has $line white pixels across the bar, not one separator line"
# Two toolbars sharing a row, 44 pixels thick, in two skins (as the screen
# showed them): one size, painted differently, and the thin toolbar's
# captions (the dark ink right of x 268) in the middle of the row.
same_size_pngs toolbar_row_Leopard.png toolbar_row_Office_2007_Black.png
diff=$(compare -metric AE toolbar_row_Leopard.png toolbar_row_Office_2007_Black.png null: 2>&1 || true)
[ "${diff%% *}" != "0" ] || fail "the toolbar row pictures do not follow the skin"
for png in toolbar_row_Leopard.png toolbar_row_Office_2007_Black.png; do
  box=$(convert "$png" -crop 200x48+268+0 +repage -colorspace gray -threshold 20% -negate -format '%@' info:)
  h=$(echo "$box" | sed 's/^[0-9]*x\([0-9]*\)+.*/\1/')
  y=$(echo "$box" | sed 's/.*+//')
  mid=$((2 * y + h))
  [ "$mid" -ge 44 ] && [ "$mid" -le 52 ] || fail "$png captions at $box, not across the middle of the row"
done
# Each skin's status bar and title bar as the gallery paints them (rows 10
# and 17, the normal state, sampled 2 pixels inside the top and bottom of
# the cell) in the colours the screen test of the running program expects
# of that skin: within 10 per channel, 24 for Aluminum's brushed status bar.
near() { # picture x y expected-hex allowed what
  got=$(convert "$1" -format '%[hex:p{'"$2,$3"'}]' info:)
  for i in 1 3 5; do
    g=$((0x$(echo "$got" | cut -c$i-$((i + 1))))) w=$((0x$(echo "$4" | cut -c$i-$((i + 1)))))
    d=$((g - w))
    [ ${d#-} -le "$5" ] || fail "$6 shows $got, the skin paints $4"
  done
}
while read -r f title_top title_bottom status_top status_bottom; do
  png="skin_gallery_$f.png"
  allowed=10
  [ "$f" = Aluminum ] && allowed=24
  near "$png" 180 324 "$status_top" "$allowed" "$f status bar top"
  near "$png" 180 345 "$status_bottom" "$allowed" "$f status bar bottom"
  near "$png" 180 534 "$title_top" 10 "$f title bar top"
  near "$png" 180 555 "$title_bottom" 10 "$f title bar bottom"
done <<EOF
Aluminum e3e3e3 b8b8b8 cbcbcb c8c8c8
Athen eeeeee cbcbcb ededed d7d7d7
Dream f1f5f7 c8d1d6 e4ebef c8d1d7
Eos 5d7894 415973 d8e0e7 bdc8d2
Human e7e1da d4cbc0 e4ded7 e4ded7
Leopard c3c5c2 979799 c3c5c2 979799
Office_2003 fafafa f5f5f5 f5f5f5 f5f5f5
Office_2007_Black 575757 393939 c5c5c5 a1a1a1
Office_2007_Blue e1ecfa c5daf5 d5e5f8 c9ddf8
Office_2007_Silver eceef1 d4d8df e0e3e9 cbcfd7
Office_XP cecece cecece f5f5f5 f5f5f5
Xito fdfdfd eeeeee f6f6f6 e7e7e7
EOF
echo "gallery ok"
