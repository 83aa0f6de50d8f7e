#!/bin/bash
# The collector ended at random moments and started again, KILLS times by SIGKILL and KILLS times by
# SIGTERM (300 each unless given), while the simulator streams numbered lines; then every stored
# line is checked: every line printed stored exactly once, in order and whole, numbering from 1
# without a gap, the table's integrity check passes. Prints the figures of both runs (lines printed,
# stored, lost, doubled, fragments).
#
#   tools/killtest.sh [BUILD_DIR] [KILLS] [LINES_PER_SECOND]
set -euo pipefail
build=${1:-build}
kills=${2:-300}
rate=${3:-40}
exe="$build/tests/apps/collector_kill"
if [ ! -x "$exe" ]; then
    echo "killtest: $exe is missing; build the target collector_kill first" >&2
    exit 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
VRX_KILLS=$kills VRX_KILL_RATE=$rate VRX_TEST_DISK_TMP=$tmp "$exe" --gtest_brief=1
