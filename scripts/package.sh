#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes Glintor's packages, from a fresh clone, into dist/ with a SHA256SUMS
# file listing them:
#   glintor_<version>_amd64.deb, glintor-<version>-linux-x86_64.tar.gz   (release build)
#   glintor-<version>-windows-x64.zip, Glintor-<version>-setup.exe       (Windows cross build)
#   glintor-web-<version>.zip                                            (the web page, out/web/)
# dist/ is emptied first, so that it holds this run's packages only.
#
#   scripts/package.sh          all five
#   scripts/package.sh linux    the .deb and the .tar.gz only, without the Windows
#                               and web toolchains
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
which=${1:-all}
case "$which" in
    all) scripts/install-packages.sh test ;;
    linux) scripts/install-packages.sh package ;;
    *) echo "usage: scripts/package.sh [linux]" >&2; exit 2 ;;
esac

# Reproducible packages: the last commit's time stands for "now" wherever a
# tool writes a time stamp (the strip of the Windows saver writes one into
# its header, so the zip's and the installer's copies would differ by the
# second between them).
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

rm -rf dist
mkdir dist
packages=()

# packages_of PRESET [CMAKE_ARGUMENT...]: builds the preset's tree and moves
# what its CPack generators make into dist/.
packages_of() {
    local preset=$1 staging="out/$1/packages"
    shift
    cmake --preset "$preset" "$@" >/dev/null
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

# finish: SHA256SUMS for this run's packages, their listing, and the end.
finish() {
    (cd dist && sha256sum -- "${packages[@]}" >SHA256SUMS)
    echo "Packages in $(pwd)/dist:"
    (cd dist && ls -l -- "${packages[@]}" SHA256SUMS)
    exit 0
}

# Hardened as Debian builds its packages (PIE, full RELRO, BIND_NOW, the stack
# protector, FORTIFY); CMake reads no CPPFLAGS, so they join the compiler's
# flags. The project's own floating-point options follow these on every
# compile line.
buildflags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
packages_of release -DCMAKE_CXX_FLAGS="$(buildflags CXXFLAGS) $(buildflags CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(buildflags LDFLAGS)"
[ "$which" = linux ] && finish
packages_of windows

# The web page: the folder that any static file server can serve, under a
# top folder named like the zip.
scripts/build-web.sh
version=$(sed -n 's/^project(Glintor VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
web="glintor-web-$version"
rm -rf "out/$web"
cp -r out/web "out/$web"
cp LICENSE "out/$web/"
(cd out && cmake -E tar cf "../dist/$web.zip" --format=zip "$web")
rm -rf "out/$web"
packages+=("$web.zip")

finish
