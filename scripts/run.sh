#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Glintor's main job, from a fresh clone: installs what building needs with
# apt-get, builds, and shows Glintor. With an X display it opens the live
# saver, glintor, in a window (its arguments go to glintor, e.g.
# --fullscreen); without one it renders one frame of a random scene to
# glintor.png (its arguments go to glintor-render).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh run
cmake --preset release >/dev/null

if [ -n "${DISPLAY:-}" ] && timeout 10 xdpyinfo >/dev/null 2>&1; then
    cmake --build --preset release -j "$(nproc)" --target glintor
    echo "Starting glintor on display $DISPLAY: close its window, or press q or Esc, to end it."
    exec out/release/linux/glintor "$@"
fi

if [ -n "${DISPLAY:-}" ]; then
    echo "The X display '$DISPLAY' cannot be reached: rendering one frame to a PNG instead."
else
    echo "No X display (DISPLAY is not set): rendering one frame to a PNG instead."
fi
cmake --build --preset release -j "$(nproc)" --target glintor-render
out/release/tools/render/glintor-render --output glintor.png "$@"
echo "Rendered one frame to $(pwd)/glintor.png"
