# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# A private X server with the program's main window in it, shared by the
# smoke test and the screenshot script. Source it: it only defines functions.

# Runs "$@" until it succeeds, every 0.1 s, for at most $1 seconds, and never
# past $deadline when the caller has set one.
retry() {
    local until=$((SECONDS + $1))
    shift
    if [[ -n "${deadline:-}" ]] && ((until > deadline)); then until=$deadline; fi
    while ! "$@"; do
        ((SECONDS >= until)) && return 1
        sleep 0.1
    done
}

# Starts Xvfb in folder $1, sets xvfb_pid and exports DISPLAY. Xvfb picks a
# free display number itself and writes it to the descriptor given, so that
# parallel runs never race for one.
start_xvfb() {
    local work="$1"
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    # shellcheck disable=SC2034 # the caller kills it
    xvfb_pid=$!
    exec 3>&-
    display_written() { [[ -s "$work/display" ]] && grep -q '^[0-9][0-9]*$' "$work/display"; }
    retry 10 display_written || return 1
    DISPLAY=":$(head -n1 "$work/display")"
    export DISPLAY
}

# Sets `window` to the main window, titled "Runeshift <version>"; Qt's helper
# windows ("Qt Selection Owner for runeshift", ...) are never mapped.
find_window() {
    window="$(xdotool search --onlyvisible --name '^Runeshift ' 2>/dev/null | head -n1)"
    [[ -n "$window" ]]
}
