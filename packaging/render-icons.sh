#!/usr/bin/env bash
# Renders the PNG sizes of the programs' icons from their SVG drawings (resources/icons); run after changing a
# drawing and commit the result. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
icons=$(cd "$(dirname "$0")/../resources/icons" && pwd)
for svg in "$icons"/*.svg; do
    id=$(basename "$svg" .svg)
    for size in 16 22 24 32 48 64 128 256; do
        mkdir -p "$icons/${size}x${size}"
        rsvg-convert -w "$size" -h "$size" "$svg" -o "$icons/${size}x${size}/$id.png"
    done
done
