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

# The reading that reduces a picture goes band by band: a strip, or a row of
# tiles. A picture of many strips (three rows each, so that a band ends in
# the middle of a block of 2 x 2 or 4 x 4) and one of tiles of 16 x 16 (cut
# at the right and bottom) in every orientation; each band must land where
# it belongs; so must it at full size. ImageMagick's upright picture whole,
# at a half and at a quarter.
convert -size 40x36 xc:black -channel R -fx 'i/39' -channel G -fx 'j/35' -channel B -fx '(i*j)/1400' +channel \
  -alpha off -depth 8 pieces.png
n=0
for o in TopLeft TopRight BottomRight BottomLeft LeftTop RightTop RightBottom LeftBottom; do
  n=$((n + 1))
  convert pieces.png -orient $o -alpha off -type TrueColor -depth 8 -compress Zip \
    -define tiff:rows-per-strip=3 strips-$n.tif
  convert pieces.png -orient $o -alpha off -type TrueColor -depth 8 -compress None \
    -define tiff:tile-geometry=16x16 tiles-$n.tif
  for f in strips-$n.tif tiles-$n.tif; do
    for s in upright:100% half:50% quarter:25%; do
      convert "$f" -auto-orient -scale ${s#*:} -depth 8 -format '%w %h\n' -write info:"$f.${s%%:*}.size" \
        rgb:"$f.${s%%:*}.rgb"
    done
  done
done
# The picture whole, upright, as ImageMagick reads it.
convert pieces.png -depth 8 rgb:pieces.png.upright.rgb
identify -format '%w %h\n' pieces.png >pieces.png.upright.size

# The same picture with damaged pieces: in tiles, the first tile of the
# second row points past the end of the file and the middle tile of the
# third row holds no deflate data; in strips, the first strip and the sixth
# (rows 15 to 17) hold none. Only their areas may stay blank.
convert pieces.png -alpha off -type TrueColor -depth 8 -compress Zip -define tiff:tile-geometry=16x16 \
  damaged-tiles.tif
convert pieces.png -alpha off -type TrueColor -depth 8 -compress Zip -define tiff:rows-per-strip=3 \
  damaged-strips.tif
python3 - <<'PY'
import struct

def damage(name, offsets_tag, counts_tag, past_end, garbled):
    with open(name, "r+b") as f:
        b = bytearray(f.read())
        assert b[:2] == b"II"
        ifd = struct.unpack_from("<I", b, 4)[0]
        fields = {}
        for i in range(struct.unpack_from("<H", b, ifd)[0]):
            tag, kind, count, value = struct.unpack_from("<HHII", b, ifd + 2 + 12 * i)
            fields[tag] = (kind, count, value, ifd + 10 + 12 * i)
        def where(tag, k):
            kind, count, value, at = fields[tag]
            size = 4 if kind == 4 else 2
            return ("<I" if size == 4 else "<H"), (at if count * size <= 4 else value) + k * size
        def get(tag, k):
            fmt, at = where(tag, k)
            return struct.unpack_from(fmt, b, at)[0]
        for k in past_end:
            fmt, at = where(offsets_tag, k)
            struct.pack_into(fmt, b, at, len(b) + 4096)
        for k in garbled:
            start, count = get(offsets_tag, k), get(counts_tag, k)
            b[start:start + count] = b"\xff" * count
        f.seek(0)
        f.write(b)

damage("damaged-tiles.tif", 324, 325, past_end=[3], garbled=[7])
damage("damaged-strips.tif", 273, 279, past_end=[], garbled=[0, 5])
PY
