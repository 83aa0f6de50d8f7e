#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the project's sources in a configured build directory.
#   scripts/tidy.sh [BUILD_DIR] [FILE_REGEX]     default build, all sources under src, tests, tools, bench
#   scripts/tidy.sh BUILD_DIR --changed [BASE]   only the sources changed since BASE (default main), committed
#                                                or not; a changed header brings the source of its name
# The whole tree takes long (every Qt source is parsed again, the analyser checks cost most), so .ci/run does
# not run it; run the changed files before each commit and the whole tree before a larger change.
# Fails when clang-tidy reports a warning or an error.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
regex=${2:-"$PWD/(src|tests|tools|bench)/"}
if [ "${2:-}" = --changed ]; then
    base=${3:-main}
    changed=$( (git diff --name-only "$base"...HEAD && git diff --name-only HEAD && git ls-files --others --exclude-standard) |
        sort -u |
        grep -E '^(src|tests|tools|bench)/.*\.(cpp|h)$' || true)
    files=()
    for f in $changed; do
        c=${f%.h}.cpp
        [ -f "$c" ] && files+=("$PWD/$c")
    done
    if [ ${#files[@]} -eq 0 ]; then
        echo "tidy.sh: no source changed since $base"
        exit 0
    fi
    regex="^($(printf '%s\n' "${files[@]}" | sort -u | sed 's/[.+]/\\&/g' | paste -sd'|'))$"
fi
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
