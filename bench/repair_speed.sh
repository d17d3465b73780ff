#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times runeshift-decode's repairs on 1 GiB of Russian text from fortunes-ru
# that went through UTF-8 (as it is, read once as Windows-1251, twice) and
# reports the throughput and peak resident memory of each, with --guess on
# the first MiB of the same inputs.
#
#   bench/repair_speed.sh [path/to/runeshift-decode]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
decoder=${1:-$here/../build/cli/runeshift-decode}
readonly fortunes=/usr/share/games/fortunes/ru
for need in "$decoder" /usr/bin/time; do
    [[ -x $need ]] || { echo "missing: $need (scripts/setup-debian.sh --bench)" >&2; exit 2; }
done
[[ -d $fortunes ]] || { echo "missing: $fortunes (fortunes-ru)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The collection as UTF-8, then as UTF-8 read by a decoder that passes the
# undefined 0x98 through (U+0098) and saved as UTF-8, once and twice; and in
# KOI8-R read as Windows-1251 and saved as UTF-8.
find "$fortunes" -type f ! -name '*.dat' -print0 | sort -z | xargs -0 cat >"$work/ru.txt"
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
text = open(f"{work}/ru.txt", "rb").read()
def misread(data, page):
    chars = []
    for b in data:
        try:
            chars.append(bytes([b]).decode(page))
        except UnicodeDecodeError:
            chars.append(chr(b))
    return "".join(chars).encode("utf-8")
once = misread(text, "cp1251")
twice = misread(once, "cp1252")
koi8 = misread(text.decode("utf-8").encode("koi8-r", errors="replace"), "cp1251")
for name, data in (("utf-8", text), ("once", once), ("twice", twice), ("koi8-r", koi8)):
    with open(f"{work}/{name}.in", "wb") as out:
        size = 0
        while size < 1 << 30:
            out.write(data)
            size += len(data)
    with open(f"{work}/{name}.mib", "wb") as out:
        out.write((data * (1 + (1 << 20) // len(data)))[: 1 << 20])
PY

run() {  # label, input, options...
    local label=$1 input=$2
    shift 2
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/peak" "$decoder" "$@" "$input" >/dev/null 2>"$work/err"
    end=$(date +%s%N)
    local bytes
    bytes=$(stat -c %s "$input")
    awk -v label="$label" -v ns=$((end - start)) -v bytes="$bytes" -v kib="$(tail -1 "$work/peak")" \
        'BEGIN { printf "| %s | %.0f | %.2f | %.1f |\n", label, ns / 1e6, bytes / ns, kib / 1024 }'
}

echo "| What, 1 GiB in | ms | GB/s in | Peak, MiB |"
echo "|---|---:|---:|---:|"
# A single-byte table over the same bytes: what the machine gives today.
run "reference: the koi8-r table over the UTF-8 input" "$work/utf-8.in" --table koi8-r
run "utf-8, as Windows-1251" "$work/utf-8.in" --table utf-8
run "utf-8, --utf8" "$work/utf-8.in" --table utf-8 --utf8
run "utf-8:cp1251:utf-8, as Windows-1251" "$work/once.in" --table utf-8:cp1251:utf-8
run "utf-8:cp1251:utf-8:cp1252:utf-8, as Windows-1251" "$work/twice.in" \
    --table utf-8:cp1251:utf-8:cp1252:utf-8
echo
echo "| --guess on 1 MiB, whole process | ms (best of 5) |"
echo "|---|---:|"
for name in utf-8 once twice koi8-r; do
    best=
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        "$decoder" --guess "$work/$name.mib" >/dev/null
        end=$(date +%s%N)
        ms=$(((end - start) / 1000000))
        [[ -z $best || $ms -lt $best ]] && best=$ms
    done
    echo "| $name | $best |"
done
