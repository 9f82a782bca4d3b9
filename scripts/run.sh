#!/usr/bin/env bash
# Glintor's main job, from a fresh clone: installs what building needs with
# apt-get, builds, and renders one frame of a random scene to glintor.png.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh run
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target glintor-render
out/release/tools/render/glintor-render --output glintor.png "$@"
echo "Rendered one frame to $(pwd)/glintor.png"
