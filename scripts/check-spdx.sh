#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a tracked source file lacks the project's SPDX licence line.
# The line sits on the first line, or on the second where the first must be
# a shebang or an XML declaration. Exits 77 (skipped) outside a git checkout,
# since only git knows which files belong to the project.
#
#   scripts/check-spdx.sh [SOURCE-DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || {
    echo "not a git checkout: nothing to check" >&2
    exit 77
}

readonly line='SPDX-License-Identifier: GPL-3.0-or-later'
# What counts as source: code, build files, scripts and the data files that
# allow a comment. Seed corpora, images and prose are not.
is_source() {
    case "$1" in
        fuzz/corpus/*) return 1 ;;
        *.cpp | *.hpp | *.h | *.c | *.cc | CMakeLists.txt | */CMakeLists.txt | *.cmake) return 0 ;;
        *.sh | *.py | *.bash | *.desktop | *.xml | *.svg | *.supp | *.h2m | *.in) return 0 ;;
        completions/* | */completions/*) return 0 ;;
    esac
    # Any other executable script, named by its shebang.
    [[ $(head -c 2 -- "$1" 2>/dev/null) == '#!' ]]
}

status=0
while IFS= read -r -d '' file; do
    [[ -f $file ]] || continue  # deleted in the worktree but not yet in the index
    is_source "$file" || continue
    first=$(sed -n 1p -- "$file")
    second=$(sed -n 2p -- "$file")
    if [[ $first == *"$line"* ]]; then
        continue
    fi
    if [[ $second == *"$line"* && ($first == '#!'* || $first == '<?xml'*) ]]; then
        continue
    fi
    echo "$file: no '$line' at the top" >&2
    status=1
done < <(git ls-files -z)
exit "$status"
