#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building, running and testing Runeshift needs on Debian 12,
# skipping the packages that are already there. Each flag adds the packages
# of one more task: --tests, --bench, --fuzz, --docs; several may be given.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    # Qt's own dialogs in Russian, like the rest of the window
    qt6-translations-l10n
    googletest libgtest-dev libgmock-dev
    fonts-dejavu-core fonts-freefont-ttf
    # The man pages are made from --help, the icons rendered from SVG.
    help2man librsvg2-bin
)
for flag in "$@"; do
    case "$flag" in
        --tests)
            # The smoke test drives the real program in a real X server;
            # CI measures the decoder's peak memory with /usr/bin/time.
            packages+=(xvfb xdotool xclip x11-utils xauth time)
            # The checks of the desktop entry, the metainfo, the man pages
            # (rendered by man, columns stripped by col) and the completion.
            packages+=(desktop-file-utils appstream man-db groff-base bsdextrautils bash-completion)
            ;;
        --bench)
            # The decoder is timed on real Russian text from fortunes-ru,
            # converted with iconv (libc-bin), against tr and memcpy; the
            # finder's benchmarks cut their samples from its held-out part.
            packages+=(libbenchmark-dev time hyperfine fortunes-ru)
            # The repairs' accuracy is measured on Ukrainian and Bulgarian
            # text too: held-out man pages and fortunes.
            packages+=(manpages-uk fortunes-bg)
            # bench/batch_archive.sh spreads an archive with GNU parallel.
            packages+=(parallel)
            # The solver's accuracy reads held-out man pages, which are gzipped.
            packages+=(zlib1g-dev)
            ;;
        --docs)
            # scripts/screenshot.sh takes docs/screenshot.png with import.
            packages+=(xvfb xdotool imagemagick)
            ;;
        --fuzz)
            # libFuzzer and the sanitizer runtimes come with clang's runtime
            # package; llvm-14 has the symbolizer for readable crash stacks.
            packages+=(clang-14 libclang-rt-14-dev llvm-14)
            ;;
        *)
            echo "usage: $0 [--tests] [--bench] [--fuzz] [--docs]" >&2
            exit 2
            ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]} > 0)); then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
