#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset: clang, libFuzzer, address and undefined-behaviour
# sanitizers) and runs each for the given minutes, two at a time under nice, then prints per target
# the inputs run, the coverage (libFuzzer's cov and ft) and the findings saved.
#
#   scripts/fuzz.sh [-m MINUTES] [-j PARALLEL] [TARGET...]     (default: 10 minutes, 2, every target)
#
# The corpus grown by a run stays in build/fuzz/work/<target>/ (the seeds in fuzz/corpus/ are not
# touched); FUZZ_NO_BUILD=1 runs the targets as they are built. Logs are in build/fuzz/logs/, and inputs that crashed in build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=10
jobs=2
while getopts "m:j:" o; do
  case $o in
    m) minutes=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-m MINUTES] [-j PARALLEL] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
all=(decoders_fuzz hw_buffer_fuzz mask_fuzz settings_fuzz program_args_fuzz attendance_fuzz bitmap_fuzz)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

if [ -z "${FUZZ_NO_BUILD:-}" ]; then  # FUZZ_NO_BUILD=1: run what is built
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
fi
out=build/fuzz
mkdir -p "$out/logs"

run_one() {
  local t=$1
  mkdir -p "$out/work/$t" "$out/findings/$t"
  # Exit status: non-zero when the target found something; the summary reports it.
  QT_QPA_PLATFORM=offscreen nice -n 10 "$out/fuzz/$t" -max_total_time=$((minutes * 60)) -print_final_stats=1 \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/findings/$t/" "$out/work/$t" "fuzz/corpus/$t" \
    >"$out/logs/$t.log" 2>&1 || true
}
export -f run_one
export out minutes
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0
printf '%-20s %12s %8s %8s %s\n' target runs cov ft findings
for t in "${targets[@]}"; do
  log=$out/logs/$t.log
  # A log without figures (a target that stopped at once) leaves them as "?".
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)
  last=$(grep -E '^#[0-9]+' "$log" | grep -o 'cov: [0-9]* ft: [0-9]*' | tail -1 || true)
  cov=$(echo "$last" | awk '{print $2}')
  ft=$(echo "$last" | awk '{print $4}')
  found=$(find "$out/findings/$t" -type f | wc -l)
  [ "$found" -gt 0 ] && status=1
  printf '%-20s %12s %8s %8s %s\n' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$found"
done
exit $status
