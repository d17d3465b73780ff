#!/usr/bin/env bash
# Installs what building, running and testing Runeshift needs on Debian 12,
# skipping the packages that are already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    googletest libgtest-dev libgmock-dev
    fonts-dejavu-core fonts-freefont-ttf
)
if [[ "${1:-}" == "--tests" ]]; then
    # The smoke test drives the real program in a real X server.
    packages+=(xvfb xdotool xclip x11-utils xauth)
fi
if [[ "${1:-}" == "--bench" ]]; then
    packages+=(libbenchmark-dev time hyperfine)
fi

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
