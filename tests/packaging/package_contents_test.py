# SPDX-License-Identifier: MIT
"""What scripts/package.sh wrote into dist/: each package's files, their
modes and owners, the .deb's control fields and dependencies, the licence in
every package, the Windows files' architecture, and SHA256SUMS; and the same
files in the .deb that dpkg-buildpackage made from debian/ (out/debian/).
Needs no root and changes nothing."""

import glob
import gzip
import io
import os
import platform
import re
import shlex
import struct
import subprocess
import tarfile
import tempfile
import unittest
import zipfile

import built_packages as dist

# Every file the Linux packages install, relative to their prefix, with its
# mode: the programs, their man pages (compressed, as Debian wants them), the
# desktop entries with their icons at every size in icons/, the metadata of
# software centres and xscreensaver, the licence and the changelog.
ICONS = sorted(os.path.relpath(path, dist.ROOT) for path in
               glob.glob(os.path.join(dist.ROOT, "icons", "hicolor", "*", "apps", "glintor.png")))
LINUX_FILES = {
    "bin/glintor": 0o755,
    "bin/glintor-render": 0o755,
    "libexec/xscreensaver/glintor": 0o755,
    "share/xscreensaver/config/glintor.xml": 0o644,
    "share/man/man6/glintor.6.gz": 0o644,
    "share/man/man1/glintor-render.1.gz": 0o644,
    "share/applications/glintor.desktop": 0o644,
    "share/applications/screensavers/glintor.desktop": 0o644,
    "share/metainfo/glintor.metainfo.xml": 0o644,
    "share/doc/glintor/copyright": 0o644,
    "share/doc/glintor/changelog.gz": 0o644,
    **{f"share/{icon}": 0o644 for icon in ICONS},
}
DESKTOP_ENTRIES = ["share/applications/glintor.desktop",
                   "share/applications/screensavers/glintor.desktop"]


def licence_text():
    with open(os.path.join(dist.ROOT, "LICENSE")) as f:
        return f.read()


def copyright_licence(text):
    """The MIT licence's text in a machine-readable copyright file, as the
    LICENSE file lays it out (the title and copyright line first)."""
    fields = re.search(r"^Files: \*\nCopyright: (.+)\nLicense: MIT\n", text, re.M)
    body = re.search(r"^License: MIT\n((?: .*\n?)+)", text[fields.end():], re.M)
    assert fields and body, "no Files: * paragraph and MIT licence in the copyright file"
    lines = [line[1:] for line in body.group(1).rstrip("\n").split("\n")]
    return ("MIT License\n\nCopyright (c) " + fields.group(1) + "\n\n" +
            "\n".join("" if line == "." else line for line in lines) + "\n")


def control_fields(deb):
    text = subprocess.run(["dpkg-deb", "-f", deb], capture_output=True, text=True,
                          check=True).stdout
    fields = {}
    for line in text.splitlines():
        if line.startswith(" ") and fields:
            fields[name] += "\n" + line.strip()
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def package_names(relation_field):
    """The package names in a Depends-style field, without versions."""
    return {re.match(r"\s*([^\s(:]+)", part).group(1)
            for part in relation_field.split(",") if part.strip()}


class LinuxTreeChecks:
    """Checks shared by the .deb and the .tar.gz, whose files lie under
    `self.prefix` in the members that `self.members()` returns."""

    def test_files_owners_and_modes(self):
        files = {}
        for member in self.members():
            path = member.name.lstrip("./")
            self.assertEqual((member.uid, member.gid, member.uname or "root"), (0, 0, "root"),
                             f"{path} is not owned by root")
            if member.isdir():
                self.assertEqual(member.mode & 0o7777, 0o755, f"folder {path}")
                self.assertTrue((self.prefix + "/").startswith(path + "/") or
                                path.startswith(self.prefix + "/"), f"folder {path} outside")
                continue
            self.assertTrue(member.isfile(), f"{path} is not a regular file")
            self.assertTrue(path.startswith(self.prefix + "/"), f"{path} lies outside {self.prefix}")
            files[path[len(self.prefix) + 1:]] = member.mode & 0o7777
        self.assertEqual(files, LINUX_FILES)

    def test_copyright_file_holds_the_licence(self):
        contents = {member.name.lstrip("./"): member for member in self.members()}
        text = self.read(contents[f"{self.prefix}/share/doc/glintor/copyright"])
        self.assertTrue(text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertEqual(copyright_licence(text), licence_text())

    def test_desktop_entries_name_installed_programs(self):
        contents = {member.name.lstrip("./"): member for member in self.members()}
        for entry in DESKTOP_ENTRIES:
            with self.subTest(entry=entry):
                text = self.read(contents[f"{self.prefix}/{entry}"])
                commands = re.findall(r"^(?:Exec|TryExec)=(.*)$", text, re.MULTILINE)
                self.assertTrue(commands, "no Exec line")
                for command in commands:
                    program = shlex.split(command)[0]
                    installed = (program.lstrip("/") if program.startswith("/")
                                 else f"{self.prefix}/bin/{program}")
                    self.assertIn(installed, contents, f"{command!r} names no installed program")
                icon = re.search(r"^Icon=(.*)$", text, re.MULTILINE)
                self.assertTrue(icon, "no Icon line")
                self.assertIn(f"{self.prefix}/share/icons/hicolor/48x48/apps/{icon.group(1)}.png",
                              contents, "the icon is not installed")


def library_package(path):
    """The Debian package that installed a library (the merged /usr may
    give either spelling of its path)."""
    for candidate in (path, os.path.realpath(path), re.sub(r"^/usr/lib/", "/lib/", path)):
        found = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":")[0]
    raise AssertionError(f"no package installed {path}")


class DebianTree(LinuxTreeChecks):
    """The files of the .deb that `cls.deb` names."""
    prefix = "usr"

    @classmethod
    def open_package(cls, deb):
        cls.deb = deb
        data = subprocess.run(["dpkg-deb", "--fsys-tarfile", cls.deb], capture_output=True,
                              check=True).stdout
        cls.tar = tarfile.open(fileobj=io.BytesIO(data))

    def members(self):
        return [member for member in self.tar.getmembers() if member.name not in (".", "./")]

    def read(self, member):
        data = self.tar.extractfile(member).read()
        return (gzip.decompress(data) if member.name.endswith(".gz") else data).decode()

    def test_control_fields(self):
        fields = control_fields(self.deb)
        self.assertEqual(fields["Package"], "glintor")
        self.assertEqual(fields["Version"], dist.version())
        self.assertEqual(os.path.basename(self.deb),
                         f"glintor_{dist.version()}_{dist.debian_architecture()}.deb")
        self.assertEqual(fields["Architecture"], dist.debian_architecture())
        self.assertIn("xscreensaver", package_names(fields.get("Suggests", "")))
        self.assertNotIn("xscreensaver", package_names(fields.get("Depends", "")))
        self.assertIn("libc6", package_names(fields.get("Depends", "")))
        self.assertTrue(fields.get("Maintainer"))
        summary, _, details = fields.get("Description", "").partition("\n")
        self.assertTrue(summary and details, "the description needs a summary and a body")
        self.assertGreater(int(fields.get("Installed-Size", "0")), 0)

    def test_depends_names_the_package_of_every_shared_library(self):
        depends = package_names(control_fields(self.deb)["Depends"])
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True)
            for program in ("usr/bin/glintor", "usr/bin/glintor-render"):
                path = os.path.join(root, program)
                # The libraries it names itself; theirs are their packages' business.
                dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                                         check=True).stdout
                needed = re.findall(r"\(NEEDED\).*\[(.+)\]", dynamic)
                found = dict(re.findall(r"^\s*(\S+) => (/\S+)", subprocess.run(
                    ["ldd", path], capture_output=True, text=True, check=True).stdout, re.M))
                self.assertTrue(needed, program)
                for library in needed:
                    with self.subTest(program=program, library=library):
                        self.assertIn(library, found, "not found on this machine")
                        self.assertIn(library_package(found[library]), depends)


class DebianSourcePackageBuild(DebianTree, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.open_package(dist.debian_build())


class DebianPackage(DebianTree, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.open_package(dist.deb())


class LinuxArchive(LinuxTreeChecks, unittest.TestCase):
    prefix = "usr/local"

    @classmethod
    def setUpClass(cls):
        cls.top = f"glintor-{dist.version()}-linux-{platform.machine()}"
        cls.tar = tarfile.open(dist.package(cls.top + ".tar.gz"))

    def members(self):
        result = []
        for member in self.tar.getmembers():
            self.assertTrue(member.name.startswith(self.top + "/"),
                            f"{member.name} lies outside the folder {self.top}")
            member = member.replace(name=member.name[len(self.top) + 1:])
            if member.name:
                result.append(member)
        return result

    def read(self, member):
        return self.tar.extractfile(f"{self.top}/{member.name}").read().decode()


def pe_machine_and_subsystem(data):
    """The machine and subsystem of a Windows executable's PE header."""
    assert data[:2] == b"MZ", "not a Windows executable"
    header = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[header:header + 4] == b"PE\0\0", "no PE header"
    machine = struct.unpack_from("<H", data, header + 4)[0]
    subsystem = struct.unpack_from("<H", data, header + 24 + 68)[0]
    return machine, subsystem


AMD64, GUI = 0x8664, 2


class WindowsPackages(unittest.TestCase):
    def test_zip_holds_the_saver_and_the_note_on_installing_it(self):
        top = f"glintor-{dist.version()}-windows-x64"
        with zipfile.ZipFile(dist.package(top + ".zip")) as archive:
            self.assertEqual(sorted(archive.namelist()),
                             [f"{top}/GlintorSaver.scr", f"{top}/INSTALL.txt"])
            self.assertEqual(pe_machine_and_subsystem(archive.read(f"{top}/GlintorSaver.scr")),
                             (AMD64, GUI))
            note = archive.read(f"{top}/INSTALL.txt").decode("ascii")
        self.assertNotIn("\n", note.replace("\r\n", ""), "Notepad-style line ends throughout")
        for needed in (f"Glintor {dist.version()}", "GlintorSaver.scr", "System32",
                       "SHA256SUMS", "certutil -hashfile"):
            self.assertIn(needed, note)

    def test_installer_is_a_64_bit_program(self):
        with open(dist.package(f"Glintor-{dist.version()}-setup.exe"), "rb") as f:
            # 64-bit, it writes into the real System32 and the 64-bit registry.
            self.assertEqual(pe_machine_and_subsystem(f.read(4096)), (AMD64, GUI))


class WebPackage(unittest.TestCase):
    def test_zip_holds_the_page_ready_to_serve(self):
        top = f"glintor-web-{dist.version()}"
        with zipfile.ZipFile(dist.package(top + ".zip")) as archive:
            files = sorted(name for name in archive.namelist() if not name.endswith("/"))
            self.assertEqual(files, sorted(f"{top}/{name}" for name in (
                "index.html", "page.js", "page_thread.js", "worker.js", "tracer.js",
                "core_rows.js", "glintor.js", "glintor.wasm", "glintor.wasm.js",
                "glintor-simd.js", "glintor-simd.wasm", "glintor-simd.wasm.js",
                "manifest.webmanifest", "service-worker.js", "icons/glintor-16.png",
                "icons/glintor-32.png", "icons/glintor-48.png", "icons/glintor-192.png",
                "icons/glintor-512.png", "LICENSE")))
            self.assertEqual(archive.read(f"{top}/LICENSE").decode(), licence_text())
            for wasm in ("glintor.wasm", "glintor-simd.wasm"):
                self.assertEqual(archive.read(f"{top}/{wasm}")[:4], b"\0asm")
            page = archive.read(f"{top}/index.html").decode("utf-8")
        self.assertIn("page.js", page)


class Checksums(unittest.TestCase):
    def test_sha256sums_lists_every_package_and_matches(self):
        with open(dist.package("SHA256SUMS")) as f:
            listed = [line.split(None, 1)[1].strip() for line in f if line.strip()]
        self.assertEqual(sorted(listed), sorted(set(os.listdir(dist.DIST)) - {"SHA256SUMS"}))
        check = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=dist.DIST,
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)


if __name__ == "__main__":
    unittest.main()
