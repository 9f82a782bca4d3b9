# SPDX-License-Identifier: MIT
"""The .deb installed on this machine with dpkg, used as a user would, and
purged again: the machine is left as it was.

In between, the real xscreensaver daemon under Xvfb starts the hack from a
`programs:` line that names glintor by its bare name, and the installed
glintor.xml is checked against the installed hack's own --help. Runs only as
root, and only where no glintor package (or file of ours) is there already.
"""

import os
import pwd
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

import built_packages as dist
import wine_env
from saver_e2e import wait_until

HACK = "/usr/libexec/xscreensaver/glintor"
SETTINGS = "/usr/share/xscreensaver/config/glintor.xml"
INSTALLED_PROGRAMS = {HACK, "/usr/bin/glintor"}


def package_status():
    result = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Status}", "glintor"],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else "not-installed"


def dpkg(*arguments):
    return subprocess.run(["dpkg", *arguments], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def processes_running(programs):
    """(pid, command line) of every process whose executable is one of `programs`."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/exe") in programs:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    found.append((int(pid), f.read().decode().split("\0")[:-1]))
        except OSError:
            pass
    return found


def help_paragraph(usage, option):
    """The lines of --help on `option` (taking one dash or two): its own and
    those indented further below it."""
    lines = usage.splitlines()
    for at, line in enumerate(lines):
        if re.match(rf"\s+(?:.*, )?--?{re.escape(option.lstrip('-'))}\b", line):
            paragraph = [line]
            for below in lines[at + 1:]:
                if not re.match(r"\s{4,}[^\s-]", below):
                    break
                paragraph.append(below)
            return "\n".join(paragraph)
    return None


class InstalledDebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("installing a package with dpkg needs root")
        if package_status() != "not-installed":
            raise unittest.SkipTest(f"a glintor package is already here ({package_status()}); "
                                    "it is not ours to replace or remove")
        cls.deb = dist.deb()
        listing = subprocess.run(["dpkg-deb", "-c", cls.deb], capture_output=True, text=True,
                                 check=True).stdout.splitlines()
        paths = ["/" + line.split()[-1].lstrip("./").rstrip("/") for line in listing]
        cls.files = [path for path, line in zip(paths, listing) if not line.startswith("d")]
        cls.folders = [path for path, line in zip(paths, listing)
                       if line.startswith("d") and path != "/"]
        present = [path for path in cls.files if os.path.lexists(path)]
        if present:
            raise unittest.SkipTest(f"files the package holds are here already: {present}")
        cls.folders_before = {path for path in cls.folders if os.path.isdir(path)}

        installed = dpkg("--install", cls.deb)
        cls.addClassCleanup(cls.purge_and_check)
        if installed.returncode != 0:
            raise AssertionError(f"dpkg --install failed:\n{installed.stdout}{installed.stderr}")

    @classmethod
    def purge_and_check(cls):
        purged = dpkg("--purge", "glintor")
        left = [path for path in cls.files if os.path.lexists(path)]
        left += [path for path in cls.folders
                 if path not in cls.folders_before and os.path.lexists(path)]
        if purged.returncode != 0 or package_status() != "not-installed" or left:
            raise AssertionError(f"the purge left the machine changed: status "
                                 f"{package_status()}, left {left}\n{purged.stdout}{purged.stderr}")

    def test_installed_as_packaged(self):
        self.assertEqual(package_status(), "installed")
        for path in self.files:
            self.assertTrue(os.path.isfile(path), path)
        for page, section in (("glintor", "6"), ("glintor-render", "1")):
            if shutil.which("man") is None:
                self.skipTest("man is not installed")
            found = subprocess.run(["man", "-w", section, page], capture_output=True, text=True)
            self.assertEqual(found.returncode, 0, f"man finds no {page}({section})")
            self.assertTrue(found.stdout.strip().startswith(f"/usr/share/man/man{section}/"))

    def settings(self):
        root = ElementTree.parse(SETTINGS).getroot()
        self.assertEqual(root.tag, "screensaver")
        self.assertEqual(root.get("name"), os.path.basename(HACK),
                         "xscreensaver's settings find the file by the hack's name")
        self.assertEqual(root.get("_label"), "Glintor")
        self.assertTrue((root.findtext("_description") or "").strip())
        command = [element.get("arg") for element in root.iter("command")]
        return root, command

    def test_settings_file_matches_the_hacks_help(self):
        root, command = self.settings()
        usage = subprocess.run([HACK, "--help"], capture_output=True, text=True, timeout=10)
        self.assertEqual(usage.returncode, 0)
        self.assertEqual(command, ["--root"])
        numbers = list(root.iter("number"))
        self.assertTrue(numbers)
        self.assertIsNotNone(help_paragraph(usage.stdout, "--root"))
        for number in numbers:
            option, value = number.get("arg").split()
            low, high, default = (int(number.get(key)) for key in ("low", "high", "default"))
            with self.subTest(option=option):
                self.assertEqual(value, "%")
                paragraph = help_paragraph(usage.stdout, option)
                self.assertIsNotNone(paragraph, "not in the hack's --help")
                self.assertLessEqual(low, default)
                self.assertLessEqual(default, high)
                stated = re.search(r"\(default (\d+)", paragraph)
                if stated:
                    self.assertEqual(int(stated.group(1)), default, "the help's default")
                # The hack parses its whole command line before it prints the
                # help, so this tells whether it takes each value.
                for taken in (low, default, high):
                    run = subprocess.run([HACK, *command, option, str(taken), "--help"],
                                         capture_output=True, text=True, timeout=10)
                    self.assertEqual(run.returncode, 0, f"{option} {taken}: {run.stderr}")

    def test_xscreensaver_runs_the_hack_by_its_bare_name(self):
        if shutil.which("xscreensaver") is None or shutil.which("xscreensaver-command") is None:
            self.skipTest("xscreensaver is not installed")
        if shutil.which("runuser") is None:
            self.skipTest("runuser is missing")
        try:
            # xscreensaver runs no display modes for root.
            account = pwd.getpwnam("nobody")
        except KeyError:
            self.skipTest("there is no user 'nobody' to run xscreensaver as")
        root, command = self.settings()
        # The command xscreensaver's settings would write, every option at its default.
        arguments = command + [part for number in root.iter("number")
                               for part in number.get("arg").replace(
                                   "%", number.get("default")).split()]
        with tempfile.TemporaryDirectory() as scratch:
            os.chmod(scratch, 0o755)
            home = os.path.join(scratch, "home")
            os.mkdir(home)
            with open(os.path.join(home, ".xscreensaver"), "w") as f:
                f.write("timeout: 0:30:00\nmode: one\nselected: 0\nlock: False\n"
                        "splash: False\nfade: False\nunfade: False\n"
                        f"programs: glintor {' '.join(arguments)} \\n\n")
            for path in (home, os.path.join(home, ".xscreensaver")):
                os.chown(path, account.pw_uid, account.pw_gid)
            with wine_env.xvfb() as display:
                def as_nobody(*program):
                    return ["runuser", "-u", "nobody", "--", "env", f"HOME={home}",
                            f"DISPLAY={display}", *program]

                daemon = subprocess.Popen(as_nobody("xscreensaver", "-no-splash"),
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                try:
                    refusal = []

                    def activate():
                        result = subprocess.run(
                            as_nobody("xscreensaver-command", "-activate"),
                            capture_output=True, text=True, timeout=20)
                        refusal[:] = [result.stderr.strip()]
                        return result.returncode == 0 or daemon.poll() is not None

                    # A loaded machine may take a while to start the daemon.
                    activated = wait_until(activate, 60, step=0.5) and daemon.poll() is None
                    if not activated:
                        daemon.kill()
                        errors = daemon.communicate(timeout=10)[1].decode(errors="replace")
                        self.fail("xscreensaver did not take -activate: "
                                  f"{refusal[0] if refusal else ''}\n{errors}")
                    hacks = wait_until(lambda: processes_running(INSTALLED_PROGRAMS), 30)
                    self.assertTrue(hacks, "xscreensaver started no installed glintor")
                    self.assertEqual(len(hacks), 1, hacks)
                    pid, running = hacks[0]
                    self.assertEqual(running[1:], arguments)
                    # Options it refused would have ended it at once.
                    time.sleep(2)
                    self.assertTrue(os.path.exists(f"/proc/{pid}"), "the hack ended by itself")
                    subprocess.run(as_nobody("xscreensaver-command", "-exit"),
                                   capture_output=True, timeout=20)
                    self.assertTrue(wait_until(
                        lambda: not processes_running(INSTALLED_PROGRAMS), 15),
                        "the hack outlived xscreensaver")
                finally:
                    if daemon.poll() is None:
                        daemon.kill()
                    daemon.wait(timeout=10)
                    daemon.stderr.close()


if __name__ == "__main__":
    unittest.main()
