#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Runeshift and starts it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
exec build/app/runeshift "$@"
