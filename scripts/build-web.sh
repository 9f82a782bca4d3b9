#!/usr/bin/env bash
# Builds the web page into out/web/: index.html, its scripts, and the core
# compiled to WebAssembly (glintor.js and glintor.wasm) with Debian's
# emscripten. Any static file server can serve the folder as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
out=out/web
mkdir -p "$out"

# Debian's emscripten runs its JavaScript optimiser with the system's node,
# which finds Debian's packaged node modules only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

objects=out/web-objects
mkdir -p "$objects"
flags=(-std=c++20 -O3 -I. -ffp-contract=off -fno-fast-math -fexceptions)
# Glintor's warning set; the core's own are enforced by the native builds
# (clang for wasm32 sees other integer widths), the page's entry point here.
warnings=(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual)

# The portable core, without the x86 kernels, with the exactness flags of
# the native build; compiled side by side.
pids=()
objectFiles=()
for source in core/*.cpp; do
    case "$source" in core/simd_sse2.cpp | core/simd_avx2.cpp) continue ;; esac
    object="$objects/$(basename "$source" .cpp).o"
    objectFiles+=("$object")
    em++ "${flags[@]}" -w -c "$source" -o "$object" &
    pids+=($!)
done
em++ "${flags[@]}" "${warnings[@]}" -Werror -c web/frame_entry.cpp -o "$objects/frame_entry.o" &
pids+=($!)
objectFiles+=("$objects/frame_entry.o")
for pid in "${pids[@]}"; do wait "$pid"; done

em++ "${flags[@]}" "${objectFiles[@]}" \
    -sMODULARIZE=1 -sEXPORT_NAME=GlintorCore -sENVIRONMENT=web,worker,node \
    -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sABORTING_MALLOC=0 \
    -sEXPORTED_FUNCTIONS=_GlintorBeginFrame,_GlintorTraceRow,_GlintorEndFrame \
    -o "$out/glintor.js"

cp web/index.html web/page.js web/worker.js web/core_rows.js "$out/"
echo "built $out/"
