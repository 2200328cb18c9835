#!/usr/bin/env bash
# Draws the editor's logo, resources/logo.png: a bold ring (the "O" of the wordmark) crossed by one
# period of a sine wave, in dark ink on a transparent 512 x 512 canvas with about 15 % margin.
# Drawn at four times the size and scaled down, so the edges are smooth. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
ink='#121216'
s=4
# One period of the wave, 180 px wide and 116 px from crest to trough, as a polyline.
wave=$(awk -v s=$s 'BEGIN { pi = atan2 (0, -1); for (i = 0; i <= 96; ++i) { t = i / 96; x = 166 + 180 * t; y = 256 - 58 * sin (2 * pi * t); printf "%s%.2f,%.2f", (i ? " " : ""), x * s, y * s } }')
convert -size $((512 * s))x$((512 * s)) xc:none \
  -draw "fill none stroke '$ink' stroke-width $((46 * s)) circle $((256 * s)),$((256 * s)) $((256 * s)),$((100 * s))" \
  -draw "fill none stroke '$ink' stroke-width $((42 * s)) stroke-linecap round stroke-linejoin round polyline $wave" \
  -resize 512x512 -strip -define png:color-type=6 resources/logo.png
