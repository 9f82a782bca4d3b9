# SPDX-License-Identifier: MIT
"""The release's version in the source tree agrees with itself: one version
in CMakeLists.txt, debian/changelog, NEWS.md and the AppStream metainfo.
Needs no package and changes nothing."""

import os
import re
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree

import built_packages as dist


def source_path(*parts):
    return os.path.join(dist.ROOT, *parts)


class ReleaseMetadata(unittest.TestCase):
    def test_every_place_names_the_projects_version(self):
        changelog = subprocess.run(["dpkg-parsechangelog", "-l", source_path("debian", "changelog"),
                                    "-S", "Version"], capture_output=True, text=True, check=True)
        with open(source_path("NEWS.md")) as f:
            news = re.search(r"^## (\S+)", f.read(), re.M)
        releases = ElementTree.parse(source_path("linux", "glintor.metainfo.xml")).getroot()
        places = {
            "debian/changelog": changelog.stdout.strip(),
            "NEWS.md": news.group(1) if news else None,
            "the metainfo's newest release": releases.find("releases")[0].get("version"),
        }
        for place, version in places.items():
            with self.subTest(place=place):
                self.assertEqual(version, dist.version())


if __name__ == "__main__":
    unittest.main()
