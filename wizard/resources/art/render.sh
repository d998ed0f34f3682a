#!/usr/bin/env bash
# Regenerates the bitmaps beside this folder from their SVG sources. The build
# uses the committed PNGs and does not need rsvg-convert.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
rsvg-convert -w 164 -h 314 "$here/watermark.svg" -o "$here/../watermark.png"
rsvg-convert -w 49 -h 49 "$here/header.svg" -o "$here/../header.png"
rsvg-convert -w 314 -h 164 "$here/buttons.svg" -o "$here/../buttons.png"
