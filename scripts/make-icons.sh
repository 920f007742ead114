#!/usr/bin/env bash
# Renders the PNG sizes of the program's icon from its SVG. Run after
# changing the SVG and commit the results; the build uses the committed
# files. Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../desktop/icons"
for size in 16 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" org.example.Quorvel.svg -o "${size}x${size}/org.example.Quorvel.png"
done
