"""The packages that scripts/package.sh wrote into dist/, for the tests here.

GLINTOR_DIST names another folder of packages to test.
"""

import glob
import os
import re

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DIST = os.environ.get("GLINTOR_DIST", os.path.join(ROOT, "dist"))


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
