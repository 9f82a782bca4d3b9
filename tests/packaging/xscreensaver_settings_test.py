# SPDX-License-Identifier: MIT
"""xscreensaver's settings program (xscreensaver-settings) with the installed
.deb, under an Xvfb of its own, as a user who follows the README: its list
names the hack "Glintor" (the name the programs: line gives), the preview
pane shows glintor's pixels, row for row those of the installed
glintor-render, and the Settings dialog opens from glintor.xml without a
word against it.

The settings program shows the selected hack's name in its title, as the
list does ("GLIntor" for a bare programs: line), so the title is where the
test reads it. It runs no preview as root, so it runs as the user nobody.
Runs only as root (dpkg), and only where no glintor package or file of ours
is there already; the package is purged again at the end.
"""

import contextlib
import os
import pwd
import shutil
import subprocess
import tempfile
import time
import unittest

import built_packages as dist
from saver_e2e import parse_png, parse_xwd, wait_until

PROGRAMS = {"/usr/libexec/xscreensaver/glintor", "/usr/bin/glintor"}
RENDER = "/usr/bin/glintor-render"
SETTINGS = "/usr/share/xscreensaver/config/glintor.xml"
# The README's line, with options the settings file has controls for: a
# small count keeps the reference frames quick, the hold keeps the
# preview's first scene in place.
PROGRAMS_LINE = 'programs: "Glintor" glintor --root --spheres 20 --hold 60 \\n\n'
TITLE = "XScreenSaver: Glintor Settings"
# Large enough for the settings window, which would not fit a small screen.
SCREEN = "1280x1024x24"
BANNER_RISE = 18


def package_status():
    result = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Status}", "glintor"],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else "not-installed"


def dpkg(*arguments):
    return subprocess.run(["dpkg", *arguments], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def installed_hacks():
    """{pid: arguments} of every running glintor of the package."""
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/exe") in PROGRAMS:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    found[int(pid)] = f.read().decode().split("\0")[:-1]
        except OSError:
            pass
    return found


def started_at(pid):
    """When the process started, in seconds since the epoch (rounded down)."""
    with open(f"/proc/{pid}/stat") as f:
        ticks = int(f.read().rsplit(")", 1)[1].split()[19])
    with open("/proc/stat") as f:
        boot = next(int(line.split()[1]) for line in f if line.startswith("btime "))
    return boot + ticks // os.sysconf("SC_CLK_TCK")


@contextlib.contextmanager
def xvfb():
    """An X server on a free display of the size above; yields its name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                               "-nolisten", "tcp", "-ac"],
                              pass_fds=[write_end], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as number:
            name = number.readline().strip()
        if not name:
            raise unittest.SkipTest("Xvfb did not start")
        yield ":" + name
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait(timeout=10)


class XscreensaverSettings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("installing a package with dpkg needs root")
        for program in ("xscreensaver-settings", "runuser", "xdotool", "xwininfo", "xwd", "Xvfb"):
            if shutil.which(program) is None:
                raise unittest.SkipTest(f"{program} is not installed")
        try:
            cls.account = pwd.getpwnam("nobody")
        except KeyError:
            raise unittest.SkipTest("there is no user 'nobody' to run the settings as")
        if package_status() != "not-installed":
            raise unittest.SkipTest(f"a glintor package is already here ({package_status()}); "
                                    "it is not ours to replace or remove")
        deb = dist.deb()
        listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                                 check=True).stdout.splitlines()
        files = ["/" + line.split()[-1].lstrip("./") for line in listing
                 if not line.startswith("d")]
        present = [path for path in files if os.path.lexists(path)]
        if present:
            raise unittest.SkipTest(f"files the package holds are here already: {present}")
        installed = dpkg("--install", deb)
        cls.addClassCleanup(cls.purge)
        if installed.returncode != 0:
            raise AssertionError(f"dpkg --install failed:\n{installed.stdout}{installed.stderr}")

    @classmethod
    def purge(cls):
        purged = dpkg("--purge", "glintor")
        if purged.returncode != 0:
            raise AssertionError(f"dpkg --purge failed:\n{purged.stdout}{purged.stderr}")

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name
        os.chmod(self.scratch, 0o755)
        self.home = os.path.join(self.scratch, "home")
        os.mkdir(self.home)
        settings = os.path.join(self.home, ".xscreensaver")
        with open(settings, "w") as f:
            f.write("timeout: 0:30:00\nmode: one\nselected: 0\nlock: False\nsplash: False\n"
                    + PROGRAMS_LINE)
        for path in (self.home, settings):
            os.chown(path, self.account.pw_uid, self.account.pw_gid)

    # --- the X server ----------------------------------------------------
    def x(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=30)

    def windows_titled(self, title):
        """The viewable windows of exactly this title."""
        found = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{title}$")
        return [int(line) for line in found.stdout.split()]

    def geometry(self, window):
        """(x, y, width, height) of the window, x and y on the screen."""
        info = dict(line.strip().split(": ", 1) for line in
                    self.x("xwininfo", "-id", str(window)).stdout.splitlines() if ": " in line)
        return tuple(int(info[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y",
                                                "Width", "Height"))

    def capture(self, window):
        shot = subprocess.run(["xwd", "-id", str(window), "-silent"], env=self.env,
                              capture_output=True, timeout=30)
        return parse_xwd(shot.stdout) if shot.returncode == 0 else None

    # --- the reference ---------------------------------------------------
    def reference(self, seed, width, height):
        key = (seed, width, height)
        if key not in self.references:
            output = os.path.join(self.scratch, "reference.png")
            subprocess.run([RENDER, "--seed", str(seed), "--spheres", "20", "--size",
                            f"{width}x{height}", "--output", output], check=True, timeout=120,
                           stdout=subprocess.DEVNULL)
            self.references[key] = parse_png(output)
        return self.references[key]

    def test_lists_glintor_previews_its_pixels_and_opens_its_settings(self):
        self.references = {}
        with xvfb() as display:
            self.env = dict(os.environ, DISPLAY=display)
            log = open(os.path.join(self.scratch, "settings.log"), "w+")
            self.addCleanup(log.close)
            settings = subprocess.Popen(
                ["runuser", "-u", "nobody", "--", "env", f"HOME={self.home}",
                 f"DISPLAY={display}", "xscreensaver-settings", "--debug"],
                stdout=log, stderr=subprocess.STDOUT)
            try:
                self.check_settings(settings, log)
            finally:
                settings.terminate()
                settings.wait(timeout=20)
                # The preview ends with its window; any that does not is ended.
                if not wait_until(lambda: not installed_hacks(), 10):
                    for pid in installed_hacks():
                        os.kill(pid, 9)
                    self.fail("a preview outlived the settings program")

    def check_settings(self, settings, log):
        def said():
            log.seek(0)
            return log.read()

        # The list names the hack as the programs: line does.
        main = wait_until(lambda: self.windows_titled(TITLE), 60, step=0.2)
        self.assertTrue(main, f'no window "{TITLE}"; it said:\n{said()}')
        self.assertIsNone(settings.poll())

        # The preview: glintor in the pane's window, given as xscreensaver's
        # settings give it, and its pixels.
        hacks = wait_until(installed_hacks, 30, step=0.2)
        self.assertTrue(hacks, f"no preview started; it said:\n{said()}")
        (pid, arguments), = hacks.items()
        self.assertEqual(arguments[:6], ["glintor", "--root", "--spheres", "20", "--hold", "60"])
        self.assertEqual(arguments[6], "--window-id", arguments)
        preview = int(arguments[7], 16)
        x, y, width, height = self.geometry(preview)
        self.assertGreater(width * height, 100 * 100, "the preview pane is too small to check")
        # The banner stands 18 rows above the bottom of the screen's
        # rectangle of the window, out of sight unless the pane is at the top.
        compared = height if y >= BANNER_RISE else height - BANNER_RISE
        first = started_at(pid)

        def shows_a_frame():
            shown = self.capture(preview)
            if shown is None or len(shown) != height:
                return None
            for seed in range(first, int(time.time()) + 1):
                if shown[:compared] == self.reference(seed, width, height)[:compared]:
                    return seed
            return None

        seed = wait_until(shows_a_frame, 60, step=0.5)
        self.assertTrue(seed, f"the {width}x{height} preview never showed a whole frame of "
                              f"glintor-render --spheres 20 for a second since {first}")
        print(f"preview {width}x{height} at {x},{y}: the frame of seed {seed}, "
              f"started at {first}")

        # Settings... (Alt+S) opens the dialog built from glintor.xml.
        self.x("xdotool", "windowfocus", str(main[0]))
        self.x("xdotool", "key", "alt+s")
        dialogs = wait_until(lambda: [w for w in self.windows_titled(TITLE) if w not in main],
                             30, step=0.2)
        self.assertTrue(dialogs, f"the Settings dialog did not open; it said:\n{said()}")
        _, _, width, height = self.geometry(dialogs[0])
        self.assertGreater(width * height, 200 * 200, "the dialog has no room for its controls")
        # The dialog reads the file and restarts the preview with the
        # command its controls make of it.
        self.assertTrue(wait_until(lambda: "settings button" in said() and
                                   said().count(f"reading {SETTINGS}") > 0, 10))
        complaints = [line for line in said().splitlines()
                      if "WARNING" in line or "no match" in line or "error" in line.lower()]
        self.assertEqual(complaints, [], "the settings program found fault with glintor.xml")
        self.assertIsNone(settings.poll(), "the settings program ended")


if __name__ == "__main__":
    unittest.main()
