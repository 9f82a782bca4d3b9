# SPDX-License-Identifier: MIT
"""The packages that scripts/package.sh wrote into dist/, for the tests here.

GLINTOR_DIST names another folder of packages to test.
"""

import glob
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DIST = os.environ.get("GLINTOR_DIST", os.path.join(ROOT, "dist"))
# The saver's end-to-end helpers (Xvfb, Wine prefixes, bounded waits) serve
# these tests too.
sys.path.insert(0, os.path.join(ROOT, "tests", "saver"))


def package(pattern):
    """The one file in dist/ matching `pattern`."""
    found = glob.glob(os.path.join(DIST, pattern))
    if len(found) != 1:
        raise AssertionError(f"expected one {pattern} in {DIST} (made by scripts/package.sh), "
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
