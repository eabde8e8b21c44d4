#!/bin/sh
# Checks the PNGs the codec wrote (test_png, under "written_png") with
# outside readers: pngcheck finds each file valid, and ImageMagick sees the
# alpha that expect.txt lists per pixel ("0"/"255" for keyed pictures,
# "aN" for an alpha channel of value N).
set -u
dir="$1/written_png"
[ -f "$dir/expect.txt" ] || { echo "FAIL: nothing written in $dir"; exit 1; }
command -v pngcheck >/dev/null || { echo "FAIL: pngcheck is not installed"; exit 1; }
command -v identify >/dev/null || { echo "FAIL: ImageMagick's identify is not installed"; exit 1; }
fail=0
for f in "$dir"/*.png; do
  if ! pngcheck -q "$f" >/dev/null 2>&1; then
    echo "FAIL: pngcheck $f"; pngcheck "$f"; fail=1
  fi
done
# One identify per file: the alpha (0-255) of every listed pixel.
for name in $(cut -d' ' -f1 "$dir/expect.txt" | sort -u); do
  fmt=$(awk -v n="$name" '$1 == n { printf "%d,%d:%%[fx:round(255*p{%d,%d}.a)] ", $2, $3, $2, $3 }' "$dir/expect.txt")
  got=$(identify -format "$fmt" "$dir/$name" 2>&1)
  awk -v n="$name" -v got="$got" '
    BEGIN { k = split(got, parts, " "); for (i = 1; i <= k; i++) { split(parts[i], kv, ":"); seen[kv[1]] = kv[2] } }
    $1 == n {
      want = $4; sub(/^a/, "", want)
      key = $2 "," $3
      if (!(key in seen) || seen[key] + 0 != want + 0) {
        printf "FAIL: %s pixel %s alpha %s, want %s\n", n, key, (key in seen) ? seen[key] : "?", want; bad = 1
      }
    }
    END { exit bad }' "$dir/expect.txt" || fail=1
done
[ "$fail" = 0 ] && echo "written PNGs pass"
exit $fail
