#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Streams a sparse file of just over 4 GiB through runeshift-decode, checks
# what comes out, and reports the decoder's peak resident memory, which must
# stay within the budget whatever the input's size.
#
#   bench/large_input.sh [path/to/runeshift-decode]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
decoder=${1:-$here/../build/cli/runeshift-decode}
readonly budget_kib=$((64 * 1024))
if [[ ! -x $decoder ]]; then
    echo "no decoder at $decoder; build it or pass its path" >&2
    exit 2
fi
if [[ ! -x /usr/bin/time ]]; then
    echo "/usr/bin/time is missing (install the 'time' package)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Zero bytes with marks past 2^31 and 2^32, where 32-bit counters would wrap.
input=$work/huge.bin
truncate -s $((1 << 32)) "$input"
printf 'A' | dd of="$input" bs=1 seek=$((1 << 31)) conv=notrunc status=none
printf 'B' | dd of="$input" bs=1 seek=$((1 << 32)) conv=notrunc status=none
printf 'end' | dd of="$input" bs=1 seek=$(((1 << 32) + 4096)) conv=notrunc status=none

# A zero byte enters as "{0}"; these three entries drop it, so only the marks
# come out, wrapped at two characters.
printf '123=\r\n048=\r\n125=\r\n' >"$work/drop.charset"
start=$(date +%s%N)
/usr/bin/time -f '%M' -o "$work/peak" \
    "$decoder" --charset "$work/drop.charset" --width 2 "$input" >"$work/out"
end=$(date +%s%N)

expected=$'AB\r\nen\r\nd\r\n'
if [[ "$(cat "$work/out"; printf x)" != "${expected}x" ]]; then
    echo "FAIL: the decoded marks differ: $(od -c "$work/out" | head -3)" >&2
    exit 1
fi
peak=$(tail -1 "$work/peak")
awk -v ns=$((end - start)) -v kib="$peak" 'BEGIN {
    printf "4 GiB sparse file, --charset --width 2: %.1f s, peak resident memory %.1f MiB\n",
        ns / 1e9, kib / 1024
}'
if ((peak > budget_kib)); then
    echo "FAIL: peak resident memory ${peak} KiB is over the budget of ${budget_kib} KiB" >&2
    exit 1
fi
