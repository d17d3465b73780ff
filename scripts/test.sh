#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Runeshift with its tests and runs them all. RUNESHIFT_WERROR=ON
# makes every compiler warning an error, as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh --tests
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRUNESHIFT_WERROR="${RUNESHIFT_WERROR:-OFF}" >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
