# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the tests: a scratch folder and a failure that says what failed.
set -euo pipefail
scratch="${AUTOPKGTEST_TMP:-$(mktemp -d)}"
fixture="$PWD/tests/data/russian_prose.txt"  # UTF-8 Russian prose, LF lines
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
finish() {
    ((failures == 0)) || { echo "$failures check(s) failed" >&2; exit 1; }
}
