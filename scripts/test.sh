#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite, from a fresh clone: installs what is missing with
# apt-get, checks the formatting of the C++ sources, then builds and tests
#   1. the host build (core, render tool, Linux front end) with CTest,
#   2. the same under AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. the threaded tests under ThreadSanitizer: the core's render, accel and
#      util tests (worker pool, row ring and scheduler, scene loop) and the
#      PNG stream's,
#   4. the libFuzzer targets of the parsers and the PNG stream, built with
#      clang under ASan and UBSan, each fuzzed for about 20 seconds,
#   5. the Windows cross build (GlintorSaver.scr), tested under Wine,
#   6. the web page: the core in WebAssembly under node (its fast-path tests,
#      and frames against the host build's glintor-render) and the page in
#      headless chromium,
#   7. the packages (scripts/package.sh) and the Debian source package's
#      build (scripts/debian-package.sh): their contents; lintian, hardening,
#      the same PNGs as the host build; the .deb installed with dpkg, run by
#      xscreensaver and purged (only as root, and only where no glintor package
#      is installed); the Windows installer under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-packages.sh test

step() { printf '\n=== %s ===\n' "$*"; }

step "licence: every source and script names it"
# Files that can hold a comment carry the SPDX line in their first lines (after
# a shebang, an XML declaration or a man page's title).
unlicensed=$(git ls-files '*.cpp' '*.h' '*.in' '*.rc' '*.def' '*.js' '*.py' '*.sh' \
    '*.cmake' '*CMakeLists.txt' '*.html' '*.xml' '*.manifest' '*.desktop' '*.scd' .ci/run |
    grep -v '^packaging/windows/INSTALL.txt.in$' |
    while read -r f; do head -n 3 "$f" | grep -q 'SPDX-License-Identifier: MIT' || echo "$f"; done)
if [ -n "$unlicensed" ]; then
    printf 'No SPDX-License-Identifier line near the top of:\n%s\n' "$unlicensed" >&2
    exit 1
fi

step "formatting: the C++ sources as .clang-format lays them out"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

step "host build and tests"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs"

step "sanitizer build and tests"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs" -LE 'e2e'

step "ThreadSanitizer build and the threaded tests"
# Only their test programs are built. gcc 12's ThreadSanitizer cannot
# lay out its shadow memory where the kernel places programs with more than
# 28 bits of randomness (as newer kernels do); there it runs them unrandomised.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
tsan_run=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ]; then
    tsan_run=(setarch "$(uname -m)" -R)
fi
"${tsan_run[@]}" ctest --preset tsan -j "$jobs"

step "fuzzing: the parsers and the PNG stream, about 20 s each"
# Any crash, sanitizer report, failed check or hang fails the run; its input
# is left in out/fuzz/tests/fuzz/fuzz-artifacts/.
cmake --preset fuzz -DGLINTOR_FUZZ_SECONDS=20 >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

step "Windows cross build and tests under Wine"
# The end-to-end tests compare the saver's pixels with the host build's
# glintor-render.
cmake --preset windows -DGLINTOR_RENDER="$PWD/out/host/tools/render/glintor-render" >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows

step "web page: the WebAssembly core under node, the page in headless chromium"
# Debian's npm comes apart from its nodejs; a node from elsewhere brings
# its own.
if ! command -v npm >/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
scripts/build-web.sh --tests
# The core's fast-path tests with the WebAssembly SIMD kernels; without
# threads in this build, all but the one about worker threads.
node out/web-tests/accel_tests.js --gtest_brief=1 \
    --gtest_filter=-FrameOptions.WorkerSetupRunsOnEveryWorkerAndNotTheCaller
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
render="$PWD/out/host/tools/render/glintor-render"
node tests/web/core_test.js out/web "$render"
node tests/web/page_test.js out/web "$render"

step "packages: made, checked, installed and removed again"
scripts/package.sh
# The host build above ran every test of these sources; the package build's
# programs are checked against it instead (tests/packaging/debian_build_test.py).
DEB_BUILD_OPTIONS="nocheck parallel=$jobs" scripts/debian-package.sh
python3 -m unittest discover -v -s tests/packaging -p '*_test.py'
