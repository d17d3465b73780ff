#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times runeshift-decode over an archive: 2,000 files of 10 KiB of real
# Russian text in five code pages, recovered with --auto --output-dir on
# every core and on one, and split over processes with GNU parallel and
# xargs; and the whole process of --auto against --table on one 10 KiB file.
# Prints the figures as a Markdown table with the targets.
#
# The text is the fortunes-ru collection (scripts/setup-debian.sh --bench);
# each file is a 10 KiB window of it at its own offset, in one of KOI8-R,
# CP866, ISO-8859-5, MacCyrillic and Windows-1251. The inputs are made
# afresh on every run, in a folder of the working file system.
#
#   bench/batch_archive.sh [path/to/runeshift-decode]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
decoder=${1:-$here/../build/cli/runeshift-decode}
decoder=$(readlink -f "$decoder")
runs=${RUNESHIFT_BENCH_RUNS:-5}
# The runs of many seconds (one core, a process per file) are fewer.
slow_runs=${RUNESHIFT_BENCH_SLOW_RUNS:-3}
files=2000
# shellcheck source=bench/prerequisites.sh
source "$here/prerequisites.sh"
check_prerequisites "$decoder" hyperfine iconv perl parallel
export LC_ALL=C
cores=$(nproc)

# In the build folder rather than in /tmp, which may be memory: the outputs
# are synced to a disk as a user's would be.
work=$(mktemp -d "${RUNESHIFT_BENCH_DIR:-$(dirname "$decoder")/..}/batch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
pages=(KOI8-R CP866 ISO-8859-5 MACCYRILLIC CP1251)
for page in "${pages[@]}"; do
    cat "$fortunes"/*.u8 | { iconv -c -f UTF-8 -t "$page" || true; } >"$work/base.$page"
done
mkdir -p "$work/archive"
# File i: page i mod 5, a window at an offset of its own, in a folder of 100.
perl -e '
    my ($work, $files, @pages) = @ARGV;
    my %base;
    for my $page (@pages) {
        local $/; open my $in, "<", "$work/base.$page" or die; $base{$page} = <$in>;
    }
    for my $i (0 .. $files - 1) {
        my $page = $pages[$i % @pages];
        my $text = $base{$page};
        my $offset = ($i * 104729) % (length($text) - 10240);
        my $folder = sprintf "%s/archive/part%02d", $work, int($i / 100);
        mkdir $folder;
        open my $out, ">", sprintf("%s/f%04d.txt", $folder, $i) or die;
        print $out substr($text, $offset, 10240);
    }' "$work" "$files" "${pages[@]}"
one=$work/archive/part00/f0000.txt

# Medians of whole runs, in ms, each with a fresh output folder.
median() {  # median NAME PREPARE COMMAND...
    local name=$1 prepare=$2 count=$runs
    shift 2
    [[ $name == one || $name == each ]] && count=$slow_runs
    hyperfine --style none --runs "$count" --warmup 1 --prepare "$prepare" \
        --export-json "$work/$name.json" -- "$*" >/dev/null 2>&1 || {
        echo "failed: $*" >&2
        exit 1
    }
    perl -MJSON::PP -e 'local $/; my $r = decode_json(<STDIN>)->{results}[0];
        printf "%.1f", $r->{median} * 1000' <"$work/$name.json"
}
cpu_per_file() {  # cpu_per_file NAME: user and system time of a timed run, ms a file
    perl -MJSON::PP -e 'local $/; my $r = decode_json(<STDIN>)->{results}[0];
        printf "%.1f", ($r->{user} + $r->{system}) * 1000 / $ARGV[0]' "$files" <"$work/$1.json"
}
single() {  # single NAME ARGS...: one process on one file, no shell
    local name=$1
    shift
    hyperfine --style none -N --runs 40 --warmup 5 --export-json "$work/$name.json" \
        -- "$decoder $* $one" >/dev/null 2>&1
    perl -MJSON::PP -e 'local $/; my $r = decode_json(<STDIN>)->{results}[0];
        printf "%.2f", $r->{median} * 1000' <"$work/$name.json"
}

cd "$work"
clean='rm -rf out'
t_table=$(single table --table koi8-r)
t_auto=$(single auto --auto)
t_all=$(median all "$clean" "$decoder" --auto -r archive --output-dir out)
t_one=$(median one "$clean" "$decoder" --auto -j 1 -r archive --output-dir out)
# The same walk and writes without the finder: what the batch itself costs.
t_tables=$(median tables "$clean" "$decoder" --table koi8-r -r archive --output-dir out)
t_inplace=$(median inplace "rm -rf copy && cp -r archive copy" \
    "$decoder" --auto -r copy --in-place)
t_parallel=$(median parallel "$clean" \
    "find archive -type f | parallel -X -j $cores $decoder --auto -j 1 --output-dir out")
t_xargs=$(median xargs "$clean" \
    "find archive -type f -print0 | xargs -0 -n 100 -P $cores $decoder --auto -j 1 --output-dir out")
t_each=$(median each "$clean" \
    "find archive -type f -print0 | xargs -0 -n 1 -P $cores $decoder --auto --output-dir out")

# The outputs are checked once: every file converted, none refused.
rm -rf out
"$decoder" --auto -r archive --output-dir out --report report.tsv
converted=$(grep -c $'\tchanged\t' report.tsv || true)

ratio() { perl -e 'printf "%.1f", $ARGV[0] / $ARGV[1]' "$@"; }
verdict() { perl -e 'print $ARGV[0] <= $ARGV[1] ? "met" : "missed"' "$@"; }
speedup=$(ratio "$t_one" "$t_all")
auto_ratio=$(ratio "$t_auto" "$t_table")
rate=$(perl -e 'printf "%.0f", $ARGV[0] / ($ARGV[1] / 1000)' "$files" "$t_all")

echo "$files files of 10 KiB in five pages, $converted of them changed; $cores cores, load $(cut -d' ' -f1 /proc/loadavg) at the end; medians of $runs runs ($slow_runs for -j 1 and a process per file, 40 for one file)"
echo
echo "| What | ms | Target |"
echo "|---|---|---|"
echo "| --table koi8-r, one 10 KiB file, whole process | $t_table | |"
echo "| --auto, one 10 KiB file, whole process | $t_auto | <= 4 ms: $(verdict "$t_auto" 4); ${auto_ratio}x --table, <= 2x: $(verdict "$auto_ratio" 2) |"
echo "| --auto -r --output-dir, -j $cores (the default) | $t_all | <= 500 ms: $(verdict "$t_all" 500); $rate files/s; $(cpu_per_file all) ms of CPU a file |"
echo "| --auto -r --output-dir, -j 1 | $t_one | -j ${speedup}x faster, >= 10x: $(verdict 10 "$speedup") |"
echo "| --table koi8-r -r --output-dir, -j $cores: the walk and the writes alone | $t_tables | |"
echo "| --auto -r --in-place (a copy of the archive) | $t_inplace | |"
echo "| find, parallel -X -j $cores, -j 1 each | $t_parallel | |"
echo "| find, xargs -n 100 -P $cores, -j 1 each | $t_xargs | |"
echo "| find, xargs -n 1 -P $cores: a process per file | $t_each | |"
