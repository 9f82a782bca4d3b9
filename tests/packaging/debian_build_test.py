# SPDX-License-Identifier: MIT
"""The two .debs as Debian's tools judge them: the one dpkg-buildpackage built
from debian/ (out/debian/, by scripts/debian-package.sh) and CPack's in dist/.
lintian finds nothing to report in either; their programs are hardened; their
glintor-render gives the host build's PNG byte for byte; the debug symbols
package belongs to the programs and shows that every file was compiled with
the project's floating-point options; and the two packages describe
themselves alike. Needs no root and changes nothing."""

import os
import re
import subprocess
import tempfile
import unittest

import built_packages as dist
from package_contents_test import control_fields, package_names

PROGRAMS = ("usr/bin/glintor", "usr/bin/glintor-render", "usr/libexec/xscreensaver/glintor")
HOST_RENDER = os.environ.get(
    "GLINTOR_RENDER", os.path.join(dist.ROOT, "out", "host", "tools", "render", "glintor-render"))
# Options that would let the compiler change a result's rounding.
VALUE_CHANGING = {"-ffast-math", "-Ofast", "-funsafe-math-optimizations", "-fassociative-math",
                  "-freciprocal-math", "-ffp-contract=fast", "-ffp-contract=on"}
HARDENING = ("Position Independent Executable", "Stack protected", "Fortify Source functions",
             "Read-only relocations", "Immediate binding")


def extracted(deb):
    """A temporary folder holding the files of `deb`; the caller removes it."""
    folder = tempfile.TemporaryDirectory()
    subprocess.run(["dpkg-deb", "-x", deb, folder.name], check=True)
    return folder


def lintian_hints(target):
    """(severity letter, tag, context) of every hint lintian gives on `target`,
    pedantic and informational ones included."""
    result = subprocess.run(["lintian", "--pedantic", "--display-info", target],
                            capture_output=True, text=True, timeout=600)
    hints = re.findall(r"^([EWIPX]): \S+(?: \w+)?: (\S+) ?(.*)$", result.stdout, re.M)
    # 1 means it found errors, which the caller reports; 2 that it failed.
    if result.returncode not in (0, 1):
        raise AssertionError(f"lintian failed on {target}:\n{result.stdout}{result.stderr}")
    return hints


def source_words():
    """Every word of the C++ sources, in lower case."""
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], cwd=dist.ROOT, capture_output=True,
                           text=True, check=True).stdout.split()
    words = set()
    for name in files:
        with open(os.path.join(dist.ROOT, name), errors="replace") as f:
            words.update(re.findall(r"[a-z]+", f.read().lower()))
    return words


def is_not_our_text(context, words):
    """spelling-error-in-binary on letters that no source of ours writes: bytes
    of machine code, or of a message that the compiler cut into instruction
    operands, that happen to read like a misspelt word ("defaul" of
    "default", "WhE"). A misspelling in a message would be in the sources."""
    return context.split()[0].lower() not in words


class Lintian(unittest.TestCase):
    def test_reports_no_error_warning_or_unexplained_hint(self):
        cases = [
            # CPack strips with plain strip(1), which keeps the compiler's
            # .comment section (its name and version); dh_strip removes it.
            ("CPack's .deb", dist.deb(), {"binary-has-unneeded-section"}),
            ("dpkg-buildpackage's upload", dist.debian_build("changes"), set()),
        ]
        words = source_words()
        for name, target, explained in cases:
            with self.subTest(name):
                for severity, tag, context in lintian_hints(target):
                    self.assertNotIn(severity, "EWX", f"{tag} {context}")
                    if tag == "spelling-error-in-binary" and is_not_our_text(context, words):
                        continue
                    self.assertIn(tag, explained, f"{severity}: {tag} {context}")


class BuiltPrograms(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.trees = {}
        for name, deb in (("CPack's .deb", dist.deb()),
                          ("dpkg-buildpackage's .deb", dist.debian_build())):
            cls.trees[name] = extracted(deb)
            cls.addClassCleanup(cls.trees[name].cleanup)

    def test_programs_are_hardened(self):
        for name, tree in self.trees.items():
            for program in PROGRAMS:
                with self.subTest(package=name, program=program):
                    report = subprocess.run(["hardening-check", os.path.join(tree.name, program)],
                                            capture_output=True, text=True).stdout
                    for feature in HARDENING:
                        self.assertRegex(report, rf"\n {feature}: yes", report)

    def test_render_tool_gives_the_host_builds_png(self):
        if not os.access(HOST_RENDER, os.X_OK):
            self.skipTest(f"no host build's glintor-render at {HOST_RENDER} (GLINTOR_RENDER)")
        cases = [
            ("60 spheres", ["--seed", "42", "--spheres", "60", "--size", "320x240"]),
            ("6000 spheres, most culled", ["--seed", "7", "--spheres", "6000", "--size", "200x150"]),
            ("odd size, one thread", ["--seed", "2026", "--spheres", "200", "--size", "97x61",
                                      "--threads", "1"]),
        ]
        with tempfile.TemporaryDirectory() as scratch:
            for case, arguments in cases:
                expected = os.path.join(scratch, "host.png")
                subprocess.run([HOST_RENDER, *arguments, "--output", expected],
                               capture_output=True, check=True, timeout=120)
                with open(expected, "rb") as f:
                    host_png = f.read()
                for name, tree in self.trees.items():
                    with self.subTest(case=case, package=name):
                        output = os.path.join(scratch, "packaged.png")
                        subprocess.run([os.path.join(tree.name, "usr/bin/glintor-render"),
                                        *arguments, "--output", output],
                                       capture_output=True, check=True, timeout=120)
                        with open(output, "rb") as f:
                            self.assertTrue(f.read() == host_png, "the PNGs differ")

    def test_debug_symbols_belong_to_the_programs_and_keep_the_floating_point_options(self):
        tree = self.trees["dpkg-buildpackage's .deb"].name
        with extracted(dist.debian_build("dbgsym")) as symbols:
            for program in PROGRAMS:
                notes = subprocess.run(["readelf", "-n", os.path.join(tree, program)],
                                       capture_output=True, text=True, check=True).stdout
                build_id = re.search(r"Build ID: ([0-9a-f]+)", notes).group(1)
                self.assertTrue(os.path.isfile(os.path.join(
                    symbols, "usr/lib/debug/.build-id", build_id[:2], build_id[2:] + ".debug")),
                    f"no debug symbols for {program}")
            producers = set()
            for folder, _, files in os.walk(os.path.join(symbols, "usr/lib/debug")):
                for file in files:
                    strings = subprocess.run(
                        ["readelf", "-z", "-p", ".debug_str", os.path.join(folder, file)],
                        capture_output=True, text=True).stdout
                    producers.update(re.findall(r"GNU C\+\+\d* .*", strings))
        self.assertTrue(producers, "no compile options recorded in the debug symbols")
        for producer in producers:
            options = set(producer.split())
            with self.subTest(producer=producer):
                self.assertIn("-ffp-contract=off", options)
                self.assertIn("-fstack-protector-strong", options)
                self.assertFalse(options & VALUE_CHANGING)

    def test_metadata_validates_where_it_is_installed(self):
        report = subprocess.run(
            ["appstreamcli", "validate-tree", "--pedantic", "--no-net", "--strict",
             # Glintor owns no domain to make a reverse domain name of.
             "--override", "cid-desktopapp-is-not-rdns=pedantic",
             self.trees["dpkg-buildpackage's .deb"].name], capture_output=True, text=True)
        self.assertEqual(report.returncode, 0, report.stdout + report.stderr)


class ControlFields(unittest.TestCase):
    def test_both_packages_describe_themselves_alike(self):
        cpack, debhelper = control_fields(dist.deb()), control_fields(dist.debian_build())
        for field in ("Package", "Version", "Architecture", "Maintainer", "Section", "Priority",
                      "Suggests", "Description"):
            with self.subTest(field=field):
                self.assertEqual(cpack.get(field), debhelper.get(field))
        self.assertEqual(package_names(cpack["Depends"]), package_names(debhelper["Depends"]))
        self.assertTrue(debhelper["Maintainer"].startswith("The Glintor authors <"))


if __name__ == "__main__":
    unittest.main()
