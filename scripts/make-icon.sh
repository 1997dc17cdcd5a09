#!/usr/bin/env bash
# Draws the program's icon (256 by 256, 8-bit RGBA) into desktop/data/icon.png:
# a pulse trace on a rounded square in the accent colours of the two themes.
set -euo pipefail
cd "$(dirname "$0")/.."
convert -size 256x256 gradient:'#ff5c93-#b21e57' \
  \( -size 256x256 xc:black -fill white -draw "roundrectangle 8,8 247,247 52,52" \) \
  -alpha off -compose CopyOpacity -composite \
  -fill none -stroke white -strokewidth 14 \
  -draw "stroke-linejoin round stroke-linecap round polyline 40,140 88,140 108,96 132,188 156,64 176,140 216,140" \
  -fill white -stroke none -draw "circle 216,140 226,140" \
  -define png:color-type=6 PNG32:desktop/data/icon.png
