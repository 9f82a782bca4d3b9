#!/usr/bin/env bash
# The whole test suite, from a fresh clone: installs what is missing with
# apt-get, then builds and tests
#   1. the host build (core, render tool, Linux front end) with CTest,
#   2. the same under AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. the Windows cross build (GlintorSaver.scr), tested under Wine,
#   4. the packages (scripts/package.sh): their contents; the .deb installed
#      with dpkg, run by xscreensaver and purged (only as root, and only where
#      no glintor package is installed); the Windows installer under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-packages.sh test

step() { printf '\n=== %s ===\n' "$*"; }

step "host build and tests"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs"

step "sanitizer build and tests"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs" -LE 'e2e'

if [ -f saver/CMakeLists.txt ]; then
    step "Windows cross build and tests under Wine"
    # The end-to-end tests compare the saver's pixels with the host build's
    # glintor-render.
    cmake --preset windows -DGLINTOR_RENDER="$PWD/out/host/tools/render/glintor-render" >/dev/null
    cmake --build --preset windows -j "$jobs"
    ctest --preset windows
fi

step "packages: made, checked, installed and removed again"
scripts/package.sh
python3 -m unittest discover -v -s tests/packaging -p '*_test.py'
