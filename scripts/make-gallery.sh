#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's pictures in docs/gallery/ with glintor-render: frames of
# fixed seeds and sphere counts, and an animation of a frame building up row
# by row over the one before, put together from the renderer's own rows.
# Needs ImageMagick and img2webp (Debian: imagemagick, webp).
#
# usage: scripts/make-gallery.sh [GLINTOR_RENDER]
set -euo pipefail
cd "$(dirname "$0")/.."

render=${1:-out/release/tools/render/glintor-render}
if [ ! -x "$render" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(nproc)" --target glintor-render
fi

# Debian installs ImageMagick 6 as convert-im6.q16; a bare `convert` may be
# something else, so it counts only when it says it is ImageMagick.
imagemagick=""
for candidate in magick convert-im6.q16 convert-im7.q16 convert; do
    if command -v "$candidate" >/dev/null && "$candidate" -version 2>/dev/null | grep -q ImageMagick
    then
        imagemagick=$candidate
        break
    fi
done
[ -n "$imagemagick" ] || { echo "make-gallery: ImageMagick is needed" >&2; exit 1; }
command -v img2webp >/dev/null || { echo "make-gallery: img2webp (webp) is needed" >&2; exit 1; }

gallery=docs/gallery
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$gallery"
rm -f "$gallery"/*.jpg "$gallery"/*.webp

# Seed and sphere count of each picture: from a handful to hundreds.
for scene in "7 60" "42 60" "1000 20" "2026 200" "12 600" "5 6"; do
    read -r seed spheres <<<"$scene"
    "$render" --seed "$seed" --spheres "$spheres" --size 640x480 \
        --output "$work/frame.png" >/dev/null
    "$imagemagick" "$work/frame.png" -resize 320x240 -strip -quality 85 \
        "$gallery/seed-$seed-spheres-$spheres.jpg"
done

# The animation: the frame of seed 42 drawn over the one of seed 1000 at the
# size it is shown, the top `rows` rows from the new frame and the rest from
# the old one, as the saver draws it; the finished frame stays a while.
width=320
height=240
step=8
"$render" --seed 1000 --spheres 20 --size ${width}x$height --output "$work/before.png" >/dev/null
"$render" --seed 42 --spheres 60 --size ${width}x$height --output "$work/after.png" >/dev/null
frames=()
for ((rows = 0; rows <= height; rows += step)); do
    frame=$work/$(printf 'rows-%03d.png' "$rows")
    if [ "$rows" -eq 0 ]; then
        cp "$work/before.png" "$frame"
    else
        "$imagemagick" "$work/before.png" \( "$work/after.png" -crop ${width}x$rows+0+0 +repage \) \
            -geometry +0+0 -composite "$frame"
    fi
    delay=60
    [ "$rows" -eq 0 ] && delay=1200
    [ "$rows" -eq "$height" ] && delay=2500
    frames+=(-d "$delay" "$frame")
done
img2webp -loop 0 -lossy -q 75 -m 6 "${frames[@]}" -o "$gallery/building-up.webp" 2>"$work/img2webp.log" ||
    { cat "$work/img2webp.log" >&2; exit 1; }

du -b "$gallery"/* | sort -k2
total=$(du -cb "$gallery"/* | tail -1 | cut -f1)
echo "make-gallery: $total bytes in $gallery"
