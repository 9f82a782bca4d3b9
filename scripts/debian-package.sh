#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the binary packages of Glintor's Debian source package (debian/)
# with `dpkg-buildpackage -us -uc -b`, in a copy of the repository's files so
# that the work tree stays clean, into out/debian/:
#   glintor_<version>_<arch>.deb, glintor-dbgsym_<version>_<arch>.deb,
#   glintor_<version>_<arch>.buildinfo, glintor_<version>_<arch>.changes
# and the build's log, build.log. DEB_BUILD_OPTIONS works as usual, e.g.
# "nocheck parallel=4". The build dependencies must be installed already
# (debian/control; scripts/install-packages.sh installs them all).
set -euo pipefail
cd "$(dirname "$0")/.."
out=out/debian
rm -rf "$out"
mkdir -p "$out/glintor"

# The files git knows (and new ones it does not ignore), as they are now.
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar -c --null -T - | tar -x -C "$out/glintor"

echo "dpkg-buildpackage -us -uc -b in $out/glintor (DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-})"
if ! (cd "$out/glintor" && dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log" >&2
    echo "dpkg-buildpackage failed; the whole log is $out/build.log" >&2
    exit 1
fi
(cd "$out" && ls -l -- *.deb *.buildinfo *.changes)
