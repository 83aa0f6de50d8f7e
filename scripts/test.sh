#!/usr/bin/env bash
# Installs what is needed, configures, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORAX_WERROR=ON
cmake --build "$build" -j"$(nproc)"
cd "$build"
# Every test carries a label (unit, e2e or gui) and with it a timeout.
unlabelled=$(ctest -N -LE '^(unit|e2e|gui)$' | grep -E '^ *Test +#' || true)
if [ -n "$unlabelled" ]; then
  echo "Tests without a label unit, e2e or gui:" >&2
  echo "$unlabelled" >&2
  exit 1
fi
# Most tests wait (pseudo-terminals, time-outs, other processes) rather than compute: four at a
# time per core keep the cores busy. TEST_JOBS overrides.
ctest --output-on-failure -j"${TEST_JOBS:-$((4 * $(nproc)))}" --timeout 600
