#!/usr/bin/env bash
# Runs the station on a demo data directory (./demo), with the panel simulator playing a Galaxy
# panel on a pseudo-terminal and the demo set of data/demo in the tables: filters that colour the
# full log and the extract, an alarm with a picture and a sound, card users whose names appear in
# the log. With a display the operator's station `vorax` opens; without one (or with
# DEMO_HEADLESS=1) the headless collector runs for DEMO_SECONDS (default 20) and the newest records
# of the full operating log are listed.
#
# Only the programs the demo runs are built, in build/demo (BUILD_DIR chooses another directory),
# configured without the tests and benchmarks.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/deps.sh
build=${BUILD_DIR:-$root/build/demo}
headless=""
if [ -n "${DEMO_HEADLESS:-}" ] || { [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
  headless=1
fi
targets=(Dedado vorax-panelsim vorax-demoset)
if [ -n "$headless" ]; then targets+=(vorax-collector); else targets+=(vorax); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORAX_BUILD_TESTS=OFF \
      -DVORAX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

demo=${DEMO_DIR:-$root/demo}
mkdir -p "$demo"
# The panel: a Galaxy print-out, two lines a second, over and over.
"$build"/tools/panelsim/vorax-panelsim --family galaxy --rate 2 --loop > "$demo/panelsim.port" 2> "$demo/panelsim.log" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$demo/panelsim.port" ] && break; sleep 0.1; done
port=$(head -n 1 "$demo/panelsim.port")
[ -n "$port" ] || { echo "the panel simulator did not start (see $demo/panelsim.log)"; exit 1; }

scripts/demo_setup.sh "$build" "$demo" "$port"
cd "$demo"
echo "demo directory: $demo, panel on $port"

if [ -z "$headless" ]; then
  cat <<'TEXT'

Log in with F2 ("Systém – Přihlášení"): name "system", password "kolvina". This start-up login is
accepted while the operator table is empty (a box says the table is empty first); once you have
entered an operator ("Systém – Operátoři"), log in as that operator. After the login the full
operating log opens and runs.
What to look at:
  * each kind of event in its filter's colours; the card users' names in the lines of users 001,
    002, 012 and 127 ("Tabulky – Uživatelé karet");
  * "+NARUSENI" is the alarm: the station comes to the front, a siren sounds and an alarm picture
    opens, confirmed by "Potvrdit" ("Zobrazení alarmů" brings the open pictures back to the front,
    "Umlčení zvukové signalizace" silences);
  * F4, the extract: only the events of its filters (alarms, tampers, faults, accesses); F5 the
    audit; "Tabulky – Databáze filtrů" the demo's filters.
TEXT
  "$build"/src/apps/vorax/vorax
else
  seconds=${DEMO_SECONDS:-20}
  echo "collecting for $seconds s without a display ..."
  "$build"/src/apps/collector/vorax-collector &
  col=$!
  sleep "$seconds"
  kill -TERM $col
  wait $col || true
  echo "newest records of the full operating log:"
  "$build"/src/apps/dedado/Dedado show HISTOR --last 15
  echo "the demo's filters (priority, logs: 1 extract, 2 full log, 3 both; mask):"
  "$build"/src/apps/dedado/Dedado show FILTRY
  echo 'With a display, vorax opens on this directory; log in with F2 as "system", password "kolvina".'
fi
