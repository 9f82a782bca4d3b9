# SPDX-License-Identifier: MIT
"""A Wine prefix and a private X server for running Windows programs in tests.

The prefix is made once per test session (wineboot is slow) and reused by
every test; each test gets its own Xvfb of a fixed size. Every wait is
bounded and everything started here is stopped again.
"""

import contextlib
import os
import shutil
import subprocess
import time

SCREEN_WIDTH = 320
SCREEN_HEIGHT = 240


def wine_environment(prefix, display=None):
    env = dict(os.environ)
    env["WINEPREFIX"] = os.path.abspath(prefix)
    env["WINEDEBUG"] = "-all"
    # No Mono or Gecko installers during wineboot, and no debugger that
    # would hold a crashed program open: a crash must fail its test at once.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winedbg.exe=d"
    if display is not None:
        env["DISPLAY"] = display
    return env


@contextlib.contextmanager
def x_server(command, env=None):
    """Starts an X server, `command` without its -displayfd, on a free
    display; yields its name, e.g. ':12'."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen([command[0], "-displayfd", str(write_end), *command[1:]],
                              pass_fds=[write_end], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        number = b""
        deadline = time.monotonic() + 20
        os.set_blocking(read_end, False)
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            try:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
            except BlockingIOError:
                time.sleep(0.05)
        if not number.strip():
            raise RuntimeError(f"{command[0]} did not start")
        yield ":" + number.decode().strip()
    finally:
        os.close(read_end)
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait(timeout=10)


def xvfb(width=None, height=None):
    """An X server of the tests' screen size, or of the size given."""
    size = f"{width or SCREEN_WIDTH}x{height or SCREEN_HEIGHT}"
    return x_server(["Xvfb", "-screen", "0", f"{size}x24", "-nolisten", "tcp"])


@contextlib.contextmanager
def two_heads(first, second):
    """An X server with two monitors side by side, `first` and `second` as
    (width, height): Xephyr's two screens joined by Xinerama, shown inside
    an Xvfb of its own. Yields Xephyr's display name."""
    width, height = first[0] + second[0], max(first[1], second[1])
    with x_server(["Xvfb", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"]) as host:
        env = dict(os.environ, DISPLAY=host)
        with x_server(["Xephyr", "+xinerama", "-screen", f"{first[0]}x{first[1]}",
                       "-screen", f"{second[0]}x{second[1]}", "-nolisten", "tcp"],
                      env=env) as display:
            yield display


def set_xrandr(prefix, display, use):
    """Whether Wine takes the monitors from XRandR (its default) or, with
    `use` False, from Xinerama, which is what knows Xephyr's two heads. The
    Wine server is stopped, so the next program reads the setting anew."""
    env = wine_environment(prefix, display)
    key = r"HKCU\Software\Wine\X11 Driver"
    if use:
        command = ["wine", "reg", "delete", key, "/v", "UseXRandR", "/f"]
    else:
        command = ["wine", "reg", "add", key, "/v", "UseXRandR", "/d", "N", "/f"]
    subprocess.run(command, env=env, check=not use, timeout=120, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    kill_wineserver(prefix)


def kill_wineserver(prefix):
    subprocess.run(["wineserver", "-k"], env=wine_environment(prefix),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
    subprocess.run(["wineserver", "-w"], env=wine_environment(prefix),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def drive_c(prefix):
    return os.path.join(os.path.abspath(prefix), "drive_c")


def create_prefix(prefix):
    shutil.rmtree(prefix, ignore_errors=True)
    with xvfb() as display:
        env = wine_environment(prefix, display)
        subprocess.run(["wineboot", "-i"], env=env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Without a window manager Wine would otherwise make every window
        # wait on one when it goes, and let key focus follow the pointer.
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver",
                        "/v", "Managed", "/d", "N", "/f"], env=env, check=True,
                       timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, timeout=120)
    kill_wineserver(prefix)


def remove_prefix(prefix):
    if os.path.isdir(prefix):
        kill_wineserver(prefix)
    shutil.rmtree(prefix, ignore_errors=True)
