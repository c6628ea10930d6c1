#!/usr/bin/env bash
# Draws the application icon: tessellon.svg for the desktop, and the PNG
# sizes the window and the icon theme use, rendered with ImageMagick (whose
# build here reads no SVG, so the same shapes go through its draw language).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/icon_shapes.py" svg > "$here/tessellon.svg"
python3 "$here/icon_shapes.py" mvg 1024 > "$work/icon.mvg"
affine=$(head -n 1 "$work/icon.mvg")
body=$(sed '/^fill none/,$d' "$work/icon.mvg")
outline=$(echo "$affine"; sed -n '/^fill none/,$p' "$work/icon.mvg")
convert -size 1024x1024 xc:none -draw "$body" "$work/body.png"
# The rounded body clips the corner stripes.
convert -size 1024x1024 xc:none -draw "$affine
fill white
roundrectangle 4,4 252,252 44,44" "$work/mask.png"
convert "$work/body.png" "$work/mask.png" -compose DstIn -composite -draw "$outline" "$work/icon1024.png"
for s in 16 24 32 48 64 128 256; do
  convert "$work/icon1024.png" -filter Lanczos -resize "${s}x${s}" -strip "$here/tessellon-$s.png"
done
