#!/usr/bin/env bash
# Builds everything with the address and undefined-behaviour sanitizers (the "sanitizer" preset,
# build/sanitizer) and runs every test under them; any report fails the test that met it. Leaks of
# third-party libraries that are not ours to mend are listed in tools/sanitizer/lsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset sanitizer "$@"
cmake --build --preset sanitizer -j"$(nproc)"
ctest --preset sanitizer -j"${TEST_JOBS:-$((4 * $(nproc)))}"
