#!/usr/bin/env bash
# Draws the editor's logo, resources/logo.png: one bold period of a sine wave in dark ink on a
# transparent 512 x 512 canvas with about 15 % margin. The wordmark sets it inside the ring that
# stands for the "O" of BRIMVOLTER, recoloured light. Drawn at four times the size and scaled down,
# so the edges are smooth. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
ink='#121216'
s=4
# The stroke's outer edge spans x 77..435 (70 % of the width) with round ends of radius 34.
wave=$(awk -v s=$s 'BEGIN { pi = atan2 (0, -1); for (i = 0; i <= 128; ++i) { t = i / 128; x = 111 + 290 * t; y = 256 - 92 * sin (2 * pi * t); printf "%s%.2f,%.2f", (i ? " " : ""), x * s, y * s } }')
convert -size $((512 * s))x$((512 * s)) xc:none \
  -draw "fill none stroke '$ink' stroke-width $((68 * s)) stroke-linecap round stroke-linejoin round polyline $wave" \
  -resize 512x512 -strip -define png:color-type=6 resources/logo.png
