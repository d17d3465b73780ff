#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Runeshift and its tests with AddressSanitizer, UndefinedBehaviorSanitizer
# and leak checking, and runs the whole suite: any memory error, undefined
# behaviour or leak fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh --tests
# -O1 keeps the stacks readable and the suite quick.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
    -DRUNESHIFT_SANITIZE=ON \
    -DRUNESHIFT_WERROR="${RUNESHIFT_WERROR:-OFF}" >/dev/null
cmake --build build-asan
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
