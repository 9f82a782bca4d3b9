#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, with apt-get, those of the Debian packages in scripts/packages.txt
# that this machine lacks. "run" installs only what building and running the
# programs needs; "package" what making the Linux packages needs as well;
# "test" (the default) everything the test suite uses.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
which=${1:-test}

wanted=()
while read -r name tags; do
    case "$name" in ''|'#'*) continue ;; esac
    tags=" ${tags:-} "
    # What running needs, making the packages needs too.
    [[ "$tags" == *" run "* ]] && tags+="package "
    if [ "$which" = test ] || [[ "$tags" == *" $which "* ]]; then wanted+=("$name"); fi
done <"$here/packages.txt"

missing=()
for name in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$name")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing with apt-get: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
