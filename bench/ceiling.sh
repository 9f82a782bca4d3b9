#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How much of one core a frame gets when every core is busy: times a
# one-thread 1920x1080 frame alone, then as many at once as there are
# hardware threads, each in its own process. The ratio is the most that
# threads sharing one frame could reach on this machine (0.85 per thread
# needs a machine that gives each of its cores at least that much).
#
#   bench/ceiling.sh [path/to/glintor-render] [spheres]
set -euo pipefail
render=${1:-out/bench/tools/render/glintor-render}
spheres=${2:-60}
threads=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

frame() {  # frame OUTPUT-PREFIX: the trace seconds of one frame
    "$render" --seed 1234 --spheres "$spheres" --size 1920x1080 --threads 1 --stats \
        --output "$1.png" 2>&1 >/dev/null | awk '/^trace/ {print $2}'
}

alone=$( (frame "$work/a"; frame "$work/b"; frame "$work/c") | sort -n | sed -n 2p)
for i in $(seq "$threads"); do frame "$work/p$i" >"$work/p$i.txt" & done
wait
together=$(cat "$work"/p*.txt | awk '{sum += $1} END {printf "%.3f", sum / NR}')
echo "one-thread frame, $spheres spheres: alone ${alone} s, $threads at once ${together} s each"
awk -v a="$alone" -v t="$together" -v n="$threads" \
    'BEGIN {printf "ceiling: %.2f of a core per thread, %.1fx for %d threads\n", a / t, n * a / t, n}'
