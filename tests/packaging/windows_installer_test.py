# SPDX-License-Identifier: MIT
"""Glintor-<version>-setup.exe under Wine: installed silently (/S) into a
fresh 64-bit prefix, the installed saver started with /s, then the
registered uninstaller run silently, leaving nothing of ours behind; and the
user's screen-saver setting taken away only while it still names Glintor."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import built_packages as dist
import wine_env
from saver_e2e import wait_until

DESKTOP = r"HKCU\Control Panel\Desktop"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Glintor"
SYSTEM_SAVER = r"C:\windows\system32\GlintorSaver.scr"


class WindowsInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("wine", "wineboot", "wineserver", "Xvfb", "xdotool"):
            if shutil.which(tool) is None:
                raise unittest.SkipTest(f"{tool} is not installed")
        cls.installer = dist.package(f"Glintor-{dist.version()}-setup.exe")
        top = f"glintor-{dist.version()}-windows-x64"
        with zipfile.ZipFile(dist.package(top + ".zip")) as archive:
            cls.saver = archive.read(f"{top}/GlintorSaver.scr")
        cls.prefix = tempfile.mkdtemp(prefix="glintor-installer-")
        cls.addClassCleanup(wine_env.remove_prefix, cls.prefix)
        wine_env.create_prefix(cls.prefix)
        cls.drive_c = wine_env.drive_c(cls.prefix)
        server = wine_env.xvfb()
        cls.env = wine_env.wine_environment(cls.prefix, server.__enter__())
        cls.addClassCleanup(server.__exit__, None, None, None)
        # One Wine server for the whole class, kept running (remove_prefix
        # ends it): starting it again for every program takes seconds.
        subprocess.run(["wineserver", "-p"], env=cls.env, check=True, timeout=60)

    def wine(self, *arguments, settle=False):
        """Runs a Windows program; with `settle`, also waits until every
        process of ours in the prefix has ended (the uninstaller goes on in
        a copy of itself)."""
        # Output through a file, not a pipe: the Wine services the first
        # program starts keep its handles open for as long as they run.
        with tempfile.TemporaryFile() as output:
            result = subprocess.run(["wine", *arguments], env=self.env, stdout=output,
                                    stderr=subprocess.STDOUT, timeout=120)
            output.seek(0)
            result.stdout = output.read().decode(errors="replace")
        if settle:
            self.assertTrue(wait_until(lambda: not self.our_processes(), 60),
                            f"still running: {self.our_processes()}")
        return result

    def our_processes(self):
        """Command lines of the prefix's processes that name Glintor (the
        installer, the saver, the uninstaller's copy: it is given our folder)."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if f"WINEPREFIX={self.prefix}".encode() not in f.read().split(b"\0"):
                        continue
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    command = f.read().decode(errors="replace").replace("\0", " ")
            except OSError:
                continue
            if "glintor" in command.lower():
                found.append(command)
        return found

    def registry(self, key):
        """The values of a registry key, name to data; None when there is no key."""
        result = self.wine("reg", "query", key)
        if result.returncode != 0:
            return None
        return {name.upper(): data for name, data in
                re.findall(r"^ {4}(\S+) {4}REG_\w+ {4}(.*?)\r?$", result.stdout, re.MULTILINE)}

    def chosen_saver(self):
        return (self.registry(DESKTOP) or {}).get("SCRNSAVE.EXE")

    def install(self):
        self.assertEqual(self.wine(self.installer, "/S", settle=True).returncode, 0)

    def uninstall(self):
        quiet = (self.registry(UNINSTALL) or {}).get("QUIETUNINSTALLSTRING", "")
        program = re.fullmatch(r'"([^"]+)" /S', quiet)
        self.assertIsNotNone(program, f"QuietUninstallString {quiet!r}")
        self.assertEqual(self.wine(program.group(1), "/S", settle=True).returncode, 0)

    def ours_left(self):
        """Files and registry entries that name Glintor, outside Wine's temp folders."""
        left = []
        for folder, _, names in os.walk(self.drive_c):
            if "temp" in folder.lower().split(os.sep):
                continue
            left += [os.path.join(folder, name) for name in names if "glintor" in name.lower()]
        for hive in ("system.reg", "user.reg"):
            with open(os.path.join(self.prefix, hive), encoding="utf-8", errors="replace") as f:
                left += [f"{hive}: {line.strip()}" for line in f if "glintor" in line.lower()]
        return left

    def test_installs_runs_and_uninstalls_silently(self):
        self.assertEqual(self.ours_left(), [])
        self.install()
        installed = os.path.join(self.drive_c, "windows", "system32", "GlintorSaver.scr")
        with open(installed, "rb") as f:
            self.assertTrue(f.read() == self.saver, "not the saver of the zip")
        self.assertEqual(self.chosen_saver().lower(), SYSTEM_SAVER.lower())

        entry = self.registry(UNINSTALL)
        self.assertIsNotNone(entry, "no uninstaller registered")
        uninstaller = r"C:\Program Files\Glintor\Uninstall.exe"
        expected = {"DISPLAYNAME": "Glintor", "DISPLAYVERSION": dist.version(),
                    "PUBLISHER": "Glintor", "UNINSTALLSTRING": f'"{uninstaller}"',
                    "QUIETUNINSTALLSTRING": f'"{uninstaller}" /S', "NOMODIFY": "0x1",
                    "NOREPAIR": "0x1"}
        self.assertEqual({name: entry.get(name) for name in expected}, expected)
        self.assertEqual(entry["DISPLAYICON"].lower(), SYSTEM_SAVER.lower())
        self.assertTrue(os.path.isfile(os.path.join(self.drive_c, "Program Files", "Glintor",
                                                    "Uninstall.exe")))
        # In kilobytes: at least the saver's size.
        self.assertGreaterEqual(int(entry["ESTIMATEDSIZE"], 16), len(self.saver) // 1024)

        saver = subprocess.Popen(["wine", SYSTEM_SAVER, "/s"], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            shown = wait_until(lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^Screen Saver$"],
                env=self.env, capture_output=True, timeout=20).returncode == 0, 30)
            self.assertTrue(shown, "the installed saver showed no window")
            subprocess.run(["xdotool", "key", "space"], env=self.env, timeout=20)
            self.assertEqual(saver.wait(timeout=10), 0, "the saver did not end on a key")
        finally:
            if saver.poll() is None:
                saver.kill()
                saver.wait(timeout=10)

        self.uninstall()
        self.assertIsNone(self.registry(UNINSTALL))
        self.assertIsNone(self.chosen_saver())
        self.assertFalse(os.path.exists(installed))
        self.assertFalse(os.path.exists(os.path.join(self.drive_c, "Program Files", "Glintor")))
        self.assertEqual(self.ours_left(), [])

    def short_name(self):
        listing = self.wine("cmd", "/c", r"dir /x C:\windows\system32\GlintorSaver.scr").stdout
        short = re.search(r"(\S+)\s+GlintorSaver\.scr", listing).group(1)
        self.assertNotEqual(short.lower(), "glintorsaver.scr", "Wine gave no 8.3 name")
        return r"C:\windows\system32" + "\\" + short

    def test_uninstall_keeps_a_screen_saver_chosen_since(self):
        other = r"C:\windows\system32\scrnsave.scr"
        cases = [("the setting as installed", None, None),
                 ("the 8.3 form of our path", self.short_name, None),
                 ("another saver", lambda: other, other)]
        for name, choose, left in cases:
            with self.subTest(name):
                self.install()
                if choose is not None:
                    self.wine("reg", "add", DESKTOP, "/v", "SCRNSAVE.EXE", "/d", choose(), "/f")
                self.uninstall()
                self.assertEqual(self.chosen_saver(), left)
                self.wine("reg", "delete", DESKTOP, "/v", "SCRNSAVE.EXE", "/f")


if __name__ == "__main__":
    unittest.main()
