#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a built tree into a staging prefix and checks that it holds what a
# desktop and a packager need: both programs, both man pages (readable with
# man), the desktop entry, the AppStream metainfo, the scalable icon and the
# bash completion. The staging folder is removed afterwards.
#
#   scripts/check-install.sh [BUILD-DIR]
set -uo pipefail
build="${1:-$(dirname "$0")/../build}"

staging="$(mktemp -d "${TMPDIR:-/tmp}/runeshift-install.XXXXXX")"
trap 'rm -rf "$staging"' EXIT
if ! cmake --install "$build" --prefix "$staging" >"$staging.log" 2>&1; then
    cat "$staging.log" >&2
    rm -f "$staging.log"
    echo "FAIL: cmake --install $build failed" >&2
    exit 1
fi
rm -f "$staging.log"

app_id=io.github.runeshift.Runeshift
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
for program in runeshift runeshift-decode; do
    [[ -x "$staging/bin/$program" ]] || fail "no executable bin/$program"
    [[ -s "$staging/share/man/man1/$program.1" ]] || fail "no share/man/man1/$program.1"
    # What a user types, against the installed tree only.
    MANPATH="$staging/share/man" MANWIDTH=80 man -P cat "$program" 2>/dev/null |
        grep -q "^NAME" || fail "man $program finds no page"
done
for file in "share/applications/$app_id.desktop" \
            "share/metainfo/$app_id.metainfo.xml" \
            share/icons/hicolor/scalable/apps/runeshift.svg \
            share/icons/hicolor/48x48/apps/runeshift.png \
            share/bash-completion/completions/runeshift-decode; do
    [[ -s "$staging/$file" ]] || fail "no $file"
done
# The metainfo, the desktop entry it launches and the icon, as a software
# centre would see them together.
appstreamcli validate-tree --no-net "$staging" >&2 || fail "appstreamcli validate-tree"
desktop-file-validate "$staging/share/applications/$app_id.desktop" >&2 ||
    fail "desktop-file-validate"
exit $((failures > 0))
