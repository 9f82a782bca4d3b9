#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""GlintorSaver.scr driven as a user would, under Wine and Xvfb.

  saver_e2e.py --prefix DIR --saver SCR --helper EXE --driver EXE --render GLINTOR_RENDER CASE

CASE is one of FullScreenFrame, EndsOnInput, SingleInstance, EndsMidFrame,
Preview, Configure, PowerEvents, SystemCommands, ConfigureOwner,
CommandLines, PreviewOutlivesParent, ClosesPromptly, DisplayOff,
MonitorFrames (two monitors: Xephyr's two screens inside an Xvfb),
DisplayChange (Wine's virtual desktop changing its size). The helper
is the preview's parent; the driver sends the running saver messages,
watches the dialog's owner, starts command lines as given and closes the
saver at given moments. The window's pixels are compared with what
glintor-render draws for the same seed (the time in seconds at which the
frame began, so a few seconds around each capture are tried). Text is drawn
with Wine's own fonts, so the banner's rows are not compared pixel by pixel.
Every wait is bounded; the X server and the Wine server are stopped at the
end.
"""

import argparse
import itertools
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import wine_env

W = wine_env.SCREEN_WIDTH
H = wine_env.SCREEN_HEIGHT
# The banner's top edge lies this far above the window's bottom.
BANNER_RISE = 18
# The exit code that CTest counts as a skipped test.
SKIPPED = 77

WM_POWERBROADCAST = 0x0218
WM_SYSCOMMAND = 0x0112
PBT_APMQUERYSUSPEND = 0x0000
PBT_APMSUSPEND = 0x0004
PBT_APMPOWERSTATUSCHANGE = 0x000A
PBT_APMRESUMEAUTOMATIC = 0x0012
SC_CLOSE = 0xF060
WM_CLOSE = 0x0010
IDLE_PRIORITY_CLASS = 0x40
SC_SCREENSAVE = 0xF140


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


class Session:
    """One X server and the Wine prefix, with helpers to drive them."""

    def __init__(self, args, display):
        self.args = args
        self.display = display
        self.env = wine_env.wine_environment(args.prefix, display)
        self.settings = os.path.join(wine_env.drive_c(args.prefix), "glintor.cfg")
        self.per_user = None
        self.processes = []
        self.renders = {}
        # Wine's virtual desktop the programs run in, as (name, width, height);
        # None: the X screen itself.
        self.desktop = None
        self.scratch = tempfile.mkdtemp(prefix="glintor-e2e-")

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)
        wine_env.kill_wineserver(self.args.prefix)
        for name in os.listdir(self.scratch):
            os.remove(os.path.join(self.scratch, name))
        os.rmdir(self.scratch)

    # --- settings file -------------------------------------------------
    def put_settings(self, text):
        self.clear_settings()
        with open(self.settings, "wb") as f:
            f.write(text.encode())

    def clear_settings(self):
        paths = [self.settings, self.settings + ".new"]
        if self.per_user is not None:
            paths += [self.per_user, self.per_user + ".new", os.path.dirname(self.per_user)]
        for path in paths:
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif os.path.exists(path):
                os.remove(path)

    def read_settings(self, path=None):
        with open(path or self.settings, "rb") as f:
            return f.read()

    def per_user_settings(self):
        """The per-user settings file in the prefix, %LOCALAPPDATA%\\Glintor\\glintor.cfg."""
        if self.per_user is None:
            local = self.drive_lines("local-app-data")[-1]
            unix = subprocess.run(["winepath", "-u", local], env=self.env, capture_output=True,
                                  text=True, timeout=60).stdout.strip()
            check(unix, f"winepath gave no Unix path for {local}")
            self.per_user = os.path.join(unix, "Glintor", "glintor.cfg")
        return self.per_user

    # --- programs ------------------------------------------------------
    def wine(self):
        """How a program is started: in the virtual desktop, if there is one."""
        if self.desktop is None:
            return ["wine"]
        name, width, height = self.desktop
        return ["wine", "explorer", f"/desktop={name},{width}x{height}"]

    def start(self, *arguments):
        process = subprocess.Popen([*self.wine(), self.args.saver, *arguments], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def drive_lines(self, *arguments, timeout=60):
        """Runs the driver; its output lines, after checking that it succeeded."""
        result = subprocess.run([*self.wine(), self.args.driver, *arguments], env=self.env,
                                capture_output=True, text=True, timeout=timeout)
        lines = result.stdout.splitlines()
        check(result.returncode == 0, f"driver {' '.join(arguments)}: {result.stdout.strip()}")
        return lines

    def send(self, message, wparam, lparam=0):
        """Sends the saver window a message; the saver's answer."""
        lines = self.drive_lines("send", str(message), str(wparam), str(lparam))
        answer = next((line for line in lines if line.startswith("result ")), None)
        check(answer is not None, f"no answer to message {message:#x}")
        return int(answer.split()[1])

    def xdotool(self, *arguments):
        result = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                                text=True, timeout=20)
        return result.stdout.split()

    def windows_named(self, name):
        return self.xdotool("search", "--onlyvisible", "--name", f"^{name}$")

    def geometry(self, window):
        fields = {}
        for line in self.xdotool("getwindowgeometry", "--shell", window):
            key, _, value = line.partition("=")
            fields[key] = int(value)
        return fields["X"], fields["Y"], fields["WIDTH"], fields["HEIGHT"]

    def wait_for_window(self, name, timeout=20):
        windows = wait_until(lambda: self.windows_named(name), timeout)
        check(windows, f'no window "{name}" within {timeout} s')
        return windows

    # --- pixels --------------------------------------------------------
    def capture(self):
        """The screen as rows of 0xRRGGBB values."""
        data = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True,
                              timeout=20, check=True).stdout
        return parse_xwd(data)

    def render(self, seed, spheres, size=(W, H)):
        seed %= 2 ** 32
        key = (seed, spheres, size)
        if key not in self.renders:
            out = os.path.join(self.scratch, f"{seed}-{spheres}.png")
            subprocess.run([self.args.render, "--seed", str(seed), "--spheres", str(spheres),
                            "--size", f"{size[0]}x{size[1]}", "--output", out], check=True,
                           timeout=120, stdout=subprocess.DEVNULL)
            self.renders[key] = parse_png(out)
            os.remove(out)
        return self.renders[key]


def parse_xwd(data):
    header = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    colors = header[19]
    # 24 bits a pixel too: xwd gives those while Wine's virtual desktop runs.
    check(bits_per_pixel in (24, 32) and depth == 24,
          f"unexpected xwd format {bits_per_pixel}/{depth}")
    start = header_size + colors * 12
    order = "little" if byte_order == 0 else "big"
    size = bits_per_pixel // 8
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * size]
        rows.append([int.from_bytes(line[i:i + size], order) & 0xFFFFFF
                     for i in range(0, width * size, size)])
    return rows


def parse_png(path):
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, bit_depth, color_type = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    check(bit_depth == 8 and color_type in (2, 6), "unexpected PNG format")
    channels = 3 if color_type == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        if kind == 1:
            # The sub filter, glintor-render's: a running sum of each channel.
            for channel in range(channels):
                line[channel::channels] = bytes(
                    total & 255 for total in itertools.accumulate(line[channel::channels]))
            kind = 0
        for i in range(stride if kind else 0):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([(line[i] << 16) | (line[i + 1] << 8) | line[i + 2]
                     for i in range(0, stride, channels)])
        previous = line
    return rows


# Rows above the banner are compared whole; in the banner's rows only the
# columns left of it, since its glyphs are Wine's.
def picture_rows(rows, height=H):
    return [row if y < height - BANNER_RISE else row[:5] for y, row in enumerate(rows)]


def frame_state(session, captured, spheres, around, reach=6, size=(W, H), offset=0,
                visible=None):
    """How a capture relates to the frames of the seconds near `around`:
    (second, rows drawn, what lies below) for a frame complete ("nothing") or
    still being drawn over black ("black") or over an earlier frame
    ("earlier"); None when it fits none of them. The frames are `size`, each
    seeded with its second plus `offset`; only the top `visible` rows of the
    capture (all by default) are compared."""
    height = size[1] if visible is None else visible
    shot = picture_rows(captured[:height], size[1])
    if all(not any(row) for row in shot):
        return None, 0, "black"
    for seed in range(around + 1, around - reach, -1):
        expected = picture_rows(session.render(seed + offset, spheres, size), size[1])[:height]
        drawn = 0
        while drawn < height and shot[drawn] == expected[drawn]:
            drawn += 1
        if drawn == 0:
            continue
        below = shot[drawn:]
        if drawn == height:
            return seed, drawn, "nothing"
        if all(not any(row) for row in below):
            return seed, drawn, "black"
        for earlier in range(seed - 1, around - reach, -1):
            frame = session.render(earlier + offset, spheres, size)
            if below == picture_rows(frame, size[1])[drawn:height]:
                return seed, drawn, "earlier"
    return None


def banner_drawn(rows, height=H):
    """Opaque white behind black text at the bottom left."""
    band = [row[5:200] for row in rows[height - BANNER_RISE:height - 2]]
    white = sum(pixel == 0xFFFFFF for row in band for pixel in row)
    black = sum(pixel == 0 for row in band for pixel in row)
    return white > 200 and black > 20


def start_saver(session):
    process = session.start("/s")
    windows = session.wait_for_window("Screen Saver")
    return process, windows


def wait_exit(process, timeout):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


# --- the cases ---------------------------------------------------------

def full_screen_frame(session):
    spheres = 40
    session.put_settings(f"NumSpheres={spheres}")
    process, windows = start_saver(session)
    check(len(windows) == 1, f"{len(windows)} saver windows")
    check(session.geometry(windows[0]) == (0, 0, W, H),
          f"saver window at {session.geometry(windows[0])}, not the whole {W}x{H} screen")
    priority = session.drive_lines("priority")
    check(priority == [f"priority {IDLE_PRIORITY_CLASS}"],
          f"the saver runs at {priority}, not in the idle priority class")
    # Under Wine every row's drawing goes to the X server, so frames take a
    # second or two and a capture mostly shows a frame drawn over the one
    # before: every row is then checked against one of the two. The checks
    # begin with the first frame, which starts before the window is first
    # painted: that paint must not wipe the rows already drawn.
    every_row = False
    for _ in range(30):
        now = int(time.time())
        shot = session.capture()
        state = frame_state(session, shot, spheres, now)
        check(state is not None, "the screen shows no frame that glintor-render draws")
        seed, drawn, below = state
        print(f"capture at {now}: seed {seed}, {drawn} rows drawn over {below}")
        if below != "black":
            every_row = True
            # Wine hands the rows and the text to the X server by different
            # paths, so a capture can fall between the last row and the
            # banner drawn after it: a few more captures must show it.
            check(banner_drawn(shot) or
                  wait_until(lambda: banner_drawn(session.capture()), 5, step=0.3),
                  "no banner at the bottom left")
            break
        time.sleep(0.4)
    check(every_row, "no capture with every row drawn")
    session.xdotool("key", "space")
    check(wait_exit(process, 5) == 0, "the saver did not end on a key")


def rows_fill_from_top(session):
    # Slow frames: every capture must show the new frame's rows from the top
    # down to some row, over black or over the previous frame. On two cores
    # shared with the reference renders a frame of a million spheres can take
    # several seconds, so its seed, and the one below it, are searched for up
    # to 20 s back.
    spheres = 1000000
    session.put_settings(f"NumSpheres={spheres}")
    process, _ = start_saver(session)
    partial = drawn = 0
    for _ in range(6):
        now = int(time.time())
        state = frame_state(session, session.capture(), spheres, now, reach=20)
        check(state is not None, "a capture is not the top part of a frame")
        partial += state[1] < H
        drawn = max(drawn, state[1])
        print(f"capture at {now}: seed {state[0]}, {state[1]} rows drawn over {state[2]}")
        time.sleep(0.7)
    print(f"{partial} captures caught a frame being drawn")
    check(drawn > 0, "no rows drawn within seconds")
    session.xdotool("key", "space")
    check(wait_exit(process, 5) == 0, "the saver did not end on a key")


def ends_on_input(session):
    session.put_settings("NumSpheres=60")
    # The pointer moves only while a saver sees it (see ends_mid_frame).
    session.xdotool("mousemove", "100", "100")
    # X buttons 4 and 6 are a turn of the wheel and of the horizontal wheel.
    for name, action in (("mouse movement", ("mousemove_relative", "--", "40", "30")),
                         ("key", ("key", "a")),
                         ("mouse button", ("click", "1")),
                         ("wheel turn", ("click", "4")),
                         ("horizontal wheel turn", ("click", "6"))):
        process, _ = start_saver(session)
        time.sleep(1.0)
        check(process.poll() is None, f"the saver ended by itself before the {name}")
        # A nudge of a pixel or two is jitter, not a user.
        if name == "mouse movement":
            session.xdotool("mousemove_relative", "2", "1")
            time.sleep(0.5)
            check(process.poll() is None, "the saver ended on a two-pixel nudge")
        start = time.monotonic()
        session.xdotool(*action)
        code = wait_exit(process, 5)
        check(code == 0, f"the saver did not end on a {name} (exit {code})")
        print(f"{name}: ended after {time.monotonic() - start:.2f} s")
        check(not wait_until(lambda: session.windows_named("Screen Saver"), 2) or
              wait_until(lambda: not session.windows_named("Screen Saver"), 5),
              "the saver window stayed")


def set_dpi(session, dpi):
    """Wine's DPI setting, which it gives every monitor; None restores the default."""
    key = r"HKCU\Control Panel\Desktop"
    if dpi is None:
        command = ["wine", "reg", "delete", key, "/v", "LogPixels", "/f"]
    else:
        command = ["wine", "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD",
                   "/d", str(dpi), "/f"]
    subprocess.run(command, env=session.env, check=dpi is not None, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def slack_follows_dpi(session):
    # At 192 DPI the pointer may wander 8 pixels, not 4.
    session.put_settings("NumSpheres=20")
    set_dpi(session, 192)
    try:
        session.xdotool("mousemove", "100", "100")
        process, _ = start_saver(session)
        time.sleep(1.0)
        session.xdotool("mousemove_relative", "6", "6")
        time.sleep(0.5)
        check(process.poll() is None, "the saver ended on a six-pixel nudge at 192 DPI")
        session.xdotool("mousemove_relative", "3", "0")
        check(wait_exit(process, 5) == 0, "the saver did not end nine pixels away at 192 DPI")
    finally:
        set_dpi(session, None)


def single_instance(session):
    session.put_settings("NumSpheres=20")
    first, _ = start_saver(session)
    time.sleep(0.5)
    second = session.start("/s")
    code = wait_exit(second, 15)
    check(code == 0, f"the second saver did not end by itself (exit {code})")
    check(first.poll() is None, "the first saver ended")
    check(len(session.windows_named("Screen Saver")) == 1, "not exactly one saver window")
    session.xdotool("key", "a")
    check(wait_exit(first, 5) == 0, "the saver did not end on a key")


def ends_mid_frame(session):
    # Frames of the most spheres take seconds, so input lands at random
    # moments inside them: generation, rows, or the wait for the next second.
    session.put_settings("NumSpheres=1000000")
    chance = random.Random(20261222)
    slowest = 0.0
    # The pointer is never moved between runs: Wine keeps the last position
    # that one of its processes saw, and a saver started after an unseen move
    # would take that stale position for its first one and close at once.
    session.xdotool("mousemove", "150", "120")
    away = 1
    for run in range(20):
        process, _ = start_saver(session)
        time.sleep(chance.uniform(0.0, 2.5))
        check(process.poll() is None, f"run {run}: the saver ended before the input")
        start = time.monotonic()
        if chance.random() < 0.5:
            session.xdotool("key", "Escape")
        else:
            session.xdotool("mousemove_relative", "--", str(-60 * away), str(40 * away))
            away = -away
        code = wait_exit(process, 2.0)
        took = time.monotonic() - start
        slowest = max(slowest, took)
        check(code == 0, f"run {run}: exit {code} after {took:.2f} s")
    print(f"20 runs, slowest end {slowest:.2f} s")


def preview(session):
    session.put_settings("NumSpheres=20")
    saver = windows_path(session.args.saver)
    result = subprocess.run(["wine", session.args.helper, saver, "200", "150"], env=session.env,
                            capture_output=True, text=True, timeout=60)
    print(result.stdout)
    check(result.returncode == 0, f"preview parent: {result.stdout.strip()}")
    lines = result.stdout.splitlines()
    check("previews 1" in lines, "not exactly one preview window")
    parent = next(line for line in lines if line.startswith("parent ")).split()[1]
    check(f"preview 0,0 {parent}" in lines, "the preview does not fill its parent's client area")
    check("saver running 1" in lines, "the preview process ended by itself")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def preview_outlives_parent(session):
    # The process that owns the preview's parent window ends itself with
    # TerminateProcess, leaving the window to the system.
    session.put_settings("NumSpheres=20")
    result = subprocess.run(["wine", session.args.helper, "--orphan",
                             windows_path(session.args.saver), "200", "150"],
                            env=session.env, capture_output=True, text=True, timeout=90)
    print(result.stdout)
    check(result.returncode == 0, f"preview parent: {result.stdout.strip()}")
    line = next(line for line in result.stdout.splitlines() if line.startswith("preview ended"))
    took = int(line.split()[2])
    check(took <= 2000, f"the preview ended {took} ms after its parent, not within 2 s")


def closes_promptly(session):
    # A million spheres: the first moments of the saver are the scene's
    # generation, then the hierarchy's build, then the first rows. Whatever
    # the render thread is doing, the window's destruction returns within
    # 100 ms.
    session.put_settings("NumSpheres=1000000")
    delays = ["0", "0", "10", "25", "50", "75", "100", "150", "250", "400", "700", "1200"]
    lines = session.drive_lines("close", windows_path(session.args.saver), *delays, timeout=240)
    print("\n".join(lines))
    took = [float(line.split()[-2]) for line in lines if line.startswith("closed ")]
    check(len(took) == len(delays), "not every close was measured")
    check(max(took) < 100, f"a destruction took {max(took):.1f} ms, not under 100 ms")
    print(f"{len(took)} closes, slowest destruction {max(took):.1f} ms")


def send_display_state(session, state):
    print("\n".join(session.drive_lines("display", state)))


def display_off(session):
    spheres = 40
    session.put_settings(f"NumSpheres={spheres}")
    process, _ = start_saver(session)
    time.sleep(2.0)
    send_display_state(session, "off")
    # The row under way is finished, then nothing more is drawn.
    time.sleep(1.0)
    frozen = session.capture()
    time.sleep(2.5)
    check(session.capture() == frozen, "the saver went on drawing with the display off")
    check(process.poll() is None, "the saver ended when the display went off")
    back = int(time.time())
    send_display_state(session, "on")
    # A new scene, begun once the display is back, takes over the screen.
    def new_scene():
        state = frame_state(session, session.capture(), spheres, int(time.time()))
        return state is not None and state[0] is not None and state[0] >= back and state[1] > 0
    check(wait_until(new_scene, 20, step=0.3), "no new scene after the display came back")
    session.xdotool("key", "space")
    check(wait_exit(process, 5) == 0, "the saver did not end on a key")


def configure(session):
    def open_dialog():
        process = session.start("/c")
        session.wait_for_window("Glintor Configure")
        time.sleep(0.5)
        return process

    # OK without a change writes the value shown, which is the file's.
    session.put_settings("NumSpheres=-3")
    before = os.stat(session.settings).st_ino
    process = open_dialog()
    session.xdotool("key", "Return")
    check(wait_exit(process, 5) == 0, "OK did not close the dialog")
    check(session.read_settings() == b"NumSpheres=-3", f"wrote {session.read_settings()!r}")
    check(os.stat(session.settings).st_ino != before, "OK did not write the file")

    # No file: 60; typed letters and signs are refused.
    session.clear_settings()
    process = open_dialog()
    session.xdotool("key", "Tab")
    session.xdotool("type", "a-1b2")
    session.xdotool("key", "Return")
    check(wait_exit(process, 5) == 0, "Enter did not close the dialog")
    check(session.read_settings() == b"NumSpheres=12", f"wrote {session.read_settings()!r}")

    session.clear_settings()
    process = open_dialog()
    session.xdotool("key", "Return")
    check(wait_exit(process, 5) == 0, "OK did not close the dialog")
    check(session.read_settings() == b"NumSpheres=60", f"wrote {session.read_settings()!r}")

    # Esc closes without writing.
    session.put_settings("NumSpheres=5")
    before = os.stat(session.settings)
    process = open_dialog()
    session.xdotool("key", "Tab")
    session.xdotool("type", "9")
    session.xdotool("key", "Escape")
    check(wait_exit(process, 5) == 0, "Esc did not close the dialog")
    after = os.stat(session.settings)
    check(session.read_settings() == b"NumSpheres=5" and after.st_ino == before.st_ino,
          "Esc wrote the file")

    # Drive C refusing the file (a folder where its temporary file goes):
    # the setting goes to the per-user file instead.
    per_user = session.per_user_settings()
    session.put_settings("NumSpheres=33")
    os.mkdir(session.settings + ".new")
    process = open_dialog()
    session.xdotool("key", "Tab")
    session.xdotool("type", "8")
    session.xdotool("key", "Return")
    check(wait_exit(process, 5) == 0, "OK did not close the dialog with the per-user file saved")
    check(session.read_settings(per_user) == b"NumSpheres=8",
          f"the per-user file holds {session.read_settings(per_user)!r}")
    check(session.read_settings() == b"NumSpheres=33", "c:/glintor.cfg was touched")
    # Drive C writable again: the dialog shows the per-user value, and OK
    # moves it to c:/glintor.cfg and removes the per-user file.
    os.rmdir(session.settings + ".new")
    process = open_dialog()
    session.xdotool("key", "Return")
    check(wait_exit(process, 5) == 0, "OK did not close the dialog")
    check(session.read_settings() == b"NumSpheres=8", "the dialog did not show the per-user value")
    check(not os.path.exists(per_user), "the per-user file stayed beside c:/glintor.cfg")

    # Neither place can be written: reported, the dialog stays, nothing is lost.
    session.put_settings("NumSpheres=33")
    os.mkdir(session.settings + ".new")
    os.makedirs(per_user + ".new")
    process = open_dialog()
    session.xdotool("key", "Tab")
    session.xdotool("type", "8")
    session.xdotool("key", "Return")
    check(wait_until(lambda: len(session.windows_named("Glintor Configure")) == 2, 10),
          "no message box")
    check(process.poll() is None, "the dialog closed although nothing was saved")
    check(session.read_settings() == b"NumSpheres=33", "the old file was touched")
    session.xdotool("key", "Return")
    check(wait_until(lambda: len(session.windows_named("Glintor Configure")) == 1, 10),
          "the message box stayed")
    session.xdotool("key", "Escape")
    check(wait_exit(process, 5) == 0, "Esc did not close the dialog")
    check(session.read_settings() == b"NumSpheres=33", "the old file was lost")
    check(not os.path.exists(per_user), "a per-user file appeared")
    session.clear_settings()


def still_drawing(session, process, after):
    """The saver still runs and its screen changes, frame after frame."""
    shot = session.capture()
    changed = wait_until(lambda: session.capture() != shot, 10, step=0.3)
    check(process.poll() is None, f"the saver ended after {after}")
    check(changed, f"the saver stopped drawing after {after}")


def power_events(session):
    # A laptop on battery sends these every few minutes; only sleep ends it.
    session.put_settings("NumSpheres=60")
    for name, event in (("suspend", PBT_APMSUSPEND), ("query to suspend", PBT_APMQUERYSUSPEND)):
        process, _ = start_saver(session)
        time.sleep(1.0)
        for kept_name, kept in (("power status change", PBT_APMPOWERSTATUSCHANGE),
                                ("automatic resume", PBT_APMRESUMEAUTOMATIC)):
            answer = session.send(WM_POWERBROADCAST, kept)
            check(answer == 1, f"{kept_name} answered {answer}, not TRUE")
            still_drawing(session, process, f"a {kept_name}")
            print(f"{kept_name}: still running and drawing")
        answer = session.send(WM_POWERBROADCAST, event)
        check(answer == 1, f"{name} answered {answer}, not TRUE")
        code = wait_exit(process, 5)
        check(code == 0, f"the saver did not end on a {name} (exit {code})")
        print(f"{name}: ended")


def system_commands(session):
    # Refused: another saver over this one, and Close from the system menu.
    session.put_settings("NumSpheres=20")
    process, _ = start_saver(session)
    time.sleep(1.0)
    for name, command in (("SC_SCREENSAVE", SC_SCREENSAVE), ("SC_CLOSE", SC_CLOSE)):
        answer = session.send(WM_SYSCOMMAND, command)
        check(answer == 0, f"{name} answered {answer}, not FALSE")
        still_drawing(session, process, name)
        print(f"{name}: refused")
    check(len(session.windows_named("Screen Saver")) == 1, "not exactly one saver window")
    session.xdotool("key", "a")
    check(wait_exit(process, 5) == 0, "the saver did not end on a key")


def configure_owner(session):
    saver = "Z:" + os.path.abspath(session.args.saver).replace("/", "\\")
    lines = session.drive_lines("owner", saver)
    print("\n".join(lines))
    check("foreground owned 1" in lines, "/c: the dialog is not owned by the window in front")
    check("handle owned 1" in lines, "/c:<hwnd>: the dialog is not owned by that window")


def command_lines(session):
    # The saver in a folder whose name holds blanks, started by quoted and
    # unquoted paths. Wine's CreateProcess puts quotes around an unquoted
    # program path itself (Windows passes the line on as given), so this
    # shows the whole way from GetCommandLineW to the running saver; the
    # unquoted lines themselves are the host table's.
    session.put_settings("NumSpheres=20")
    folder = os.path.join(wine_env.drive_c(session.args.prefix), "Glintor Test", "My Savers")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(session.args.saver, os.path.join(folder, "GlintorSaver.scr"))
    path = r"C:\Glintor Test\My Savers\GlintorSaver.scr"
    try:
        for line in (f"{path} /s", f'"{path}" /S', f"{path} -s"):
            driver = subprocess.Popen(["wine", session.args.driver, "run", line], env=session.env,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                      text=True)
            session.processes.append(driver)
            windows = wait_until(lambda: session.windows_named("Screen Saver"), 20)
            check(windows, f"{line}: no saver window")
            time.sleep(0.5)
            session.xdotool("key", "a")
            check(wait_exit(driver, 10) == 0, f"{line}: the driver did not finish")
            output = driver.stdout.read()
            check("exit 0" in output.splitlines(), f"{line}: {output.strip()}")
            print(f"{line}: saver ran and ended")
        # The password change of Windows 9x: nothing to do, no window.
        line = f"{path} /a 1234"
        lines = session.drive_lines("run", line)
        check("exit 0" in lines, f"{line}: {lines}")
        check(not session.windows_named("Screen Saver"), f"{line}: a saver window appeared")
    finally:
        shutil.rmtree(os.path.join(wine_env.drive_c(session.args.prefix), "Glintor Test"))


def display_change(session):
    # Wine's virtual desktop changes its size as a monitor changes its mode,
    # and tells every window with WM_DISPLAYCHANGE.
    spheres = 20
    old, new = (W, H), (400, 300)
    session.desktop = ("GlintorTest", *old)
    session.put_settings(f"NumSpheres={spheres}")
    process = session.start("/s")
    desktop = session.wait_for_window("GlintorTest - Wine desktop")[0]
    def saver_window():
        lines = subprocess.run([*session.wine(), session.args.driver, "window"], env=session.env,
                               capture_output=True, text=True, timeout=60).stdout.splitlines()
        return next((line for line in lines if line.startswith("window ")), None)
    def desktop_rows(size):
        left, top, _, _ = session.geometry(desktop)
        return [row[left:left + size[0]] for row in session.capture()[top:top + size[1]]]
    def frame_of(size, since):
        state = frame_state(session, desktop_rows(size), spheres, int(time.time()), reach=16,
                            size=size)
        return state is not None and state[0] is not None and state[0] >= since and state[1] > 0
    check(wait_until(lambda: saver_window() == f"window 0,0-{old[0]},{old[1]}", 20),
          f"no saver window over the {old[0]}x{old[1]} desktop")
    check(wait_until(lambda: frame_of(old, 0), 20), "no frame before the change")

    changed = int(time.time())
    session.drive_lines("resize", *map(str, new))
    check(wait_until(lambda: saver_window() == f"window 0,0-{new[0]},{new[1]}", 5),
          f"the saver window did not follow the desktop to {new[0]}x{new[1]}: {saver_window()}")
    check(wait_until(lambda: frame_of(new, changed), 10),
          f"no frame of {new[0]}x{new[1]} after the change")
    print(f"refitted to {new[0]}x{new[1]}")
    check(session.send(WM_CLOSE, 0) == 0, "WM_CLOSE not answered")
    check(wait_until(lambda: saver_window() is None, 10), "the saver did not end")
    process.wait(timeout=30)
    session.desktop = None


# The monitors of the MonitorFrames case: different sizes, side by side, the
# second shorter, so that its banner's place tells its own bottom from the
# first's. Small, so that frames come quickly on two cores; on a busy machine
# a second's two frames may still take several seconds under Wine, so seeds
# are searched for up to 16 s back.
HEADS = ((400, 300), (320, 240))
# The second's seed: the second plus 65536 x its left edge (400) + its top (0).
SECOND_HEAD_OFFSET = 65536 * HEADS[0][0]


def head_rows(shot, head):
    left = 0 if head == 0 else HEADS[0][0]
    width, height = HEADS[head]
    return [row[left:left + width] for row in shot[:height]]


def monitor_frames(session):
    first, second = HEADS
    monitors = session.drive_lines("monitors")
    expected = [f"monitor 0,0-{first[0]},{first[1]} primary",
                f"monitor {first[0]},0-{first[0] + second[0]},{second[1]}"]
    check(monitors == expected, f"Wine reports the monitors {monitors}, not {expected}")
    spheres = 20

    # A frame per monitor, each of its size with its banner at its bottom
    # left; the primary's is the second's own scene.
    session.put_settings(f"NumSpheres={spheres}")
    process, windows = start_saver(session)
    size = (first[0] + second[0], first[1])
    check(session.geometry(windows[0]) == (0, 0, *size),
          f"saver window at {session.geometry(windows[0])}, not over both monitors")
    complete = set()
    for _ in range(40):
        now = int(time.time())
        shot = session.capture()
        for head, offset in ((0, 0), (1, SECOND_HEAD_OFFSET)):
            rows = head_rows(shot, head)
            state = frame_state(session, rows, spheres, now, reach=16, size=HEADS[head],
                                offset=offset)
            check(state is not None,
                  f"monitor {head} shows no frame that glintor-render draws at its size")
            if state[2] != "black" and head not in complete and banner_drawn(rows, HEADS[head][1]):
                print(f"capture at {now}: monitor {head}, seed {state[0]} + {offset}, "
                      f"{state[1]} rows over {state[2]}, banner at its bottom left")
                complete.add(head)
        if len(complete) == 2:
            break
        time.sleep(0.3)
    check(len(complete) == 2, f"only monitors {sorted(complete)} showed whole frames")
    session.xdotool("key", "space")
    check(wait_exit(process, 5) == 0, "the saver did not end on a key")

    # The primary monitor only; the other stays black.
    session.put_settings(f"NumSpheres={spheres}\nMonitors=primary")
    process, _ = start_saver(session)
    drawn = False
    for _ in range(12):
        now = int(time.time())
        shot = session.capture()
        check(all(not any(row) for row in head_rows(shot, 1)),
              "Monitors=primary drew on the other monitor")
        state = frame_state(session, head_rows(shot, 0), spheres, now, reach=16, size=first)
        check(state is not None, "Monitors=primary: the primary shows no frame")
        drawn = drawn or state[1] > 0
        time.sleep(0.3)
    check(drawn, "Monitors=primary drew nothing")
    session.xdotool("key", "space")
    check(wait_exit(process, 5) == 0, "the saver did not end on a key")

    # One frame over both, as on a single monitor of the window's size: the
    # rows that both monitors show are compared.
    session.put_settings(f"NumSpheres={spheres}\nMonitors=span")
    process, _ = start_saver(session)
    def spanned():
        state = frame_state(session, session.capture(), spheres, int(time.time()), reach=16,
                            size=size, visible=second[1])
        check(state is not None, "Monitors=span: no frame of glintor-render over both monitors")
        return state[2] != "black"
    check(wait_until(spanned, 30, step=0.3), "Monitors=span: no frame over both monitors")
    session.xdotool("key", "space")
    check(wait_exit(process, 5) == 0, "the saver did not end on a key")


CASES = {
    "FullScreenFrame": [full_screen_frame, rows_fill_from_top],
    "EndsOnInput": [ends_on_input, slack_follows_dpi],
    "SingleInstance": [single_instance],
    "EndsMidFrame": [ends_mid_frame],
    "Preview": [preview],
    "Configure": [configure],
    "PowerEvents": [power_events],
    "SystemCommands": [system_commands],
    "ConfigureOwner": [configure_owner],
    "CommandLines": [command_lines],
    "PreviewOutlivesParent": [preview_outlives_parent],
    "ClosesPromptly": [closes_promptly],
    "DisplayOff": [display_off],
    "MonitorFrames": [monitor_frames],
    "DisplayChange": [display_change],
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--saver", required=True)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--render", default="")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    if args.case in ("FullScreenFrame", "DisplayOff", "MonitorFrames", "DisplayChange") and \
            not os.path.isfile(args.render):
        print("skipped: glintor-render not given (configure with -DGLINTOR_RENDER=...), "
              "so there is nothing to compare the pixels with", file=sys.stderr)
        return SKIPPED

    two_heads = args.case == "MonitorFrames"
    # Room for the virtual desktop to grow.
    screen = wine_env.xvfb(640, 480) if args.case == "DisplayChange" else wine_env.xvfb()
    with wine_env.two_heads(*HEADS) if two_heads else screen as display:
        session = Session(args, display)
        try:
            # Wine finds the two heads through Xinerama only.
            if two_heads:
                wine_env.set_xrandr(args.prefix, display, False)
            for case in CASES[args.case]:
                print(f"--- {case.__name__}")
                case(session)
                wine_env.kill_wineserver(args.prefix)
        except Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
        finally:
            session.clear_settings()
            session.close()
            if two_heads:
                wine_env.set_xrandr(args.prefix, display, True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
