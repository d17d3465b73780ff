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
#   scripts/build-debian-package.sh [--check] [--chroot] [OUTPUT-DIR]
#
# --check also builds the packages a second time, in another folder, under
# another time zone, umask and locale and without the test suite, and
# compares the two builds byte for byte; then it installs the packages with
# apt-get and runs their autopkgtests against them.
#
# --chroot does all of --check and builds once more in a fresh chroot of this
# Debian release made by debootstrap, holding only what debian/control
# declares. CI runs it so.
#
# Installs what it needs (with sudo unless root): the build dependencies that
# debian/control declares, lintian, blhc, autopkgtest and debootstrap.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

check=0
chroot_check=0
out=""
for arg in "$@"; do
    case "$arg" in
        --check) check=1 ;;
        --chroot) check=1 chroot_check=1 ;;
        -*) echo "usage: $0 [--check] [--chroot] [OUTPUT-DIR]" >&2; exit 2 ;;
        *) out="$arg" ;;
    esac
done
out="$(realpath -m "${out:-$root/build-debian}")"
if ((chroot_check)) && [[ $(id -u) -ne 0 ]]; then
    echo "$0: --chroot makes and enters a chroot, which only root can" >&2
    exit 2
fi

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
tools=(dpkg-dev build-essential lintian blhc)
((check)) && tools+=(autopkgtest)
((chroot_check)) && tools+=(debootstrap)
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
            while IFS= read -r -d '' file; do
                # A tracked file deleted in the worktree is not part of it.
                if [[ -e "$file" || -L "$file" ]]; then printf '%s\0' "$file"; fi
            done |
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

# Only what an earlier run left: OUTPUT-DIR may hold other files.
mkdir -p "$out/debug" "$work/a"
rm -rf "$out"/runeshift[_-]* "$out"/debug/runeshift[_-]* "$out/build.log" "$out/autopkgtest"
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

# A build on a bare Debian of this release, with nothing but what
# debian/control declares: debootstrap's buildd set (build-essential), then
# apt-get build-dep. Its own mount namespace holds the chroot's /proc, so no
# mount outlives it.
if ((chroot_check)); then
    echo "== dpkg-buildpackage in a clean chroot"
    suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    debootstrap --variant=buildd "$suite" "$work/chroot" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 20 "$work/debootstrap.log" >&2; echo "FAIL: debootstrap $suite" >&2; exit 1; }
    export_tree "$work/chroot/build" >/dev/null
    if ! unshare --mount --propagation private --fork sh -c '
            mount -t proc proc "$1/proc" &&
            chroot "$1" sh -c "cd /build/runeshift-$2 &&
                apt-get update -q &&
                DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends ./ &&
                RUNESHIFT_WERROR=$3 DEB_BUILD_OPTIONS=parallel=$4 dpkg-buildpackage -us -uc -b"' \
            sh "$work/chroot" "$version" "${RUNESHIFT_WERROR:-OFF}" "$jobs" >"$out/chroot-build.log" 2>&1; then
        tail -n 80 "$out/chroot-build.log" >&2
        echo "FAIL: the build in a clean chroot, see $out/chroot-build.log" >&2
        exit 1
    fi
    echo "built in a clean $suite chroot:" "$(cd "$work/chroot/build" && echo ./*.deb)"
fi

echo "== apt-get install"
installs=()
for deb in "${debs[@]}"; do [[ "$deb" == *-dbgsym_* ]] || installs+=("$out/$deb"); done
# --reinstall: a package of the same version from an earlier run is replaced
# by this build.
$sudo apt-get install -y --reinstall --no-install-recommends "${installs[@]}"

echo "== autopkgtest"
$sudo autopkgtest --no-built-binaries --output-dir "$out/autopkgtest" \
    "$work/src/runeshift_${version}.dsc" -- null
echo "== packages in $out: built twice alike, lintian clean, autopkgtests passed"
