#!/usr/bin/env bash
# Renders every window and dialog to docs/screenshots/ under a virtual X display.
#   scripts/screenshots.sh [NAME...]     (names as registered, e.g. 401_prihlaseni)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${BUILD_DIR:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target vorax-screenshots -j"$(nproc)"
out=docs/screenshots
mkdir -p "$out"
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/screenshots/vorax-screenshots" "$out" "$@"
else
  QT_QPA_PLATFORM=offscreen "$build/tools/screenshots/vorax-screenshots" "$out" "$@"
fi
