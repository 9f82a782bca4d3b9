# SPDX-License-Identifier: MIT
"""The packages that scripts/package.sh wrote into dist/, and those that
scripts/debian-package.sh built from the Debian source package into
out/debian/, for the tests here.

GLINTOR_DIST and GLINTOR_DEBIAN_OUT name other folders of packages to test.
"""

import glob
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DIST = os.environ.get("GLINTOR_DIST", os.path.join(ROOT, "dist"))
DEBIAN_OUT = os.environ.get("GLINTOR_DEBIAN_OUT", os.path.join(ROOT, "out", "debian"))
# The saver's end-to-end helpers (Xvfb, Wine prefixes, bounded waits) serve
# these tests too.
sys.path.insert(0, os.path.join(ROOT, "tests", "saver"))


def package(pattern, folder=DIST, maker="scripts/package.sh"):
    """The one file in dist/ (or `folder`) matching `pattern`."""
    found = glob.glob(os.path.join(folder, pattern))
    if len(found) != 1:
        raise AssertionError(f"expected one {pattern} in {folder} (made by {maker}), "
                             f"found {sorted(found)}")
    return found[0]


def version():
    """The version the packages carry, from the CMake project."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(Glintor VERSION (\S+)", f.read()).group(1)


def debian_architecture():
    return subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()


def deb():
    return package(f"glintor_*_{debian_architecture()}.deb")


def debian_build(kind="deb"):
    """A file that dpkg-buildpackage made: the package ("deb"), its debug
    symbols ("dbgsym") or the upload's description ("changes")."""
    name = {"deb": "glintor_*_{}.deb", "dbgsym": "glintor-dbgsym_*_{}.deb",
            "changes": "glintor_*_{}.changes"}[kind].format(debian_architecture())
    return package(name, DEBIAN_OUT, "scripts/debian-package.sh")

