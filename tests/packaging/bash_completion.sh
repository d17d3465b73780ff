#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the bash completion of runeshift-decode as bash would: option names
# come from the built program's --help, choices complete after their option
# in either spelling, and a charset file is offered after --charset.
#
#   bash_completion.sh PATH/TO/completion PATH/TO/runeshift-decode
# Exits 77 (skipped) when the bash-completion package is not installed.
set -uo pipefail
completion="${1:?usage: $0 COMPLETION PROGRAM}"
program="${2:?usage: $0 COMPLETION PROGRAM}"

library=/usr/share/bash-completion/bash_completion
if [[ ! -r $library ]]; then
    echo "SKIP: $library is missing (scripts/setup-debian.sh --tests)" >&2
    exit 77
fi
# shellcheck source=/dev/null
source "$library"
# shellcheck source=/dev/null
source "$completion"
PATH="$(dirname "$program"):$PATH"

work="$(mktemp -d "${TMPDIR:-/tmp}/runeshift-completion.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch table.charset notes.txt

# Completes the command line "$@", the last word being the one under the
# cursor, and prints the candidates one a line, sorted.
complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _runeshift_decode runeshift-decode "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

failures=0
expect() {
    local expected="$1"
    shift
    local got
    got="$(complete_line "$@")"
    if [[ "$got" != "$expected" ]]; then
        echo "FAIL: completing '$*': expected [${expected//$'\n'/ }], got [${got//$'\n'/ }]" >&2
        failures=$((failures + 1))
    fi
}

expect "--preset" runeshift-decode --pre
expect $'--save-charset\n--solve\n--split\n--substitute' runeshift-decode --s
expect $'koi8-r\nkoi8-ru\nkoi8-u' runeshift-decode --table koi
expect "--version" runeshift-decode --vers
expect $'control-remove-keep-breaks\ncontrol-to-space\ncontrol-to-space-keep-breaks' \
    runeshift-decode --preset c
expect "lower" runeshift-decode --layout=lo
expect $'sentences\nwords' runeshift-decode --capitalise ''
expect "table.charset" runeshift-decode --charset ''
expect "" runeshift-decode --width ''
expect $'notes.txt\ntable.charset' runeshift-decode --utf8 ''
mkdir fixed
expect "fixed" runeshift-decode --output-dir ''
expect $'--in-place' runeshift-decode --in-p
expect $'fixed\nnotes.txt\ntable.charset' runeshift-decode --in-place ''
expect "" runeshift-decode -j ''
exit $((failures > 0))
