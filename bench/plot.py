#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns the output of glintor-bench-frame into docs/performance.md (the
results table, frames of other window sizes, where a one-thread frame's time
goes and its floor) and docs/performance.svg (frame time against sphere
count, one line per path and thread count). Python standard library only.

    glintor-bench-frame > bench.txt
    bench/plot.py bench.txt [more runs...] [--machine "description"] [--out docs]

Given several runs, every figure is the median of the runs' figures.
"""
import argparse
import math
import os
import re
import statistics
import sys

LINE = re.compile(
    r"^frame path=(\w+) spheres=(\d+) threads=(\d+) median=([0-9.eE+-]+) rays=(\d+)"
    r"(?: size=(\d+)x(\d+))?$")
# breakdown spheres=N threads=1 frame=S build=S query=S shade=S driver=S floor=S
#   timedquery=S probed=S queries=N shades=N replay=identical
BREAKDOWN = re.compile(r"^breakdown((?: \w+=\S+)+)$")
LOAD = re.compile(r"^load (start|end) (\S+)$")


def parse(text):
    """The header, the frame rows, the breakdown rows and the load averages."""
    rows = []
    breakdowns = []
    load = {}
    header = ""
    for line in text.splitlines():
        if line.startswith("# "):
            header = line[2:]
        line = line.strip()
        match = LINE.match(line)
        if match:
            path, spheres, threads, median, rays, width, height = match.groups()
            rows.append({"path": path, "spheres": int(spheres), "threads": int(threads),
                         "median": float(median), "rays": int(rays),
                         "size": (int(width), int(height)) if width else None})
        match = BREAKDOWN.match(line)
        if match:
            fields = dict(item.split("=", 1) for item in match.group(1).split())
            breakdowns.append({key: value if key == "replay" else float(value)
                               for key, value in fields.items()})
        match = LOAD.match(line)
        if match:
            load[match.group(1)] = match.group(2)
    # Lines without a size are of the main window size (older output).
    main = next((r["size"] for r in rows if r["size"]), None)
    for row in rows:
        row["size"] = row["size"] or main
    return header, rows, breakdowns, load


def combine(runs):
    """One run's header, rows, breakdowns and loads from several: the median
    of each figure over the runs that have it."""
    header = runs[0][0]
    if len(runs) > 1:
        header += f"; medians of {len(runs)} runs"
    frames = {}
    for _, rows, _, _ in runs:
        for r in rows:
            key = (r["path"], r["spheres"], r["threads"], r["size"])
            frames.setdefault(key, dict(r, medians=[]))["medians"].append(r["median"])
    rows = [dict(r, median=statistics.median(r.pop("medians"))) for r in frames.values()]
    parts = {}
    for _, _, breakdowns, _ in runs:
        for b in breakdowns:
            parts.setdefault(b["spheres"], []).append(b)
    breakdowns = []
    for spheres, runs_of in parts.items():
        keys = {k for b in runs_of for k in b if k != "replay"}
        b = {k: statistics.median(r[k] for r in runs_of if k in r) for k in keys}
        b["replay"] = "identical" if all(r["replay"] == "identical" for r in runs_of) else "DIFFER"
        # The parts of the medians add up to the median frame again.
        b["query"] = b["frame"] - b["floor"]
        b["driver"] = b["floor"] - b["build"] - b["shade"]
        breakdowns.append(b)
    load = {}
    for _, _, _, run_load in runs:
        for when, value in run_load.items():
            load.setdefault(when, []).append(value)
    return header, rows, breakdowns, {k: ", ".join(v) for k, v in load.items()}


def main_size(rows):
    """The window size of the first frame row: the one the main table is of."""
    return rows[0]["size"]


def at_size(rows, size):
    return [r for r in rows if r["size"] == size]


def series(rows):
    lines = {}
    for row in rows:
        key = (row["path"], row["threads"])
        lines.setdefault(key, []).append((row["spheres"], row["median"]))
    return {key: sorted(points) for key, points in lines.items()}


def label(key):
    path, threads = key
    name = "straightforward" if path == "straightforward" else "fast"
    return f"{name}, {threads} thread{'s' if threads != 1 else ''}"


def svg(lines):
    width, height, left, right, top, bottom = 640, 400, 70, 190, 20, 50
    xs = [x for points in lines.values() for x, _ in points]
    ys = [y for points in lines.values() for _, y in points]
    x0, x1 = math.log10(min(xs)) - 0.1, math.log10(max(xs)) + 0.1
    y0 = math.floor(math.log10(min(ys)))
    y1 = math.ceil(math.log10(max(ys)))

    def px(x):
        return left + (math.log10(x) - x0) / (x1 - x0) * (width - left - right)

    def py(y):
        return height - bottom - (math.log10(y) - y0) / (y1 - y0) * (height - top - bottom)

    colours = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e"]
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>']
    for exponent in range(y0, y1 + 1):
        y = py(10 ** exponent)
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{width - right}" y2="{y:.1f}" '
                   f'stroke="#ddd"/>')
        out.append(f'<text x="{left - 6}" y="{y + 4:.1f}" text-anchor="end">'
                   f'{10.0 ** exponent:g} s</text>')
    for x in sorted(set(xs)):
        out.append(f'<line x1="{px(x):.1f}" y1="{top}" x2="{px(x):.1f}" '
                   f'y2="{height - bottom}" stroke="#eee"/>')
        out.append(f'<text x="{px(x):.1f}" y="{height - bottom + 16}" '
                   f'text-anchor="middle">{x}</text>')
    out.append(f'<text x="{(left + width - right) / 2}" y="{height - 12}" '
               f'text-anchor="middle">spheres (1920 x 1080 frame)</text>')
    for index, (key, points) in enumerate(sorted(lines.items())):
        colour = colours[index % len(colours)]
        coords = " ".join(f"{px(x):.1f},{py(y):.1f}" for x, y in points)
        out.append(f'<polyline points="{coords}" fill="none" stroke="{colour}" '
                   f'stroke-width="2"/>')
        for x, y in points:
            out.append(f'<circle cx="{px(x):.1f}" cy="{py(y):.1f}" r="3" fill="{colour}"/>')
        ly = top + 16 + index * 18
        out.append(f'<line x1="{width - right + 12}" y1="{ly - 4}" x2="{width - right + 32}" '
                   f'y2="{ly - 4}" stroke="{colour}" stroke-width="2"/>')
        out.append(f'<text x="{width - right + 38}" y="{ly}">{label(key)}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def table(all_rows, header, machine, load):
    rows = at_size(all_rows, main_size(all_rows))
    straight = {r["spheres"]: r["median"] for r in rows if r["path"] == "straightforward"}
    one = {r["spheres"]: r["median"] for r in rows if r["path"] == "fast" and r["threads"] == 1}
    threads = max(r["threads"] for r in rows)
    many = {r["spheres"]: r["median"] for r in rows
            if r["path"] == "fast" and r["threads"] == threads}
    lines = ["# Performance", "",
             "Median frame times of `glintor-bench-frame` (Release build, 1920 x 1080, "
             "seed 1234); every frame of the fast path is bit-identical to the "
             "straightforward one. Made by `bench/plot.py` from the benchmark's output.", ""]
    if header:
        loads = f" Load average at the start {load['start']}, at the end {load['end']}." \
            if "start" in load and "end" in load else ""
        lines += [f"Run: {header}.{loads}", ""]
    if machine:
        lines += [f"Machine: {machine}.", ""]
    lines += [f"| spheres | rays | straightforward | fast, 1 thread | fast, {threads} threads "
              f"| 1 thread vs straightforward | {threads} threads vs 1 thread |",
              "|---:|---:|---:|---:|---:|---:|---:|"]
    rays = {r["spheres"]: r["rays"] for r in rows}
    for count in sorted(one):
        s = straight.get(count)
        lines.append(
            f"| {count} | {rays[count]:,} | {f'{s:.3f} s' if s else '-'} | {one[count]:.3f} s | "
            f"{many[count]:.4f} s | {f'{s / one[count]:.1f}x' if s else '-'} | "
            f"{one[count] / many[count]:.1f}x ({one[count] / many[count] / threads:.2f} per thread) |")
    if 60 in one:
        lines += ["", "Time against 60 spheres, one thread: " + ", ".join(
            f"{count}: {one[count] / one[60]:.2f}x" for count in sorted(one) if count != 60) + "."]
    lines += ["", "![Frame time against sphere count](performance.svg)", ""]
    return "\n".join(lines)


def other_sizes(all_rows):
    """The frames of window sizes other than the main table's."""
    rows = [r for r in all_rows if r["size"] != main_size(all_rows)]
    if not rows:
        return ""
    lines = ["## Other window sizes", "",
             "| size | spheres | path | threads | rays | median frame |",
             "|---|---:|---|---:|---:|---:|"]
    for r in rows:
        width, height = r["size"]
        lines.append(f"| {width} x {height} | {r['spheres']} | {r['path']} | {r['threads']} | "
                     f"{r['rays']:,} | {r['median']:.3f} s |")
    return "\n".join(lines + [""])


def breakdown_table(breakdowns):
    """Where a one-thread frame's time goes, and its floor."""
    if not breakdowns:
        return ""
    lines = ["## Where a one-thread frame's time goes", "",
             "Medians over the same frame traced again and again on one thread, the kinds of "
             "run interleaved. The floor is the frame with its nearest hits replayed from a "
             "recording of the same frame: what is left when the query costs nothing (it still "
             "builds the tree and copies the recorded hits). The query's share is what the "
             "replay saves (frame - floor); the lane shading is timed call by call with the "
             "time-stamp counter, less the counter's own cost; the tree's build is timed on its "
             "own; the driver is the rest of the floor (camera rays, packing packets and "
             "pixels, the bounces' bookkeeping, the rows' scheduling and display). For "
             "comparison, the query timed call by call in the same way (it counts what the "
             "clock and the extra call add to each of about a million calls), and the frame "
             "with both kinds of call timed. Every recorded, timed and replayed frame is checked "
             "to be the plain one.", "",
             "| spheres | frame | build | query | shading | driver | floor (hits replayed) "
             "| frame / floor | query timed per call | timed frame | replay |",
             "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"]

    def part(b, key, digits=3):
        return f"{b[key]:.{digits}f} s ({100 * b[key] / b['frame']:.0f} %)"

    for b in breakdowns:
        lines.append(
            f"| {int(b['spheres'])} | {b['frame']:.3f} s | {part(b, 'build', 4)} | "
            f"{part(b, 'query')} | {part(b, 'shade')} | {part(b, 'driver')} | "
            f"{b['floor']:.3f} s | {b['frame'] / b['floor']:.2f}x | "
            f"{b['timedquery']:.3f} s | {b['probed']:.3f} s | {b['replay']} |")
    return "\n".join(lines + [""])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("inputs", nargs="*",
                        help="benchmark outputs, one per run (default: standard input)")
    parser.add_argument("--machine", default="", help="a line describing the machine")
    parser.add_argument("--notes", default="", help="a file whose text is appended to the page")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "docs"))
    args = parser.parse_args()
    texts = [open(path).read() for path in args.inputs] or [sys.stdin.read()]
    header, rows, breakdowns, load = combine([parse(text) for text in texts])
    if not rows:
        sys.exit("no 'frame ...' lines in the input")
    os.makedirs(args.out, exist_ok=True)
    page = table(rows, header, args.machine, load)
    for section in (other_sizes(rows), breakdown_table(breakdowns)):
        if section:
            page += "\n" + section
    if args.notes:
        page += "\n" + open(args.notes).read()
    with open(os.path.join(args.out, "performance.md"), "w") as f:
        f.write(page)
    with open(os.path.join(args.out, "performance.svg"), "w") as f:
        f.write(svg(series(at_size(rows, main_size(rows)))))


if __name__ == "__main__":
    main()
