#!/bin/sh
# TIFF files of one picture stored in each of the eight orientations, made
# with ImageMagick, and the pixels ImageMagick shows of each: as stored and
# turned upright (-auto-orient). The preview's test program compares its
# own pixels with them ("oriented" under its working folder).
set -eu
out=$1/oriented
rm -rf "$out"
mkdir -p "$out"
cd "$out"
# Every pixel its own colour, so that a turn or a mirror shows.
convert -size 5x3 xc:black -channel R -fx 'i/4' -channel G -fx 'j/2' -channel B -fx '(i+j)/6' +channel \
  -alpha off -depth 8 base.png
# A larger one for the reading that reduces a picture while decoding it.
convert -size 8x6 xc:black -channel R -fx 'i/7' -channel G -fx 'j/5' -channel B -fx '(i*j)/35' +channel \
  -alpha off -depth 8 big.png
n=0
for o in TopLeft TopRight BottomRight BottomLeft LeftTop RightTop RightBottom LeftBottom; do
  n=$((n + 1))
  for p in base big; do
    f=$p-$n.tif
    convert $p.png -orient $o -alpha off -type TrueColor -depth 8 -compress None "$f"
    convert "$f" -depth 8 rgb:"$f.stored.rgb"
    identify -format '%w %h\n' "$f" >"$f.stored.size"
    convert "$f" -auto-orient -depth 8 rgb:"$f.upright.rgb"
    convert "$f" -auto-orient -format '%w %h\n' info: >"$f.upright.size"
  done
  # The upright picture halved by averaging blocks of 2 x 2.
  convert big-$n.tif -auto-orient -scale 50% -depth 8 rgb:big-$n.tif.half.rgb
  convert big-$n.tif -auto-orient -scale 50% -format '%w %h\n' info: >big-$n.tif.half.size
done
