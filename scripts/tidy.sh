#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the project's sources in a configured build directory.
#   scripts/tidy.sh [BUILD_DIR] [FILE_REGEX]     default build, all sources under src, tests, tools, bench
# It takes long (every Qt source is parsed again), so .ci/run does not run it; run it before a larger change.
# Fails when clang-tidy reports a warning or an error.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
regex=${2:-"$PWD/(src|tests|tools|bench)/"}
tool=${VRX_CLANG_TIDY:-clang-tidy-14}
runner=${VRX_RUN_CLANG_TIDY:-run-clang-tidy-14}
command -v "$runner" >/dev/null || runner=run-clang-tidy
for t in "$tool" "$runner"; do
    if ! command -v "$t" >/dev/null; then
        echo "tidy.sh: $t not found (scripts/deps.sh installs clang-tidy-14)" >&2
        exit 2
    fi
done
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy.sh: $build/compile_commands.json missing; configure the build first" >&2
    exit 2
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# GCC's warning options in the compile commands that clang does not know are not clang-tidy's findings.
rc=0
"$runner" -clang-tidy-binary "$(command -v "$tool")" -p "$build" -quiet -j "${JOBS:-2}" \
    -extra-arg=-Wno-unknown-warning-option "$regex" >"$log" 2>&1 || rc=$?
n=$(grep -cE '(warning|error): ' "$log" || true)
if [ "$n" -gt 0 ]; then
    grep -E '(warning|error): ' "$log" | sort -u
    echo "tidy.sh: $n findings" >&2
    exit 1
fi
if [ "$rc" -ne 0 ]; then
    tail -n 20 "$log" >&2
    echo "tidy.sh: clang-tidy failed (exit $rc) without a finding" >&2
    exit 2
fi
echo "tidy.sh: no findings"
