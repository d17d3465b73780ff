# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benchmark scripts that time the decoder on real Russian text.
# The text is the fortunes-ru collection (scripts/setup-debian.sh --bench).
fortunes=/usr/share/games/fortunes/ru

# check_prerequisites DECODER TOOL...: stops with status 2, saying what to
# build or install, unless the decoder, every TOOL and the text are there.
check_prerequisites() {
    local decoder=$1 tool
    shift
    if [[ ! -x $decoder ]]; then
        echo "no decoder at $decoder; build it or pass its path" >&2
        exit 2
    fi
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "$tool is missing (scripts/setup-debian.sh --bench)" >&2
            exit 2
        fi
    done
    if ! compgen -G "$fortunes/*.u8" >/dev/null; then
        echo "no Russian text in $fortunes (install fortunes-ru: scripts/setup-debian.sh --bench)" >&2
        exit 2
    fi
}
