# SPDX-License-Identifier: MIT
"""Glintor-<version>-setup.exe under Wine, in one fresh 64-bit prefix: the
silent install and the installed saver starting with /s; the user's
screen-saver setting made on a fresh install only; a saver file in use when
installing or uninstalling (our own instances ended, a program that is not
ours waited out until the restart, which `wineboot -r` stands for here);
the settings files removed only when asked; and the uninstaller taking away
the setting only while it still names Glintor.

Wine runs every program elevated, so the path of a user's installer that
starts its own elevated copy is taken through launch.exe, which starts the
installer with the user's limited token; Wine cannot show that this copy
runs as another account (only real Windows can)."""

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
SESSION_MANAGER = r"HKLM\System\CurrentControlSet\Control\Session Manager"
SYSTEM_SAVER = r"C:\windows\system32\GlintorSaver.scr"
INSTALL_DIR = r"C:\Program Files\Glintor"
UNINSTALLER = INSTALL_DIR + r"\Uninstall.exe"
# The installer's exit codes.
DONE, FAILED, AT_RESTART = 0, 2, 3010
# The helper programs, built here for Windows.
HELPERS = ("launch", "hold_open")
OTHER_SAVER = r"C:\windows\system32\scrnsave.scr"


class WindowsInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("wine", "wineboot", "wineserver", "Xvfb", "xdotool",
                     "x86_64-w64-mingw32-g++-posix"):
            if shutil.which(tool) is None:
                raise unittest.SkipTest(f"{tool} is not installed")
        cls.installer = dist.package(f"Glintor-{dist.version()}-setup.exe")
        top = f"glintor-{dist.version()}-windows-x64"
        with zipfile.ZipFile(dist.package(top + ".zip")) as archive:
            cls.saver = archive.read(f"{top}/GlintorSaver.scr")
            cls.licence = archive.read(f"{top}/LICENSE.txt")
        cls.prefix = tempfile.mkdtemp(prefix="glintor-installer-")
        cls.addClassCleanup(wine_env.remove_prefix, cls.prefix)
        wine_env.create_prefix(cls.prefix)
        cls.helpers = {}
        for name in HELPERS:
            cls.helpers[name] = os.path.join(cls.prefix, name + ".exe")
            subprocess.run(["x86_64-w64-mingw32-g++-posix", "-municode", "-O1", "-static", "-o",
                            cls.helpers[name], os.path.join(os.path.dirname(__file__),
                                                            name + ".cpp")],
                           check=True, timeout=120)
        cls.drive_c = wine_env.drive_c(cls.prefix)
        server = wine_env.xvfb()
        cls.env = wine_env.wine_environment(cls.prefix, server.__enter__())
        cls.addClassCleanup(server.__exit__, None, None, None)
        # One Wine server for the whole class, kept running (remove_prefix
        # ends it): starting it again for every program takes seconds.
        subprocess.run(["wineserver", "-p"], env=cls.env, check=True, timeout=60)
        cls.installed = cls.unix_path(SYSTEM_SAVER)
        cls.user_settings = cls.unix_path(
            cls.wine_output("cmd", "/c", "echo %LOCALAPPDATA%").strip() + r"\Glintor\glintor.cfg")

    def setUp(self):
        self.remove_all_of_ours()

    @classmethod
    def unix_path(cls, windows_path):
        relative = re.fullmatch(r"[Cc]:\\(.*)", windows_path).group(1)
        found = cls.drive_c
        # Wine's folders keep their own case (windows, Program Files).
        for part in relative.split("\\"):
            names = {name.lower(): name for name in os.listdir(found)} if os.path.isdir(found) else {}
            found = os.path.join(found, names.get(part.lower(), part))
        return found

    @classmethod
    def wine_output(cls, *arguments):
        # Output through a file, not a pipe: the Wine services the first
        # program starts keep its handles open for as long as they run.
        with tempfile.TemporaryFile() as output:
            subprocess.run(["wine", *arguments], env=cls.env, stdout=output,
                           stderr=subprocess.DEVNULL, timeout=120)
            output.seek(0)
            return output.read().decode(errors="replace")

    def launch(self, command_line, limited=False):
        """Runs a command line as it stands and returns its exit code."""
        printed = self.wine_output(self.helpers["launch"], "limited" if limited else "full",
                                   command_line)
        code = re.search(r"exit code (\d+)", printed)
        self.assertIsNotNone(code, printed)
        return int(code.group(1))

    def install(self, limited=False):
        installer = "Z:" + self.installer.replace("/", "\\")
        return self.launch(f'"{installer}" /S', limited)

    def uninstall_in_place(self, *switches, limited=False):
        """The uninstaller run where it lies, so that its exit code is its
        own: without _?= it hands over to a copy of itself and ends at once."""
        return self.launch(" ".join([f'"{UNINSTALLER}"', "/S", *switches,
                                     f"_?={INSTALL_DIR}"]), limited)

    def uninstall(self):
        """As Apps & Features does it quietly, then waits for the copy."""
        quiet = (self.registry(UNINSTALL) or {}).get("QUIETUNINSTALLSTRING", "")
        program = re.fullmatch(r'"([^"]+)" /S', quiet)
        self.assertIsNotNone(program, f"QuietUninstallString {quiet!r}")
        self.assertEqual(self.launch(quiet), DONE)
        self.assertTrue(wait_until(lambda: not self.our_processes(), 60),
                        f"still running: {self.our_processes()}")

    def restart(self):
        """What a restart does to files: the renames and deletions waiting for it."""
        subprocess.run(["wineboot", "-r"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=True)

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
        listing = self.wine_output("reg", "query", key)
        if not re.search(r"^HKEY_", listing, re.MULTILINE):
            return None
        return {name.upper(): data for name, data in
                re.findall(r"^ {4}(\S+) {4}REG_\w+ {4}(.*?)\r?$", listing, re.MULTILINE)}

    def set_desktop(self, name, data):
        if data is None:
            self.wine_output("reg", "delete", DESKTOP, "/v", name, "/f")
        else:
            self.wine_output("reg", "add", DESKTOP, "/v", name, "/d", data, "/f")

    def desktop(self, name):
        return (self.registry(DESKTOP) or {}).get(name.upper())

    def remove_all_of_ours(self):
        """A machine without Glintor, for the next case."""
        for path in (self.installed, self.installed + ".new", self.user_settings,
                     os.path.join(self.drive_c, "glintor.cfg")):
            if os.path.exists(path):
                os.remove(path)
        shutil.rmtree(self.unix_path(INSTALL_DIR), ignore_errors=True)
        self.wine_output("reg", "delete", UNINSTALL, "/f")
        self.wine_output("reg", "delete", SESSION_MANAGER, "/v", "PendingFileRenameOperations",
                         "/f")
        self.set_desktop("SCRNSAVE.EXE", None)

    def ours_left(self):
        """Files and registry entries that name Glintor, outside Wine's temp folders."""
        left = []
        for folder, _, names in os.walk(self.drive_c):
            if "temp" in folder.lower().split(os.sep):
                continue
            left += [os.path.join(folder, name) for name in names if "glintor" in name.lower()]
        # The Wine server writes the registry out when it ends.
        wine_env.kill_wineserver(self.prefix)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, timeout=60)
        for hive in ("system.reg", "user.reg"):
            with open(os.path.join(self.prefix, hive), encoding="utf-8", errors="replace") as f:
                left += [f"{hive}: {line.strip()}" for line in f if "glintor" in line.lower()]
        return left

    def installed_saver(self):
        with open(self.installed, "rb") as f:
            return f.read()

    def put_old_saver(self):
        """An older saver in place of the installed one: the same program
        with bytes after its image, which Windows never loads."""
        with open(self.installed, "wb") as f:
            f.write(self.saver + b"an older Glintor")
        return self.saver + b"an older Glintor"

    def start_saver(self, switch, window):
        saver = subprocess.Popen(["wine", SYSTEM_SAVER, switch], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, saver)
        shown = wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", f"^{window}$"],
            env=self.env, capture_output=True, timeout=20).returncode == 0, 30)
        self.assertTrue(shown, f"{SYSTEM_SAVER} {switch} showed no window")
        return saver

    def hold_open(self, *paths):
        """A program that is not ours, keeping the files open."""
        holder = subprocess.Popen(["wine", self.helpers["hold_open"], *paths], env=self.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, holder)
        self.assertEqual(holder.stdout.readline().strip(), b"held")
        return holder

    def use_saver(self, user):
        """Starts what uses the installed saver: our saver ("/s") or its
        dialog ("/c"), or a program that is not ours ("held"), which may also
        hold the place of the new file ("held with .new"). Returns the
        process and whether it is ours."""
        if user == "/s":
            return self.start_saver("/s", "Screen Saver"), True
        if user == "/c":
            return self.start_saver("/c", "Glintor Configure"), True
        if user == "held":
            return self.hold_open(SYSTEM_SAVER), False
        with open(self.installed + ".new", "wb"):
            pass
        return self.hold_open(SYSTEM_SAVER, SYSTEM_SAVER + ".new"), False

    def restart_after_ending_only_ours(self, process, ours):
        """Checks that our instance was ended and the other program was not,
        then ends that program and restarts."""
        if ours:
            self.assertIsNotNone(process.poll(), "our saver still runs")
        else:
            self.assertIsNone(process.poll(), "the other program was ended")
            self.end(process)
        self.restart()

    @staticmethod
    def end(process):
        if process.stdin is not None and not process.stdin.closed:
            process.stdin.close()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=10)
        if process.stdout is not None:
            process.stdout.close()

    def test_installs_runs_and_uninstalls_silently(self):
        self.assertEqual(self.ours_left(), [])
        self.set_desktop("ScreenSaveTimeOut", None)
        self.set_desktop("ScreenSaveActive", "0")
        self.assertEqual(self.install(), DONE)
        self.assertTrue(self.installed_saver() == self.saver, "not the saver of the zip")
        self.assertEqual(self.desktop("SCRNSAVE.EXE").lower(), SYSTEM_SAVER.lower())
        self.assertEqual((self.desktop("ScreenSaveActive"), self.desktop("ScreenSaveTimeOut")),
                         ("1", "900"))

        entry = self.registry(UNINSTALL)
        self.assertIsNotNone(entry, "no uninstaller registered")
        expected = {"DISPLAYNAME": "Glintor", "DISPLAYVERSION": dist.version(),
                    "PUBLISHER": "The Glintor authors", "INSTALLLOCATION": INSTALL_DIR,
                    "UNINSTALLSTRING": f'"{UNINSTALLER}"',
                    "QUIETUNINSTALLSTRING": f'"{UNINSTALLER}" /S', "NOMODIFY": "0x1",
                    "NOREPAIR": "0x1"}
        self.assertEqual({name: entry.get(name) for name in expected}, expected)
        self.assertEqual(entry["DISPLAYICON"].lower(), SYSTEM_SAVER.lower())
        self.assertTrue(os.path.isfile(self.unix_path(UNINSTALLER)))
        with open(self.unix_path(INSTALL_DIR + r"\LICENSE.txt"), "rb") as f:
            self.assertEqual(f.read(), self.licence)
        # In kilobytes: the saver, the uninstaller and the licence.
        self.assertEqual(int(entry["ESTIMATEDSIZE"], 16),
                         len(self.saver) // 1024 + sum(os.path.getsize(
                             self.unix_path(INSTALL_DIR + "\\" + name)) for name in
                             ("Uninstall.exe", "LICENSE.txt")) // 1024)

        saver = self.start_saver("/s", "Screen Saver")
        subprocess.run(["xdotool", "key", "space"], env=self.env, timeout=20)
        self.assertEqual(saver.wait(timeout=10), 0, "the saver did not end on a key")

        self.uninstall()
        self.assertIsNone(self.registry(UNINSTALL))
        self.assertIsNone(self.desktop("SCRNSAVE.EXE"))
        self.assertFalse(os.path.exists(self.installed))
        self.assertFalse(os.path.exists(self.unix_path(INSTALL_DIR)))
        self.assertEqual(self.ours_left(), [])

    def test_only_a_fresh_install_chooses_the_saver(self):
        # name, installed before, the user's setting before (saver, active,
        # wait), through the user's own installer, the setting after.
        cases = [
            ("fresh, no wait set", False, (None, "0", None), False,
             (SYSTEM_SAVER, "1", "900")),
            ("fresh, a wait of its own", False, (OTHER_SAVER, "0", "120"), True,
             (SYSTEM_SAVER, "1", "120")),
            ("reinstall after another saver was chosen", True, (OTHER_SAVER, "0", "60"), True,
             (OTHER_SAVER, "0", "60")),
            ("reinstall after the saver was switched off", True, (None, "1", "60"), False,
             (None, "1", "60")),
        ]
        for name, installed, before, limited, after in cases:
            with self.subTest(name):
                self.remove_all_of_ours()
                if installed:
                    self.assertEqual(self.install(), DONE)
                for value, data in zip(("SCRNSAVE.EXE", "ScreenSaveActive", "ScreenSaveTimeOut"),
                                       before):
                    self.set_desktop(value, data)
                self.assertEqual(self.install(limited), DONE)
                setting = tuple(self.desktop(value) for value in
                                ("SCRNSAVE.EXE", "ScreenSaveActive", "ScreenSaveTimeOut"))
                self.assertEqual((setting[0] or "").lower(), (after[0] or "").lower())
                self.assertEqual(setting[1:], after[1:])
                self.assertTrue(self.installed_saver() == self.saver)

    def test_replaces_a_saver_in_use(self):
        # name, what uses the old saver, through the user's own installer,
        # exit code, the saver right after, the saver after a restart.
        cases = [
            ("the saver running", "/s", False, DONE, "new", "new"),
            ("its settings dialog open", "/c", True, DONE, "new", "new"),
            ("a program that is not ours", "held", True, AT_RESTART, "old", "new"),
            ("that program holding the new file's place too", "held with .new", False, FAILED,
             "old", "old"),
        ]
        for name, user, limited, code, now, later in cases:
            with self.subTest(name):
                self.remove_all_of_ours()
                self.assertEqual(self.install(), DONE)
                expected = {"new": self.saver, "old": self.put_old_saver()}
                process, ours = self.use_saver(user)

                self.assertEqual(self.install(limited), code)
                self.assertTrue(self.installed_saver() == expected[now], f"not the {now} saver")
                self.restart_after_ending_only_ours(process, ours)
                self.assertTrue(self.installed_saver() == expected[later],
                                f"not the {later} saver after the restart")
                if code != FAILED:
                    self.assertFalse(os.path.exists(self.installed + ".new"))

    def test_uninstalls_a_saver_in_use(self):
        # name, what uses the saver, uninstaller switches, through the
        # user's own uninstaller, exit code, the saver still there right
        # after, the settings files kept.
        cases = [
            ("the saver running, settings kept", "/s", (), False, DONE, False, True),
            ("a program that is not ours, settings removed", "held", ("/REMOVESETTINGS",), True,
             AT_RESTART, True, False),
        ]
        shared = os.path.join(self.drive_c, "glintor.cfg")
        for name, user, switches, limited, code, still_there, kept in cases:
            with self.subTest(name):
                self.remove_all_of_ours()
                self.assertEqual(self.install(), DONE)
                for path in (shared, self.user_settings):
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb") as f:
                        f.write(b"NumSpheres=7")
                process, ours = self.use_saver(user)

                self.assertEqual(self.uninstall_in_place(*switches, limited=limited), code)
                self.assertEqual(os.path.exists(self.installed), still_there)
                self.assertIsNone(self.registry(UNINSTALL))
                self.assertIsNone(self.desktop("SCRNSAVE.EXE"))
                self.assertEqual([os.path.exists(shared), os.path.exists(self.user_settings)],
                                 [kept, kept])
                # Run in place, the uninstaller goes at the restart too.
                self.restart_after_ending_only_ours(process, ours)
                left = [path for path in self.ours_left()
                        if not path.endswith("glintor.cfg") or not kept]
                self.assertEqual(left, [])
                self.assertFalse(os.path.exists(self.unix_path(INSTALL_DIR)))

    def short_name(self):
        listing = self.wine_output("cmd", "/c", r"dir /x C:\windows\system32\GlintorSaver.scr")
        short = re.search(r"(\S+)\s+GlintorSaver\.scr", listing).group(1)
        self.assertNotEqual(short.lower(), "glintorsaver.scr", "Wine gave no 8.3 name")
        return r"C:\windows\system32" + "\\" + short

    def test_uninstall_keeps_a_screen_saver_chosen_since(self):
        cases = [("the setting as installed", None, None),
                 ("the 8.3 form of our path", self.short_name, None),
                 ("another saver", lambda: OTHER_SAVER, OTHER_SAVER)]
        for name, choose, left in cases:
            with self.subTest(name):
                self.remove_all_of_ours()
                self.assertEqual(self.install(), DONE)
                if choose is not None:
                    self.set_desktop("SCRNSAVE.EXE", choose())
                self.uninstall()
                self.assertEqual(self.desktop("SCRNSAVE.EXE"), left)


if __name__ == "__main__":
    unittest.main()
