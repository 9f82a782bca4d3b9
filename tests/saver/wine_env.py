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
def xvfb():
    """Starts an X server on a free display; yields its name, e.g. ':12'."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
         f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
            raise RuntimeError("Xvfb did not start")
        yield ":" + number.decode().strip()
    finally:
        os.close(read_end)
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait(timeout=10)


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
