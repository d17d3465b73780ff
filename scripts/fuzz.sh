#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets (clang, AddressSanitizer, UBSan) and runs each
# for SECONDS (default 60) on a scratch copy of its committed corpus, as many
# at once as there are processors. Exits non-zero when a target failed, naming
# the input that made it fail.
#
#   scripts/fuzz.sh [SECONDS]
#
# RUNESHIFT_FUZZ_JOBS caps the targets run at once, RUNESHIFT_BUILD_JOBS the
# build's parallel jobs; both default to the number of processors.
# RUNESHIFT_WERROR=ON makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

seconds="${1:-60}"
if [[ ! "$seconds" =~ ^[1-9][0-9]*$ || $# -gt 1 ]]; then
    echo "usage: $0 [SECONDS]" >&2
    exit 2
fi
jobs="${RUNESHIFT_FUZZ_JOBS:-$(nproc)}"
build_jobs="${RUNESHIFT_BUILD_JOBS:-$(nproc)}"

scripts/setup-debian.sh --fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRUNESHIFT_BUILD_FUZZERS=ON -DRUNESHIFT_BUILD_TESTS=OFF -DRUNESHIFT_BUILD_GUI=ON \
    -DRUNESHIFT_WERROR="${RUNESHIFT_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz --target runeshift_fuzzers --parallel "$build_jobs"

# Debian installs the symbolizer under a versioned name only.
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# Every folder of the committed corpus is a target; new inputs go to a copy,
# never into the committed files.
runs="$root/build-fuzz/fuzz-runs"
targets=()
for folder in fuzz/corpus/*/; do
    target="$(basename "$folder")"
    if [[ ! -x "build-fuzz/fuzz/$target" ]]; then
        echo "$target: not built, skipped" >&2
        continue
    fi
    targets+=("$target")
    rm -rf "${runs:?}/$target"
    mkdir -p "$runs/$target/corpus" "$runs/$target/crashes"
    cp -- "$folder"* "$runs/$target/corpus/"
done
if ((${#targets[@]} == 0)); then
    echo "no fuzz targets were built" >&2
    exit 1
fi

fuzz_one() {
    local target="$1" dir="$runs/$1" status=0
    local folders=("$dir/corpus")
    # Past crashes first of all, read only: a fault that is back shows at once.
    if [[ -d "$root/fuzz/regressions/$target" ]]; then
        folders+=("$root/fuzz/regressions/$target")
    fi
    # In its own folder: libFuzzer may leave files in the working folder.
    (cd "$dir" && "$root/build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/crashes/" \
        "${folders[@]}" >"$dir/log" 2>&1) || status=$?
    echo "$status" >"$dir/status"
}

echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$target" &
    running=$((running + 1))
done
wait || true

failed=0
for target in "${targets[@]}"; do
    dir="$runs/$target"
    status="$(cat "$dir/status" 2>/dev/null || echo "none")"
    executed="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)"
    if [[ "$status" == "0" ]]; then
        echo "$target: ok, ${executed:-?} inputs"
        continue
    fi
    failed=1
    echo "$target: FAILED (exit status $status), log: $dir/log"
    # Slow inputs are reported but are no failure.
    found=0
    for input in "$dir/crashes/"*; do
        [[ -e "$input" && "$(basename "$input")" != slow-unit-* ]] || continue
        echo "  input: $input"
        found=1
    done
    ((found)) || echo "  no input was saved; see the log"
    grep -m 3 -E "ERROR: |check failed|runtime error" "$dir/log" | sed 's/^/  /' || true
done
if ((failed)); then
    echo "replay an input with: build-fuzz/fuzz/TARGET INPUT; keep it as fuzz/regressions/TARGET/NAME"
fi
exit "$failed"
