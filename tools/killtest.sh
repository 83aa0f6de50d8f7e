#!/bin/bash
# The collector killed with SIGKILL at random moments and started again, KILLS times (100 unless
# given), while the simulator streams numbered lines; then every stored line is checked: stored at
# most once, in order, numbering from 1 without a gap, the table's integrity check passes, and the
# lines a killed process had read but not queued stay within one intake tick. Prints the figures.
#
#   tools/killtest.sh [BUILD_DIR] [KILLS] [LINES_PER_SECOND]
set -euo pipefail
build=${1:-build}
kills=${2:-100}
rate=${3:-40}
exe="$build/tests/apps/collector_kill"
if [ ! -x "$exe" ]; then
    echo "killtest: $exe is missing; build the target collector_kill first" >&2
    exit 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
VRX_KILLS=$kills VRX_KILL_RATE=$rate VRX_TEST_DISK_TMP=$tmp "$exe" --gtest_brief=1
