#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a user waits for with glintor-render: the whole command's wall time
# beside the tracing alone (--stats), their ratio, the processor time of
# all threads, the peak resident memory and the PNG's size, each the median of several runs, at 1920x1080 and
# 8192x8192 (60 spheres, seed 1234, all threads). Prints the load average
# before and after, since other work on the machine moves every figure.
#
#   bench/render_tool.sh [path/to/glintor-render] [runs] [sizes...]
set -euo pipefail
render=${1:-out/release/tools/render/glintor-render}
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1920x1080 8192x8192)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "# $render, $runs runs each, $(nproc) hardware threads; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %9s %9s %6s %9s %9s %11s\n' size trace wall ratio cpu peak-RSS png-bytes
for size in "${sizes[@]}"; do
    : >"$work/runs.txt"
    for _ in $(seq "$runs"); do
        # GNU time adds the processor time and the peak RSS (KB) to standard
        # error, after the tool's statistics line; its wall clock has only
        # two decimals.
        start=$EPOCHREALTIME
        /usr/bin/time -f 'rss %M %U %S' "$render" --seed 1234 --spheres 60 --size "$size" \
            --stats --output "$work/frame.png" >/dev/null 2>"$work/err.txt"
        end=$EPOCHREALTIME
        wall=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}')
        trace=$(awk '/^trace/ {print $2}' "$work/err.txt")
        rss=$(awk '/^rss/ {print $2}' "$work/err.txt")
        cpu=$(awk '/^rss/ {print $3 + $4}' "$work/err.txt")
        echo "$trace $wall $rss $(stat -c %s "$work/frame.png") $cpu" >>"$work/runs.txt"
        rm -f "$work/frame.png"
    done
    trace=$(awk '{print $1}' "$work/runs.txt" | median)
    wall=$(awk '{print $2}' "$work/runs.txt" | median)
    rss=$(awk '{print $3}' "$work/runs.txt" | median)
    bytes=$(awk '{print $4}' "$work/runs.txt" | median)
    cpu=$(awk '{print $5}' "$work/runs.txt" | median)
    awk -v s="$size" -v t="$trace" -v w="$wall" -v c="$cpu" -v r="$rss" -v b="$bytes" \
        'BEGIN {printf "%-10s %8.3fs %8.3fs %5.2fx %8.2fs %6.0f MB %11d\n", s, t, w, w / t, c, r / 1024, b}'
done
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
