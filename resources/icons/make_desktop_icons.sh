#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop's icon sizes from the drawn stopwatch (the active one, as MAINICON): 48 and 64
# pixels as whole-number enlargements of the 16 and 32 pixel pictures, so every pixel stays
# sharp, and a scalable SVG with one square per pixel of the 32 pixel picture. Needs ImageMagick.
#
#     resources/icons/make_desktop_icons.sh
set -euo pipefail
cd "$(dirname "$0")"
out=../desktop/icons
mkdir -p "$out"
cp Z_AKTIV_16.png "$out/16.png"
cp Z_AKTIV_32.png "$out/32.png"
convert Z_AKTIV_16.png -filter point -resize 300% "$out/48.png"
convert Z_AKTIV_32.png -filter point -resize 200% "$out/64.png"
convert Z_AKTIV_32.png -depth 8 rgba:- | /usr/bin/python3 -c '
import sys
data = sys.stdin.buffer.read()
rects = []
for i in range(32 * 32):
    r, g, b, a = data[4 * i:4 * i + 4]
    if a:
        rects.append(f"<rect x=\"{i % 32}\" y=\"{i // 32}\" width=\"1\" height=\"1\" fill=\"#{r:02x}{g:02x}{b:02x}\"/>")
print("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\" shape-rendering=\"crispEdges\">")
print("\n".join(rects))
print("</svg>")
' > "$out/scalable.svg"
