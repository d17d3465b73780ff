#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Smoke test of the built window program in a real X server, driven by real
# input events: an LF file must show line by line, a cell edit must show in
# the decoded pane at once, the panes must copy through the system clipboard,
# Ctrl+O and Ctrl+S must open and save through their dialogs, Ctrl+F, F3 and
# Ctrl+G must find and go, F5 must decode a source typed into, "Большое окно"
# must make the window larger, F10 must lead into the menus, and Escape must
# end the program with exit code 0.
#
#   xvfb_smoke.sh PATH/TO/runeshift
#
# Exits 77 (skipped) when Xvfb, xdotool or xclip is missing. Every wait is
# bounded, so that the test ends within a minute even when the program hangs.
set -uo pipefail

program="${1:-}"
if [[ -z "$program" || ! -x "$program" ]]; then
    echo "usage: $0 PATH/TO/runeshift (not executable: '${program}')" >&2
    exit 2
fi
program="$(realpath "$program")"

for tool in Xvfb xdotool xclip timeout; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (scripts/setup-debian.sh --tests)" >&2
        exit 77
    fi
done

readonly budget=50  # seconds for the whole test; ctest's own timeout is 60
# shellcheck disable=SC2034 # read by retry
deadline=$((SECONDS + budget))

work="$(mktemp -d "${TMPDIR:-/tmp}/runeshift-smoke.XXXXXX")"
xvfb_pid=""
app_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    [[ -n "$app_pid" ]] && wait "$app_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL: $*" >&2
    if [[ -s "$work/app.log" ]]; then
        echo "--- program output ---" >&2
        cat "$work/app.log" >&2
    fi
    exit 1
}

# shellcheck source=../../scripts/xvfb_session.sh
source "$(dirname "$(realpath "$0")")/../../scripts/xvfb_session.sh"

# The program loads scrolly.txt from its working directory at start-up: a
# private folder keeps whatever lies around out of this test.
cd "$work" || exit 1
# LF line ends, as most text files on Linux have them.
printf 'abc\ndef' >fixture.txt
mkdir -m 700 runtime
export XDG_RUNTIME_DIR="$work/runtime"
# What the program keeps between runs stays in the private folder too.
export XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

if ! start_xvfb "$work"; then
    cat "$work/xvfb.log" >&2
    fail "Xvfb did not report a display number"
fi
retry 10 xdotool getmouselocation >/dev/null 2>&1 || fail "X server $DISPLAY does not answer"

"$program" fixture.txt >"$work/app.log" 2>&1 &
app_pid=$!

window=""
if ! retry 15 find_window; then
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before it showed its window"
    fail "no window titled 'Runeshift ...' appeared"
fi
# No window manager: the pointer and the focus are ours to give.
xdotool windowfocus "$window" 2>/dev/null
sleep 0.5  # let the program settle into its loop after the first expose

# Controls sit in the area below the menu bar; the window's own origin is the
# menu bar's top. 19 px is the menu bar of the Fusion style with DejaVu Sans;
# aiming at the middle of a 20 px cell tolerates a few pixels either way.
readonly menu_bar=19
click_at() {
    xdotool mousemove --window "$window" "$1" "$(($2 + menu_bar))" click 1 || fail "xdotool cannot click"
    sleep 0.2
}
cell_centre() {  # code -> "x y" of its cell's centre in client coordinates
    local row=$(($1 / 32)) column=$(($1 % 32))
    echo "$((column * 30 + 8 + 10)) $((row * 24 + 350 + 10))"
}
readonly source_pane="250 150"
readonly decoded_pane="750 150"

# The clipboard holds a marker before each copy, so that a copy that did not
# happen cannot pass for the text of an earlier one.
clipboard() { timeout 3 xclip -o -selection clipboard 2>/dev/null; }
clipboard_is() { [[ "$(clipboard)" == "$1" ]]; }
clipboard_changed() { ! clipboard_is "$marker"; }
set_marker() {
    marker="marker-$RANDOM$RANDOM"
    printf '%s' "$marker" | timeout 3 xclip -i -selection clipboard >/dev/null 2>&1
    retry 5 clipboard_is "$marker" || fail "cannot set the clipboard"
}

# Clicks into a control, selects all and copies; leaves in $copied what the
# clipboard then holds (the marker if nothing was copied within a few seconds).
copied=""
copy_from() {  # x y
    set_marker
    click_at "$1" "$2"
    xdotool key ctrl+a
    sleep 0.2
    xdotool key ctrl+c
    retry 5 clipboard_changed
    copied="$(clipboard)"
}

expect_copy() {  # name "x y" expected
    local x y
    read -r x y <<<"$2"
    copy_from "$x" "$y"
    [[ "$copied" == "$3" ]] || fail "$1 copied '$copied', expected '$3'"
    echo "ok: $1 reads '$copied'"
}

# 1. The plain table shows the loaded bytes as they are.
expect_copy "decoded pane" "$decoded_pane" $'abc\ndef'

# 2. A cell edit changes the decoded pane at once: byte 'b' (98) now reads Z.
read -r cx cy <<<"$(cell_centre 98)"
click_at "$cx" "$cy"
xdotool key ctrl+a
sleep 0.2
xdotool type --delay 50 Z
sleep 0.3
expect_copy "decoded pane" "$decoded_pane" $'aZc\ndef'

# 3. The source pane still shows the bytes of the file.
expect_copy "source pane" "$source_pane" $'abc\ndef'

# 3a. The source pane shows the LF file line by line: one line down from the
# start is a line of its own, "def". Were the file one line, Down would end
# at the end of the text and select nothing.
set_marker
click_at $source_pane
xdotool key ctrl+Home Down Home shift+End
sleep 0.2
xdotool key ctrl+c
retry 5 clipboard_changed
[[ "$(clipboard)" == "def" ]] || fail "the second line of the LF file reads '$(clipboard)', expected 'def'"
echo "ok: the source pane shows the LF file's second line on its own"

# 4. The cell itself holds the new character and nothing else.
expect_copy "cell 98" "$(cell_centre 98)" "Z"

# 5. The file keys and the menu key, each through its real dialog. A dialog
# is a window of its own; without a window manager the focus is given by hand.
dialog=""
find_dialog() {  # title
    dialog="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)"
    [[ -n "$dialog" ]]
}
dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
answer_dialog() {  # title text: types the text into the dialog's file name and accepts
    retry 10 find_dialog "$1" || fail "no dialog titled '$1' appeared"
    xdotool windowfocus "$dialog" 2>/dev/null
    sleep 0.3
    xdotool type --delay 20 "$2"
    xdotool key Return
    retry 10 dialog_gone "$1" || fail "the dialog '$1' stayed open"
    xdotool windowfocus "$window" 2>/dev/null
    sleep 0.5
}
# After a dialog the window may still be busy with what it chose (a slow
# build, a loaded machine): the copy is tried again a few times.
expect_copy_after_dialog() {  # name "x y" expected
    local x y attempt
    read -r x y <<<"$2"
    for attempt in 1 2 3; do
        copy_from "$x" "$y"
        [[ "$copied" == "$3" ]] && break
        xdotool windowfocus "$window" 2>/dev/null
        sleep 1
    done
    [[ "$copied" == "$3" ]] || fail "$1 copied '$copied', expected '$3'"
    echo "ok: $1 reads '$copied'"
}
printf 'second' >second.txt
xdotool key ctrl+o
answer_dialog "Открыть файл" "$work/second.txt"
expect_copy_after_dialog "decoded pane after Ctrl+O" "$decoded_pane" "second"

xdotool key ctrl+s
answer_dialog "Сохранить текст" "$work/saved.txt"
retry 5 test -s "$work/saved.txt" || fail "Ctrl+S wrote no file"
[[ "$(cat "$work/saved.txt")" == "second" ]] || fail "Ctrl+S wrote '$(cat "$work/saved.txt")'"
echo "ok: Ctrl+S saved the decoded text"

# 5a. Find, go to line and F5 on a file of four lines. The copies reach the
# clipboard with LF line ends.
printf 'one\nTWO\nthree\ntwo' >lines.txt
xdotool key ctrl+o
answer_dialog "Открыть файл" "$work/lines.txt"
expect_copy_after_dialog "decoded pane of lines.txt" "$decoded_pane" $'one\nTWO\nthree\ntwo'
copy_selection() {  # name expected: copies the pane's selection as it stands
    set_marker
    xdotool key ctrl+c
    retry 5 clipboard_changed
    [[ "$(clipboard)" == "$2" ]] || fail "$1 selected '$(clipboard)', expected '$2'"
    echo "ok: $1 selects '$2'"
}
click_at $source_pane
xdotool key ctrl+Home
xdotool key ctrl+f
answer_dialog "Найти" "two"
copy_selection "Ctrl+F for 'two', capitals or not," "TWO"
xdotool key F3
sleep 0.3
copy_selection "F3" "two"
xdotool key ctrl+g
retry 10 find_dialog "Перейти к строке" || fail "Ctrl+G opened no dialog"
xdotool windowfocus "$dialog" 2>/dev/null
sleep 0.3
xdotool key ctrl+a
answer_dialog "Перейти к строке" "3"
xdotool key shift+End
sleep 0.2
copy_selection "Ctrl+G 3, then Shift+End," "three"
# Typing into the source pane leaves the decoded pane behind until F5.
xdotool key ctrl+Home
xdotool type --delay 50 X
sleep 0.3
expect_copy "decoded pane before F5" "$decoded_pane" $'one\nTWO\nthree\ntwo'
xdotool key F5
sleep 0.3
expect_copy "decoded pane after F5" "$decoded_pane" $'Xone\nTWO\nthree\ntwo'

# 5b. "Вид" > "Большое окно" makes the window larger than its fixed 1000
# pixels, and chosen again gives the fixed window back. F10 makes the first
# menu current, Right walks to the fifth, and Down opens it on its first
# item below the separator.
choose_large_window() {
    # Shown again with its new frame, the window has to be given the focus.
    xdotool windowfocus "$window" 2>/dev/null
    sleep 0.3
    xdotool key F10
    sleep 0.3
    xdotool key Right Right Right Right Down Return
    sleep 0.5
}
window_width() {
    xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'
}
large_window() { local width; width="$(window_width)"; [[ -n "$width" ]] && ((width > 1000)); }
fixed_window() { [[ "$(window_width)" == 1000 ]]; }
choose_large_window
retry 10 large_window || fail "\"Большое окно\" left the window $(window_width) pixels wide"
echo "ok: the large window is $(window_width) pixels wide"
choose_large_window
retry 10 fixed_window || fail "\"Большое окно\" again left the window $(window_width) pixels wide"
echo "ok: and chosen again, the fixed window"
xdotool windowfocus "$window" 2>/dev/null
sleep 0.3

# F10 opens the first menu; Down and Return choose its first item, which
# opens its dialog; Escape closes only that dialog.
click_at 750 150
xdotool key F10
sleep 0.3
xdotool key Down Return
retry 10 find_dialog "Открыть файл" || fail "F10, Down, Return opened no dialog"
xdotool windowfocus "$dialog" 2>/dev/null
sleep 0.3
xdotool key Escape
retry 10 dialog_gone "Открыть файл" || fail "Escape left the dialog open"
kill -0 "$app_pid" 2>/dev/null || fail "Escape in the dialog ended the program"
echo "ok: F10 walks into the menus"
xdotool windowfocus "$window" 2>/dev/null
sleep 0.3

# 6. Escape ends the program with exit code 0. The key is held for a moment,
# as a person presses it: the program looks at whether Escape is down when it
# takes the key's message.
kill -0 "$app_pid" 2>/dev/null || fail "the program ended before Escape"
xdotool keydown Escape
sleep 0.15
xdotool keyup Escape
app_running() { kill -0 "$app_pid" 2>/dev/null; }
app_ended() { ! app_running; }
if retry 10 app_ended; then
    wait "$app_pid"
    status=$?
    app_pid=""
    ((status == 0)) || fail "the program ended with exit code $status after Escape"
    echo "ok: Escape ended the program with exit code 0"
else
    fail "the program still runs 10 s after Escape"
fi
echo "PASS"
