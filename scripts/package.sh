#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes Glintor's packages, from a fresh clone, into dist/ with a SHA256SUMS
# file listing them:
#   glintor_<version>_amd64.deb, glintor-<version>-linux-x86_64.tar.gz   (release build)
#   glintor-<version>-windows-x64.zip, Glintor-<version>-setup.exe       (Windows cross build)
#   glintor-web-<version>.zip                                            (the web page, out/web/)
# dist/ is emptied first, so that it holds this run's packages only.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-packages.sh test

# Reproducible packages: the last commit's time stands for "now" wherever a
# tool writes a time stamp (the strip of the Windows saver writes one into
# its header, so the zip's and the installer's copies would differ by the
# second between them).
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

rm -rf dist
mkdir dist
packages=()

# packages_of PRESET: builds the preset's tree and moves what its CPack
# generators make into dist/.
packages_of() {
    local preset=$1 staging="out/$1/packages"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    rm -rf "$staging"
    cpack --config "out/$preset/CPackConfig.cmake" -B "$staging" >/dev/null
    local file
    for file in "$staging"/*; do
        [ -f "$file" ] || continue
        mv "$file" dist/
        packages+=("$(basename "$file")")
    done
}

packages_of release
packages_of windows

# The web page: the folder that any static file server can serve, under a
# top folder named like the zip.
scripts/build-web.sh
version=$(sed -n 's/^project(Glintor VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
web="glintor-web-$version"
rm -rf "out/$web"
cp -r out/web "out/$web"
(cd out && cmake -E tar cf "../dist/$web.zip" --format=zip "$web")
rm -rf "out/$web"
packages+=("$web.zip")

(cd dist && sha256sum -- "${packages[@]}" >SHA256SUMS)
echo "Packages in $(pwd)/dist:"
(cd dist && ls -l -- "${packages[@]}" SHA256SUMS)
