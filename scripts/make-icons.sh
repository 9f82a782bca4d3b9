#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes every icon of Glintor from one rendered frame: a scene whose large
# green sphere still reads at 16 pixels, traced at 512x512 and scaled down.
#   saver/GlintorSaver.ico                    each size Explorer shows (16 to 256)
#   icons/hicolor/NxN/apps/glintor.png        the sizes desktops ask for (16 to 512),
#                                             also the web page's favicon and app icons
# Needs glintor-render of a host build and ImageMagick (Debian: imagemagick).
#
#   scripts/make-icons.sh [path/to/glintor-render]
set -euo pipefail
cd "$(dirname "$0")/.."
render=${1:-out/host/tools/render/glintor-render}

# ImageMagick 7 is "magick"; Debian's 6 is convert-im6.q16, and "convert" may
# be something else altogether.
imagemagick=
for candidate in magick convert-im6.q16 convert; do
    if command -v "$candidate" >/dev/null && "$candidate" -version 2>/dev/null | grep -q ImageMagick; then
        imagemagick=$candidate
        break
    fi
done
if [ -z "$imagemagick" ]; then
    echo "make-icons.sh: ImageMagick is not installed (Debian: apt-get install imagemagick)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$render" --seed 3 --spheres 20 --size 512x512 --output "$work/frame.png" >/dev/null 2>&1
# No time stamps or other metadata, so the same frame gives the same file.
"$imagemagick" "$work/frame.png" -strip -define icon:auto-resize=256,128,64,48,40,32,24,20,16 \
    saver/GlintorSaver.ico
echo "wrote saver/GlintorSaver.ico"
for size in 16 22 24 32 48 64 128 192 256 512; do
    mkdir -p "icons/hicolor/${size}x${size}/apps"
    "$imagemagick" "$work/frame.png" -strip -resize "${size}x${size}" \
        "PNG24:icons/hicolor/${size}x${size}/apps/glintor.png"
done
echo "wrote icons/hicolor/*/apps/glintor.png"
