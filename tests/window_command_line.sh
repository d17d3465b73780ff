#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window program's command line where there is no display at all:
# --help and --version print and succeed, a bad option is refused with one
# line and status 2, and none of them tries to open a window (which would
# abort here for want of a display).
#
#   window_command_line.sh PATH/TO/runeshift
set -uo pipefail
program="${1:?usage: $0 PATH/TO/runeshift}"
version="${2:?usage: $0 PATH/TO/runeshift VERSION}"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" "$@" \
        >"$work/out" 2>"$work/err"
}
work="$(mktemp -d "${TMPDIR:-/tmp}/runeshift-cmdline.XXXXXX")"
trap 'rm -rf "$work"' EXIT

run --help
status=$?
[[ $status -eq 0 ]] || fail "--help: status $status: $(cat "$work/err")"
grep -q '^Usage: runeshift \[options\] \[FILE\]$' "$work/out" || fail "--help: no usage line"
[[ ! -s "$work/err" ]] || fail "--help wrote to stderr: $(cat "$work/err")"

run --version
status=$?
[[ $status -eq 0 ]] || fail "--version: status $status"
[[ "$(cat "$work/out")" == "runeshift $version" ]] || fail "--version printed '$(cat "$work/out")'"

run --no-such-option
status=$?
[[ $status -eq 2 ]] || fail "--no-such-option: status $status, not 2"
[[ "$(wc -l <"$work/err")" -eq 1 ]] || fail "--no-such-option: not one line: $(cat "$work/err")"
grep -q "no-such-option" "$work/err" || fail "--no-such-option: message does not name it"
[[ ! -s "$work/out" ]] || fail "--no-such-option wrote to stdout"

# Help with a mistake on the line, and a second file, are usage errors.
for args in "--bogus --help" "--help=1" "a.txt b.txt"; do
    # shellcheck disable=SC2086
    run $args
    status=$?
    [[ $status -eq 2 ]] || fail "$args: status $status, not 2"
    [[ "$(wc -l <"$work/err")" -eq 1 ]] || fail "$args: not one line: $(cat "$work/err")"
    [[ ! -s "$work/out" ]] || fail "$args wrote to stdout"
done

# A window without a display: one line and status 1, not Qt's abort.
printf 'text' >"$work/in.txt"
run "$work/in.txt"
status=$?
[[ $status -eq 1 ]] || fail "no display: status $status, not 1: $(cat "$work/err")"
[[ "$(wc -l <"$work/err")" -eq 1 ]] || fail "no display: not one line: $(cat "$work/err")"
grep -q '^runeshift: cannot open a window' "$work/err" || fail "no display: $(cat "$work/err")"

# Under an address-space limit the window starts and keeps running (it is
# stopped from outside); its threads once failed to start there, and Qt then
# waited for them forever.
if [[ -z "${RUNESHIFT_SANITIZED:-}" ]]; then
    for limit in 131072 262144; do
        (ulimit -v "$limit" && env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" \
            XDG_STATE_HOME="$work/state" timeout 3 "$program" "$work/in.txt") \
            >"$work/out" 2>"$work/err"
        status=$?
        [[ $status -eq 124 ]] || fail "under ulimit -v $limit: status $status: $(cat "$work/err")"
        if grep -q 'Thread creation error' "$work/err"; then
            fail "under ulimit -v $limit: $(cat "$work/err")"
        fi
    done
fi

# A help that cannot be written is not a success.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" --help >/dev/full 2>/dev/null
status=$?
[[ $status -eq 1 ]] || fail "--help into a full disk: status $status, not 1"

exit $((failures > 0))
