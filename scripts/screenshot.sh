#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes docs/screenshot.png: the built window program in a private X server,
# showing a short Windows-1251 sample with its file menu open. Builds nothing
# itself.
#
#   scripts/screenshot.sh [PATH/TO/runeshift [OUTPUT.png]]
#
# Defaults: build/app/runeshift and docs/screenshot.png, both in the source
# tree. Needs Xvfb, xdotool, iconv and ImageMagick's import (Debian: xvfb
# xdotool libc-bin imagemagick).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/app/runeshift}"
output="${2:-$root/docs/screenshot.png}"

if [[ ! -x "$program" ]]; then
    echo "$0: $program is not an executable; build first (cmake --build build)" >&2
    exit 1
fi
program="$(realpath "$program")"
missing=()
for tool in Xvfb xdotool iconv import timeout; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]} > 0)); then
    echo "$0: missing ${missing[*]}; on Debian: scripts/setup-debian.sh --docs" >&2
    exit 1
fi
mkdir -p "$(dirname "$output")"
output="$(realpath "$output")"

work="$(mktemp -d "${TMPDIR:-/tmp}/runeshift-shot.XXXXXX")"
xvfb_pid=""
app_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=xvfb_session.sh
source "$root/scripts/xvfb_session.sh"

# The working directory is the program's: no stray scrolly.txt gets loaded.
cd "$work"
# Windows texts end their lines with CR LF.
sed 's/$/\r/' <<'EOF' | iconv -f UTF-8 -t CP1251 >sample.txt
Привет! Это пример текста в кодировке Windows-1251.
Privet! Eto primer teksta v kodirovke Windows-1251.

Съешь же ещё этих мягких французских булок, да выпей чаю.
S'esh' zhe eshchyo etikh myagkikh frantsuzskikh bulok, da vypey chayu.

Каждая буква здесь занимает один байт.
Kazhdaya bukva zdes' zanimaet odin bayt.
EOF
mkdir -m 700 runtime
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
# Recent files and the kept table stay in the private folder.
export XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
unset WAYLAND_DISPLAY

start_xvfb "$work" || { cat "$work/xvfb.log" >&2; echo "$0: Xvfb did not start" >&2; exit 1; }

"$program" sample.txt >"$work/app.log" 2>&1 &
app_pid=$!
window=""
retry 15 find_window || { cat "$work/app.log" >&2; echo "$0: the window did not appear" >&2; exit 1; }

# Keep the pointer off the window, so that no hover or tooltip is drawn, and
# give the program a moment to paint.
xdotool mousemove 0 0
sleep 1.5
# The file menu, opened from the keyboard, shows the window's file commands.
xdotool windowfocus "$window" 2>/dev/null
xdotool key F10
sleep 0.8

eval "$(xdotool getwindowgeometry --shell "$window")"  # X Y WIDTH HEIGHT
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/shot.png"
mv "$work/shot.png" "$output"
echo "wrote $output (${WIDTH}x${HEIGHT})"
