#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times runeshift-decode against GNU tr on the same generated 100 MiB input and
# measures the decoder's peak memory on a 1 GiB stream.
#
#   bench/compare_tr.sh [path/to/runeshift-decode]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
decoder=${1:-$here/../build/cli/runeshift-decode}
if [[ ! -x $decoder ]]; then
    echo "no decoder at $decoder; build it or pass its path" >&2
    exit 2
fi
if [[ ! -x /usr/bin/time ]]; then
    echo "/usr/bin/time is missing (install the 'time' package)" >&2
    exit 2
fi
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

size_mib=100
# Bytes 1..255 without NUL: tr maps one byte to one byte, while the decoder
# turns a zero byte into three characters.
head -c "${size_mib}M" /dev/urandom | tr '\000' ' ' >"$work/input"

# The same mapping as --layout lower: ` a..z { | } ~ to their small Cyrillic letters.
tr_from='\140-\176'
tr_to='\376\340\341\366\344\345\364\343\365\350\351\352\353\354\355\356'
tr_to+='\357\377\360\361\362\363\346\342\374\373\347\370\375\371\367'

# A table of multi-character entries: Latin small letters and the whole upper
# half become two or three characters each.
for code in $(seq 97 122) $(seq 128 255); do
    case $((code % 3)) in
        0) entry=sh ;;
        1) entry=zh ;;
        *) entry=shc ;;
    esac
    printf '%03d=%s\r\n' "$code" "$entry"
done >"$work/multi.charset"

# Seconds of the fastest of three runs of a command line (run by bash -c).
best_seconds() {
    local best=""
    for _ in 1 2 3; do
        local start end
        start=$(date +%s%N)
        bash -c "$1"
        end=$(date +%s%N)
        local t=$((end - start))
        if [[ -z $best || $t -lt $best ]]; then best=$t; fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

throughput() {
    awk -v s="$1" -v mib="$size_mib" 'BEGIN { printf "%.0f MiB/s", mib / s }'
}

in=$work/input
tr_cmd="tr '$tr_from' '$tr_to' <'$in' >/dev/null"
single_cmd="'$decoder' --layout lower <'$in' >/dev/null"
multi_cmd="'$decoder' --charset '$work/multi.charset' --width 80 <'$in' >/dev/null"
multi_utf8_cmd="'$decoder' --charset '$work/multi.charset' --width 80 --utf8 <'$in' >/dev/null"

# The two single-character mappings must agree byte for byte.
"$decoder" --layout lower <"$in" >"$work/decoded"
tr "$tr_from" "$tr_to" <"$in" >"$work/translated"
if ! cmp -s "$work/decoded" "$work/translated"; then
    echo "runeshift-decode --layout lower and tr disagree" >&2
    exit 1
fi
rm -f "$work/decoded" "$work/translated"

tr_s=$(best_seconds "$tr_cmd")
single_s=$(best_seconds "$single_cmd")
multi_s=$(best_seconds "$multi_cmd")
multi_utf8_s=$(best_seconds "$multi_utf8_cmd")

echo "Throughput on ${size_mib} MiB (best of 3, output to /dev/null):"
printf '  %-58s %8ss  %s\n' "tr (byte mapping of --layout lower)" "$tr_s" "$(throughput "$tr_s")"
printf '  %-58s %8ss  %s\n' "runeshift-decode --layout lower" "$single_s" "$(throughput "$single_s")"
printf '  %-58s %8ss  %s\n' "runeshift-decode --charset multi --width 80" "$multi_s" "$(throughput "$multi_s")"
printf '  %-58s %8ss  %s\n' "runeshift-decode --charset multi --width 80 --utf8" "$multi_utf8_s" \
    "$(throughput "$multi_utf8_s")"
awk -v t="$tr_s" -v s="$single_s" -v m="$multi_s" 'BEGIN {
    printf "  single-character / tr: %.2f (goal >= 1)\n", t / s
    printf "  multi-character with width / tr: %.2f (goal >= 0.5)\n", t / m
}'

# Peak resident memory of a command reading standard input from a generator.
peak_rss() {
    local generator=$1
    shift
    bash -c "$generator" | /usr/bin/time -v "$@" >/dev/null 2>"$work/time.log"
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); printf "%.1f MiB", $2 / 1024 }' \
        "$work/time.log"
}

echo "Peak resident memory (from /usr/bin/time -v):"
for gib in 0.1 1; do
    bytes=$(awk -v g="$gib" 'BEGIN { printf "%d", g * 1073741824 }')
    gen="head -c $bytes /dev/urandom"
    printf '  %-58s %s\n' "--layout lower, ${gib} GiB stream" \
        "$(peak_rss "$gen" "$decoder" --layout lower)"
    printf '  %-58s %s\n' "--charset multi --width 80 --utf8, ${gib} GiB stream" \
        "$(peak_rss "$gen" "$decoder" --charset "$work/multi.charset" --width 80 --utf8)"
done
