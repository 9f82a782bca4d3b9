#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Hours of running: what glintor or the saver holds as the scenes go by.

Runs glintor (-root) on an Xvfb of its own, or GlintorSaver.scr /s (or its
preview, /p in a window of bench/preview_host.cpp) under Wine with its own
Xvfb and Wine prefix, for the given time, and prints one line every few
seconds: resident memory, threads, file descriptors and processor seconds
(user and system, all threads) of the Linux process, and for the saver also
what Windows counts (working set, private bytes, handles, GDI and USER
objects, threads, through bench/soak_probe.cpp). At the end: first, last and
the trend of the resident memory over the second half, in KB a minute, and
the processor seconds a minute over the run.

  bench/soak.py glintor [--glintor out/host/linux/glintor] [--minutes 30] ...
  bench/soak.py saver [--saver out/windows/saver/GlintorSaver.scr] ...
  bench/soak.py saver --settings 'Threads=2\nHold=5' --preview 152x112 ...
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "saver"))
import wine_env  # noqa: E402


def linux_figures(pid):
    """VmRSS (KB), threads and open descriptors of a Linux process."""
    figures = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key == "VmRSS":
                figures["rss_kb"] = int(value.split()[0])
            elif key == "Threads":
                figures["threads"] = int(value)
    figures["fds"] = len(os.listdir(f"/proc/{pid}/fd"))
    # utime and stime, after the command's name, which may hold blanks.
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rpartition(")")[2].split()
    figures["cpu_s"] = round((int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"), 2)
    return figures


def wine_process(prefix, program):
    """The Linux pid of the Wine process running `program` in `prefix`."""
    wanted = os.path.abspath(prefix).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            # The program itself, not one that names it among its arguments.
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                if program.encode() not in cmdline.read().split(b"\0")[0]:
                    continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if b"WINEPREFIX=" + wanted in environ.read().split(b"\0"):
                    return int(entry)
        except OSError:
            continue
    return None


def trend_kb_per_minute(samples):
    """Least-squares slope of resident memory over the second half."""
    half = samples[len(samples) // 2:]
    if len(half) < 2:
        return 0.0
    times = [s["seconds"] / 60 for s in half]
    values = [s["rss_kb"] for s in half]
    mean_t = sum(times) / len(times)
    mean_v = sum(values) / len(values)
    spread = sum((t - mean_t) ** 2 for t in times)
    if spread == 0:
        return 0.0
    return sum((t - mean_t) * (v - mean_v) for t, v in zip(times, values)) / spread


def report(samples, out):
    line = "  ".join(f"{key} {value}" for key, value in samples[-1].items())
    print(line, file=out, flush=True)


def summary(samples):
    first, last = samples[0], samples[-1]
    print(f"rss_kb first {first['rss_kb']} last {last['rss_kb']} "
          f"max {max(s['rss_kb'] for s in samples)}; "
          f"second-half trend {trend_kb_per_minute(samples):+.1f} KB/min over "
          f"{last['seconds'] / 60:.1f} min", flush=True)
    # From the first sample on, past the start (Wine's included).
    if last["seconds"] > first["seconds"]:
        rate = (last["cpu_s"] - first["cpu_s"]) / (last["seconds"] - first["seconds"]) * 60
        print(f"processor seconds a minute {rate:.1f} from {first['seconds']} s to "
              f"{last['seconds']} s", flush=True)


def soak_glintor(args, out):
    samples = []
    with wine_env.xvfb() as display:
        env = dict(os.environ, DISPLAY=display)
        program = subprocess.Popen([args.glintor, "-root", "--spheres", str(args.spheres)],
                                   env=env, stdout=subprocess.DEVNULL)
        try:
            start = time.monotonic()
            while time.monotonic() - start < args.minutes * 60 and program.poll() is None:
                time.sleep(args.interval)
                sample = {"seconds": round(time.monotonic() - start)}
                sample.update(linux_figures(program.pid))
                samples.append(sample)
                report(samples, out)
        finally:
            program.terminate()
            program.wait(timeout=30)
    return samples


def build_helper(work, name, *libraries):
    program = os.path.join(work, name + ".exe")
    subprocess.run(["x86_64-w64-mingw32-g++", "-municode", "-O2", "-Wall", "-Wextra", "-Werror",
                    "-static", "-o", program, os.path.join(SOURCE, "bench", name + ".cpp"),
                    *libraries], check=True)
    return program


def parse_probe_line(line):
    words = line.split()
    return {words[i]: int(words[i + 1]) for i in range(0, len(words) - 1, 2)}


def soak_saver(args, out):
    samples = []
    work = tempfile.mkdtemp(prefix="glintor-soak-")
    prefix = os.path.join(work, "prefix")
    try:
        probe = build_helper(work, "soak_probe", "-lpsapi")
        wine_env.create_prefix(prefix)
        with open(os.path.join(wine_env.drive_c(prefix), "glintor.cfg"), "w") as settings:
            extra = args.settings.replace("\\n", "\n")
            settings.write(f"NumSpheres={args.spheres}" + (f"\n{extra}" if extra else ""))
        with wine_env.xvfb() as display:
            env = wine_env.wine_environment(prefix, display)
            if args.preview:
                host = build_helper(work, "preview_host", "-lgdi32")
                command = [host, args.saver, *args.preview.split("x")]
            else:
                command = [args.saver, "/s"]
            saver = subprocess.Popen(["wine", *command], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            watcher = subprocess.Popen(
                ["wine", probe, os.path.basename(args.saver), str(args.interval)], env=env,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            try:
                if not watcher.stdout.readline().startswith("pid"):
                    raise RuntimeError("the saver did not start")
                pid = None
                start = time.monotonic()
                for line in watcher.stdout:
                    seconds = time.monotonic() - start
                    pid = pid or wine_process(prefix, os.path.basename(args.saver))
                    if pid is None:
                        raise RuntimeError("the saver's Linux process was not found")
                    sample = {"seconds": round(seconds)}
                    sample.update(linux_figures(pid))
                    sample.update({"win_" + key: value
                                   for key, value in parse_probe_line(line).items()})
                    samples.append(sample)
                    report(samples, out)
                    if seconds >= args.minutes * 60:
                        break
            finally:
                wine_env.kill_wineserver(prefix)
                for process in (saver, watcher):
                    process.wait(timeout=30)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", choices=["glintor", "saver"])
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--interval", type=int, default=5, help="seconds between samples")
    parser.add_argument("--size", default="1280x720", help="the X screen, WIDTHxHEIGHT")
    parser.add_argument("--spheres", type=int, default=60)
    parser.add_argument("--settings", default="",
                        help="saver: further lines of its settings file, \\n between them")
    parser.add_argument("--preview", metavar="WIDTHxHEIGHT",
                        help="saver: run its preview in a window of this size instead")
    parser.add_argument("--glintor", default=os.path.join(SOURCE, "out/host/linux/glintor"))
    parser.add_argument("--saver",
                        default=os.path.join(SOURCE, "out/windows/saver/GlintorSaver.scr"))
    args = parser.parse_args()
    # The tests' X server helper, at the soak's screen size.
    wine_env.SCREEN_WIDTH, wine_env.SCREEN_HEIGHT = (int(n) for n in args.size.split("x"))

    soak = soak_glintor if args.program == "glintor" else soak_saver
    samples = soak(args, sys.stdout)
    if not samples:
        print("no samples: the program ended at once", file=sys.stderr)
        return 1
    summary(samples)
    return 0


if __name__ == "__main__":
    sys.exit(main())
