#!/usr/bin/env bash
# Renders the application icon's files from icons/com.quarrow.app.svg: PNGs of
# 32, 128 and 256 pixels (built into the program and installed for the desktop),
# an ICNS and an ICO. The results are kept in the repository; run this after
# changing the picture. Needs rsvg-convert (librsvg2-bin), png2icns (icnsutils)
# and ImageMagick's convert.
set -euo pipefail
icons=$(cd "$(dirname "$0")/../icons" && pwd)
source_svg="$icons/com.quarrow.app.svg"
for tool in rsvg-convert png2icns convert; do
  command -v "$tool" >/dev/null || { echo "make-icons: $tool is missing (apt-get install librsvg2-bin icnsutils imagemagick)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 16 32 48 128 256 512; do
  rsvg-convert -w "$size" -h "$size" "$source_svg" -o "$work/$size.png"
done
for size in 32 128 256; do
  cp "$work/$size.png" "$icons/${size}x${size}.png"
done
png2icns "$work/icon.icns" "$work/16.png" "$work/32.png" "$work/48.png" "$work/128.png" "$work/256.png" "$work/512.png" >/dev/null
convert "$work/16.png" "$work/32.png" "$work/48.png" "$work/256.png" "$work/icon.ico"
mv "$work/icon.icns" "$icons/icon.icns"
mv "$work/icon.ico" "$icons/icon.ico"
echo "icons written to $icons"
