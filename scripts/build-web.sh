#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the web page into out/web/: index.html, its scripts, and the core
# compiled to WebAssembly with Debian's emscripten, twice: glintor.js/.wasm
# with the portable kernels and glintor-simd.js/.wasm with the WebAssembly
# SIMD ones (the workers load it where the browser has SIMD). Beside them
# the web app manifest, the icons it and index.html name (from
# icons/hicolor/), each .wasm again as NAME.wasm.js for a page opened from a
# file, and service-worker.js stamped with this build. Any static file server
# can serve the folder as it is.
#
# With --tests it also builds the core's fast-path tests (those of the
# engine and its whole frames) for WebAssembly (SIMD), to run under node:
# out/web-tests/accel_tests.js.
set -euo pipefail
shopt -s globstar
cd "$(dirname "$0")/.."
out=out/web
# Emptied first, so that the folder holds this build's files only.
rm -rf "$out"
mkdir -p "$out"

# Debian's emscripten runs its JavaScript optimiser with the system's node,
# which finds Debian's packaged node modules only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The exactness flags of the native build. WebAssembly has no fused
# multiply-add outside its relaxed SIMD, which stays off.
flags=(-std=c++20 -O3 -I. -ffp-contract=off -fno-fast-math -fexceptions)
# Glintor's warning set; the core's own are enforced by the native builds
# (clang for wasm32 sees other integer widths), the page's entry point here.
warnings=(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual)

pids=()
# compile SOURCE OBJECT FLAGS...: in the background; finish waits for all.
compile() {
    local source=$1 object=$2
    shift 2
    em++ "${flags[@]}" "$@" -c "$source" -o "$object" &
    pids+=($!)
}
finish() {
    local pid
    for pid in "${pids[@]}"; do wait "$pid"; done
    pids=()
}

# core_objects DIR FLAGS...: the core without the x86 kernels (and without the
# SIMD one unless FLAGS hold -msimd128), compiled into DIR; their paths in
# the array `objects`.
core_objects() {
    local dir=$1 source object
    shift
    mkdir -p "$dir"
    objects=()
    for source in core/**/*.cpp; do
        case "$source" in core/accel/simd/kernels_sse2.cpp | core/accel/simd/kernels_avx2.cpp) continue ;; esac
        if [ "$source" = core/accel/simd/kernels_wasm.cpp ] && [[ " $* " != *" -msimd128 "* ]]; then continue; fi
        object="$dir/$(basename "$source" .cpp).o"
        objects+=("$object")
        compile "$source" "$object" "$@" -w
    done
}

# build NAME FLAGS...: the core and the page's entry point into NAME.js and
# NAME.wasm.
build() {
    local name=$1
    shift
    local dir="out/web-objects/$name"
    core_objects "$dir" "$@"
    compile web/frame_entry.cpp "$dir/frame_entry.o" "$@" "${warnings[@]}" -Werror
    finish
    em++ "${flags[@]}" "$@" "${objects[@]}" "$dir/frame_entry.o" \
        -sMODULARIZE=1 -sEXPORT_NAME=GlintorCore -sENVIRONMENT=web,worker,node \
        -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sABORTING_MALLOC=0 \
        -sEXPORTED_FUNCTIONS=_GlintorBeginFrame,_GlintorTraceRow,_GlintorEndFrame \
        -o "$out/$name.js"
}

build glintor
build glintor-simd -msimd128
cp web/index.html web/manifest.webmanifest web/page.js web/page_thread.js web/worker.js \
    web/tracer.js web/core_rows.js "$out/"
# The icons' sizes as the page and the manifest name them (icons/glintor-N.png).
mkdir -p "$out/icons"
for size in $(grep -oh 'icons/glintor-[0-9]*\.png' web/index.html web/manifest.webmanifest |
    sed 's/[^0-9]//g' | sort -nu); do
    cp "icons/hicolor/${size}x${size}/apps/glintor.png" "$out/icons/glintor-$size.png"
done
# Browsers neither fetch() nor start workers from a file:// page, but they
# run its scripts: page_thread.js takes the core's binary from these.
for build in glintor glintor-simd; do
    { printf '// %s.wasm in base64, for a page opened from a file.\nvar GlintorWasmBase64 = "' "$build"
        base64 -w 0 "$out/$build.wasm"
        printf '";\n'; } >"$out/$build.wasm.js"
done
# Last: it names every other file's hash.
node web/stamp_service_worker.js "$out"
echo "built $out/"

if [ "${1:-}" = --tests ]; then
    # GoogleTest from Debian's source package, as the Windows build takes it.
    gtest=/usr/src/googletest/googletest
    dir=out/web-tests
    core_objects "$dir/core" -msimd128
    compile "$gtest/src/gtest-all.cc" "$dir/gtest-all.o" -msimd128 -w -I"$gtest/include" -I"$gtest"
    compile "$gtest/src/gtest_main.cc" "$dir/gtest_main.o" -msimd128 -w -I"$gtest/include"
    tests=()
    for source in tests/core/accel/*_test.cpp tests/core/render/fast_path_frame_test.cpp; do
        tests+=("$dir/$(basename "$source" .cpp).o")
        compile "$source" "${tests[-1]}" -msimd128 -I"$gtest/include" "${warnings[@]}"
    done
    finish
    # One file: this emscripten's loader would fetch() a .wasm path under node.
    em++ "${flags[@]}" -msimd128 "${objects[@]}" "${tests[@]}" "$dir/gtest-all.o" \
        "$dir/gtest_main.o" -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB \
        -sSINGLE_FILE=1 -o "$dir/accel_tests.js"
    echo "built $dir/accel_tests.js"
fi
