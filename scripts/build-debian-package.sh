#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages runeshift and runeshift-decode with
# dpkg-buildpackage and checks them with lintian and blhc. The packages land
# in build-debian/ (the debug symbols in build-debian/debug/), ready for
#
#   sudo apt-get install ./build-debian/*.deb
#
# The build runs in a copy of the tree (its tracked and unignored files) in a
# temporary folder, so that it neither sees nor leaves anything in this one:
# an existing build/ folder stays as it is.
#
#   scripts/build-debian-package.sh [--check] [OUTPUT-DIR]
#
# --check also builds the packages a second time, in another folder, under
# another time zone, umask and locale and without the test suite, and
# compares the two builds byte for byte; then it installs the packages with
# apt-get and runs their autopkgtests against them. CI runs it so.
#
# Installs what it needs (with sudo unless root): the build dependencies that
# debian/control declares, lintian, blhc and autopkgtest.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

check=0
out=""
for arg in "$@"; do
    case "$arg" in
        --check) check=1 ;;
        -*) echo "usage: $0 [--check] [OUTPUT-DIR]" >&2; exit 2 ;;
        *) out="$arg" ;;
    esac
done
out="$(realpath -m "${out:-$root/build-debian}")"

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
tools=(dpkg-dev build-essential lintian blhc)
((check)) && tools+=(autopkgtest)
missing=()
for package in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]} > 0)) || ! dpkg-checkbuilddeps >/dev/null 2>&1; then
    $sudo apt-get update
    ((${#missing[@]} == 0)) || $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    # Exactly what debian/control declares, so that a dependency missing
    # there fails this build as it would on a clean machine.
    $sudo apt-get build-dep -y --no-install-recommends ./
fi
dpkg-checkbuilddeps

version="$(dpkg-parsechangelog -SVersion)"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
# The tests' and the build's own parallelism; other builds may share the machine.
jobs="$(nproc)"
((jobs > 8)) && jobs=8

work="$(mktemp -d "${TMPDIR:-/tmp}/runeshift-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Copies the tree's files into $1/runeshift-VERSION: what git tracks or
# would track (so uncommitted work is built too), or everything but build
# folders outside a git checkout.
export_tree() {
    local dest="$1/runeshift-$version"
    mkdir -p "$dest"
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$root" ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' file; do [[ -e "$file" || -L "$file" ]] && printf '%s\0' "$file"; done |
            tar --null -T - -cf - | tar -xf - -C "$dest"
    else
        tar --exclude='./build*' --exclude=./.git --exclude='./obj-*' -cf - . | tar -xf - -C "$dest"
    fi
    echo "$dest"
}

# Builds in $1 with the environment given after it; the log goes to $1/build.log.
build_in() {
    local dir="$1" tree
    shift
    tree="$(export_tree "$dir")"
    echo "== dpkg-buildpackage in $tree ($*)"
    if ! (cd "$tree" && env "$@" dpkg-buildpackage -us -uc -b) >"$dir/build.log" 2>&1; then
        tail -n 80 "$dir/build.log" >&2
        echo "FAIL: dpkg-buildpackage, see $dir/build.log" >&2
        cp "$dir/build.log" "$out/build.log" 2>/dev/null || true
        return 1
    fi
}

rm -rf "$out"
mkdir -p "$out/debug" "$work/a"
build_in "$work/a" DEB_BUILD_OPTIONS="parallel=$jobs" LC_ALL=C

changes="runeshift_${version}_${arch}.changes"
debs=()
while IFS= read -r deb; do debs+=("$deb"); done < <(
    sed -n '/^Files:/,/^[^ ]/s/^ .* \([^ ]*\.deb\)$/\1/p' "$work/a/$changes")
for deb in "${debs[@]}"; do
    case "$deb" in
        *-dbgsym_*) cp "$work/a/$deb" "$out/debug/" ;;
        *) cp "$work/a/$deb" "$out/" ;;
    esac
done
cp "$work/a/$changes" "$work/a/runeshift_${version}_${arch}.buildinfo" "$work/a/build.log" "$out/"
echo "== built: ${debs[*]}"

# The Debian flags reach every compile and link line of the log.
echo "== blhc"
blhc --bindnow "$out/build.log"

# The source package too, from a fresh copy, so that lintian sees debian/ as
# a whole.
mkdir -p "$work/src"
export_tree "$work/src" >/dev/null
(cd "$work/src" && dpkg-source -b "runeshift-$version" >/dev/null)
cp "$work/src/runeshift_${version}.dsc" "$work/src/runeshift_${version}.tar.xz" "$out/"
echo "== lintian"
lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 \
    "$work/src/runeshift_${version}.dsc" "$work/a/$changes"

((check)) || { echo "== packages in $out"; exit 0; }

# A second build differs from the first in all that a build must not depend
# on: the folder, the time, the time zone, the umask, the locale, the test
# suite. Every package must come out the same.
mkdir -p "$work/b"
(umask 0002 && build_in "$work/b" DEB_BUILD_OPTIONS="nocheck parallel=$jobs" TZ=Asia/Vladivostok LC_ALL=C.UTF-8)
echo "== comparing the two builds"
different=0
for deb in "${debs[@]}"; do
    if cmp "$work/a/$deb" "$work/b/$deb"; then
        echo "identical: $deb"
    else
        different=1
        diff <(dpkg-deb -c "$work/a/$deb") <(dpkg-deb -c "$work/b/$deb") >&2 || true
        command -v diffoscope >/dev/null && diffoscope "$work/a/$deb" "$work/b/$deb" >&2 || true
    fi
done
((different == 0)) || { echo "FAIL: the two builds differ" >&2; exit 1; }

echo "== apt-get install"
installs=()
for deb in "${debs[@]}"; do [[ "$deb" == *-dbgsym_* ]] || installs+=("$out/$deb"); done
# --reinstall: a package of the same version from an earlier run is replaced
# by this build.
$sudo apt-get install -y --reinstall --no-install-recommends "${installs[@]}"

echo "== autopkgtest"
$sudo autopkgtest --no-built-binaries --output-dir "$work/autopkgtest" \
    "$work/src/runeshift_${version}.dsc" -- null
echo "== packages in $out: built twice alike, lintian clean, autopkgtests passed"
