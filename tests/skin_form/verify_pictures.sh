#!/bin/sh
# Checks with the Linux picture tools the PNGs that test_skin_form painted.
set -eu
cd "$1"
fail() { echo "FAIL: $*"; exit 1; }
pixel() { convert "$1" -format "%[pixel:p{$2}]" info: ; }
for f in menu_default.png menu_skinned.png menu_scrolling.png images_menu_default.png hint_skinned.png \
         editmenu_skinned.png inactive_veiled.png inactive_blurred.png tabs_scroller_default.png \
         tabs_scroller_skinned.png \
         skinned_frame_active.png skinned_frame_inactive.png default_frame.png \
         menubar_default.png menubar_overflow.png menubar_skinned.png mdi_form.png mdi_form_maximized.png \
         mdi_form_skinned.png mdi_tabs_default.png mdi_tabs_skinned.png \
         glow_caption_button.png inactive_client_effect.png logo_client.png; do
  pngcheck -q "$f" >/dev/null || fail "$f is not a valid PNG"
done
[ "$(pixel menu_skinned.png 1,1)" = "srgb(0,0,128)" ] || fail "skinned menu frame $(pixel menu_skinned.png 1,1)"
[ "$(pixel hint_skinned.png 1,1)" = "srgb(0,128,128)" ] || fail "skinned hint frame $(pixel hint_skinned.png 1,1)"
# White under the red background at 170 of 255: about (255, 85, 85).
g=$(convert inactive_veiled.png -format "%[fx:int(255*p{20,40}.g+0.5)]" info:)
[ "$g" -ge 82 ] && [ "$g" -le 88 ] || fail "veiled client $(pixel inactive_veiled.png 20,40)"
[ "$(pixel tabs_scroller_skinned.png 220,10)" = "srgb(0,255,0)" ] || fail "skinned tab scroller"
# The frame's borders, caption and close button, active and inactive.
[ "$(pixel skinned_frame_active.png 2,150)" = "srgb(0,128,128)" ] || fail "skinned frame border"
[ "$(pixel skinned_frame_active.png 397,150)" = "srgb(0,128,128)" ] || fail "skinned frame right border"
[ "$(pixel skinned_frame_active.png 200,2)" = "srgb(0,0,128)" ] || fail "active caption"
[ "$(pixel skinned_frame_inactive.png 200,2)" = "srgb(128,128,128)" ] || fail "inactive caption"
[ "$(pixel skinned_frame_active.png 385,5)" = "srgb(255,0,0)" ] || fail "close button"
# The skinned menu bar's fixed left end and its first item.
[ "$(pixel menubar_skinned.png 4,15)" = "srgb(192,192,192)" ] || fail "menu bar end $(pixel menubar_skinned.png 4,15)"
[ "$(pixel menubar_skinned.png 11,4)" = "srgb(0,0,128)" ] || fail "menu bar item $(pixel menubar_skinned.png 11,4)"
# The MDI form on screen with its bars in the skin: the bar, the strip under the tabs.
[ "$(pixel mdi_form_skinned.png 400,36)" = "srgb(0,128,128)" ] || fail "skinned menu bar on screen"
[ "$(pixel mdi_form_skinned.png 400,72)" = "srgb(128,0,0)" ] || fail "tabs strip on screen"
[ "$(pixel mdi_tabs_skinned.png 100,22)" = "srgb(128,0,0)" ] || fail "tabs strip"
# The logo in the middle of the skinned client area, the skin's cream around it.
centre=$(pixel logo_client.png "$(identify -format "%[fx:int(w/2)],%[fx:int(h/2)]" logo_client.png)")
[ "$centre" = "srgb(255,0,0)" ] || fail "logo centre $centre"
[ "$(pixel logo_client.png 2,2)" = "srgb(255,250,220)" ] || fail "logo background $(pixel logo_client.png 2,2)"
echo ok
