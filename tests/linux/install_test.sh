#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What `cmake --install` of the linux component puts where, under two
# prefixes: exactly the expected files, desktop entries that validate and name
# the hack where it was installed, man pages that render without a warning,
# and a settings file that the installed glintor accepts.
#
# usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

check_prefix() {
    local prefix=$1 root=$stage/$2
    DESTDIR=$root cmake --install "$build" --prefix "$prefix" --component linux >/dev/null
    local top=$root$prefix

    local expected actual
    expected=$( (printf '%s\n' \
        bin/glintor \
        bin/glintor-render \
        libexec/xscreensaver/glintor \
        share/applications/glintor.desktop \
        share/applications/screensavers/glintor.desktop \
        share/doc/glintor/changelog.gz \
        share/doc/glintor/copyright \
        share/man/man1/glintor-render.1.gz \
        share/man/man6/glintor.6.gz \
        share/metainfo/glintor.metainfo.xml \
        share/xscreensaver/config/glintor.xml
        cd "$source/icons" && find hicolor -name '*.png' | sed 's|^|share/icons/|') | sort)
    actual=$(cd "$root" && find . ! -type d | sed "s|^\./${prefix#/}/||" | sort)
    [ "$actual" = "$expected" ] ||
        fail "$prefix: installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"

    for program in bin/glintor bin/glintor-render libexec/xscreensaver/glintor; do
        [ -x "$top/$program" ] || fail "$prefix: $program is not executable"
    done
    "$top/libexec/xscreensaver/glintor" --version | grep -qx 'glintor [0-9.]*' ||
        fail "$prefix: the installed hack does not print its version"

    for entry in applications/glintor.desktop applications/screensavers/glintor.desktop; do
        local report
        report=$(desktop-file-validate "$top/share/$entry" 2>&1) || fail "$prefix: $entry: $report"
        if grep -v ': hint: ' <<<"$report" | grep -q .; then fail "$prefix: $entry: $report"; fi
    done
    grep -qx "Exec=$prefix/libexec/xscreensaver/glintor --root" \
        "$top/share/applications/screensavers/glintor.desktop" ||
        fail "$prefix: the screensaver entry does not start the installed hack with --root"
    grep -qx 'Exec=glintor' "$top/share/applications/glintor.desktop" ||
        fail "$prefix: the application entry does not open glintor in a window"

    for page in man6/glintor.6.gz man1/glintor-render.1.gz; do
        local name=${page#*/} text warnings
        name=${name%.*.gz}
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$top/share/man/$page" \
            2>&1 >/dev/null)
        warnings+=$(zcat "$top/share/man/$page" | groff -ww -z -t -man 2>&1)
        [ -z "$warnings" ] || fail "$prefix: $page: $warnings"
        text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$top/share/man/$page" 2>/dev/null)
        grep -q "^ *$name - " <<<"$text" || fail "$prefix: $page renders without its NAME line"
    done

    python3 "$source/tests/linux/check_hack_settings.py" "$top/bin/glintor" \
        "$top/share/xscreensaver/config/glintor.xml" >/dev/null ||
        fail "$prefix: the installed settings do not fit the installed glintor"
}

check_prefix /usr usr
check_prefix /opt/glintor opt
[ "$failures" -eq 0 ] && echo "installed files as expected under /usr and /opt/glintor"
exit $((failures > 0))
