#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times runeshift-decode on 100 MiB of real Russian text against tr, iconv, cat
# and memcpy of the same bytes, and measures its peak memory on a 1 GiB
# stream; prints the figures as a Markdown table with the targets.
#
# The text is the fortunes-ru collection (scripts/setup-debian.sh --bench)
# converted to KOI8-R and repeated; the inputs are made afresh on every run.
#
#   bench/compare_tr.sh [path/to/runeshift-decode]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
decoder=${1:-$here/../build/cli/runeshift-decode}
runs=${RUNESHIFT_BENCH_RUNS:-7}
# shellcheck source=bench/prerequisites.sh
source "$here/prerequisites.sh"
check_prerequisites "$decoder" /usr/bin/time iconv c++
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readonly mib=100

# The collection in KOI8-R (the few characters it lacks dropped), repeated.
# iconv -c reports the dropped characters in its status.
cat "$fortunes"/*.u8 | { iconv -c -f UTF-8 -t KOI8-R || true; } >"$work/base"
repeat_to() {  # repeat_to FILE BYTES: FILE's bytes over and over, BYTES of them
    local file=$1 left=$2 size
    size=$(stat -c %s "$file")
    for (( ; left >= size; left -= size)); do cat "$file"; done
    head -c "$left" "$file"
}
repeat_to "$work/base" $((mib << 20)) >"$work/text"
# The same text with every seventh byte a zero, which the presets make "{0}".
perl -0777 -pe 's/(.{6})./$1\0/gs' "$work/base" >"$work/base7"
repeat_to "$work/base7" $((mib << 20)) >"$work/text7"

# KOI8-R to Windows-1251: a charset of the codes that differ, and the same
# mapping as tr's two sets.
tr_from="" tr_to=""
: >"$work/koi8.charset"
: >"$work/twelve.charset"
for code in $(seq 128 255); do
    octal=$(printf '%03o' "$code")
    target=$(printf "\\$octal" | { iconv -c -f KOI8-R -t CP1251 2>/dev/null || true; } |
        od -An -to1 | tr -d ' \n')
    [[ -n $target ]] || continue
    if [[ $target != "$octal" ]]; then
        tr_from+="\\$octal"
        tr_to+="\\$target"
        printf '%03d=' "$code" >>"$work/koi8.charset"
        printf "\\$target\r\n" >>"$work/koi8.charset"
    fi
    # Every letter (0xC0..0xFF in KOI8-R) twelve characters long.
    if ((code >= 192)); then
        printf '%03d=' "$code" >>"$work/twelve.charset"
        for _ in $(seq 12); do printf "\\$target"; done >>"$work/twelve.charset"
        printf '\r\n' >>"$work/twelve.charset"
    fi
done

# memcpy of the text already in memory, the fastest that its bytes can move.
cat >"$work/memcpy.cpp" <<'EOF'
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
int main(int, char** argv) {
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> from((std::istreambuf_iterator<char>(in)), {}), to(from.size());
    double best = 1e9;
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), from.size());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    std::printf("%.4f %d\n", best, to[from.size() / 2]);
}
EOF
c++ -O2 -o "$work/memcpy" "$work/memcpy.cpp"

# Seconds of the fastest of $runs runs of a command line (run by bash -c).
best_seconds() {
    local best="" start end t
    for ((r = 0; r < runs; r++)); do
        start=$(date +%s%N)
        bash -c "$1" >/dev/null
        end=$(date +%s%N)
        t=$((end - start))
        if [[ -z $best || $t -lt $best ]]; then best=$t; fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

# Peak resident memory in MiB of a decoder run on a 1 GiB stream of FILE.
peak_mib() {
    local file=$1
    shift
    repeat_to "$file" $((1 << 30)) | /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null
    awk '{ v = $1 } END { printf "%.1f", v / 1024 }' "$work/peak"
}

bytes_out() { bash -c "$1" | wc -c; }

declare -A seconds out_bytes peak
run_case() {  # run_case NAME INPUT COMMAND... (the decoder's arguments)
    local name=$1 input=$2
    shift 2
    local line="'$decoder'"
    for arg in "$@"; do line+=" '$arg'"; done
    seconds[$name]=$(best_seconds "$line <'$input'")
    out_bytes[$name]=$(bytes_out "$line <'$input'")
    peak[$name]=$(peak_mib "$input" "$decoder" "$@")
}

text=$work/text
# The decoder and tr must agree byte for byte before either is timed.
"$decoder" --charset "$work/koi8.charset" <"$text" >"$work/decoded"
tr "$tr_from" "$tr_to" <"$text" >"$work/translated"
if ! cmp -s "$work/decoded" "$work/translated"; then
    echo "runeshift-decode and tr disagree on the KOI8-R table" >&2
    exit 1
fi
rm -f "$work/decoded" "$work/translated"

memcpy_s=$("$work/memcpy" "$text" | cut -d' ' -f1)
cat_s=$(best_seconds "cat '$text'")
tr_s=$(best_seconds "tr '$tr_from' '$tr_to' <'$text'")
iconv_s=$(best_seconds "iconv -c -f KOI8-R -t CP1251 <'$text' || true")
iconv8_s=$(best_seconds "iconv -c -f KOI8-R -t UTF-8 <'$text' || true")

run_case single "$text" --charset "$work/koi8.charset"
run_case twelve "$text" --charset "$work/twelve.charset"
run_case zero7 "$work/text7" --charset "$work/koi8.charset"
run_case sentences "$text" --capitalise sentences
run_case words "$text" --capitalise words
run_case split "$text" --split 80
run_case utf8 "$text" --charset "$work/koi8.charset" --utf8
run_case utf8wrap "$text" --charset "$work/koi8.charset" --utf8 --width 80

in_bytes=$((mib << 20))
gbps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.2f", b / s / 1e9 }'; }
ns_per_out() { awk -v s="$1" -v b="$2" 'BEGIN { printf "%.3f", s * 1e9 / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.0f", s * 1000 }'; }
single_ns=$(ns_per_out "${seconds[single]}" "${out_bytes[single]}")

verdict_ratio() {  # verdict_ratio VALUE LIMIT: "met" or "missed by VALUE/LIMIT times"
    awk -v v="$1" -v l="$2" 'BEGIN { if (v <= l) print "met"; else printf "missed by %.2f times\n", v / l }'
}

echo "100 MiB of Russian text in KOI8-R (fortunes-ru), page cache, output to /dev/null,"
echo "best of $runs; peak resident memory on a 1 GiB stream of the same input."
echo
echo "| What | ms | GB/s in | ns per output byte | Peak on 1 GiB, MiB | Target |"
echo "|---|---|---|---|---|---|"
printf '| memcpy, in memory | %s | %s | | | |\n' "$(ms "$memcpy_s")" "$(gbps $in_bytes "$memcpy_s")"
printf '| cat | %s | %s | | | |\n' "$(ms "$cat_s")" "$(gbps $in_bytes "$cat_s")"
printf '| tr, KOI8-R to Windows-1251 | %s | %s | | | |\n' "$(ms "$tr_s")" "$(gbps $in_bytes "$tr_s")"
printf '| iconv, KOI8-R to Windows-1251 | %s | %s | | | |\n' "$(ms "$iconv_s")" "$(gbps $in_bytes "$iconv_s")"
printf '| iconv, KOI8-R to UTF-8 | %s | %s | | | |\n' "$(ms "$iconv8_s")" "$(gbps $in_bytes "$iconv8_s")"
single_gbps=$(gbps $in_bytes "${seconds[single]}")
tr_ratio=$(awk -v t="$tr_s" -v s="${seconds[single]}" 'BEGIN { printf "%.2f", t / s }')
printf '| Single-character table (KOI8-R) | %s | %s | %s | %s | >= 4 GB/s: %s; >= 3x tr: %sx, %s |\n' \
    "$(ms "${seconds[single]}")" "$single_gbps" "$single_ns" "${peak[single]}" \
    "$(awk -v g="$single_gbps" 'BEGIN { if (g >= 4) print "met"; else printf "missed by %.2f times\n", 4 / g }')" \
    "$tr_ratio" "$(awk -v r="$tr_ratio" 'BEGIN { if (r >= 3) print "met"; else printf "missed by %.2f times\n", 3 / r }')"
per_out_row() {  # per_out_row NAME LABEL
    local ns ratio
    ns=$(ns_per_out "${seconds[$1]}" "${out_bytes[$1]}")
    ratio=$(awk -v a="$ns" -v b="$single_ns" 'BEGIN { printf "%.2f", a / b }')
    printf '| %s | %s | %s | %s | %s | per output byte <= 2x single: %sx, %s |\n' "$2" \
        "$(ms "${seconds[$1]}")" "$(gbps $in_bytes "${seconds[$1]}")" "$ns" "${peak[$1]}" \
        "$ratio" "$(verdict_ratio "$ratio" 2)"
}
per_out_row twelve "Letters 12 characters long"
per_out_row zero7 "A zero byte every 7th (\"{0}\")"
tool_row() {  # tool_row NAME LABEL
    local ratio
    ratio=$(awk -v a="${seconds[$1]}" -v b="${seconds[single]}" 'BEGIN { printf "%.2f", a / b }')
    printf '| %s | %s | %s | %s | %s | <= 3x the table decode: %sx, %s; < 64 MiB: %s |\n' "$2" \
        "$(ms "${seconds[$1]}")" "$(gbps $in_bytes "${seconds[$1]}")" \
        "$(ns_per_out "${seconds[$1]}" "${out_bytes[$1]}")" "${peak[$1]}" "$ratio" \
        "$(verdict_ratio "$ratio" 3)" \
        "$(awk -v p="${peak[$1]}" 'BEGIN { if (p < 64) print "met"; else print "missed" }')"
}
tool_row sentences "--capitalise sentences"
tool_row words "--capitalise words"
tool_row split "--split 80"
printf '| --utf8 | %s | %s | %s | %s | |\n' "$(ms "${seconds[utf8]}")" \
    "$(gbps $in_bytes "${seconds[utf8]}")" "$(ns_per_out "${seconds[utf8]}" "${out_bytes[utf8]}")" \
    "${peak[utf8]}"
printf '| --utf8 --width 80 | %s | %s | %s | %s | |\n' "$(ms "${seconds[utf8wrap]}")" \
    "$(gbps $in_bytes "${seconds[utf8wrap]}")" \
    "$(ns_per_out "${seconds[utf8wrap]}" "${out_bytes[utf8wrap]}")" "${peak[utf8wrap]}"
