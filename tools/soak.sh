#!/bin/bash
# Soak run of one station set: one collector, three viewing stations (vorax-soakview, the viewing
# mode without a window) on the same shared tables, the panel simulator printing numbered lines at
# the fastest line rate the port dialog offers (19200 bit/s, 8 data bits, 1 stop bit: 1920 bytes a
# second), and a backup of the full operating log and of the shared tables every minute through
# the command-line service tool. At the end every printed line must be stored once and in order,
# each viewing station must have followed every record in order, every backup must have succeeded
# with an archive that is a whole prefix of the log, no program may have reported a fault, and the
# figures (records, resident memory of each process at the start and at the end) are printed.
#
#   tools/soak.sh [BUILD_DIR] [MINUTES]
#
# Run it under nice on a shared machine: nice -n 10 tools/soak.sh build 10
set -euo pipefail
# shellcheck source=soak/common.sh
source "$(dirname "$0")/soak/common.sh"
build=${1:-build}
minutes=${2:-10}
bin_collector="$build/src/apps/collector/vorax-collector"
bin_dedado="$build/src/apps/dedado/Dedado"
bin_sim="$build/tools/panelsim/vorax-panelsim"
bin_view="$build/tools/soak/vorax-soakview"
for b in "$bin_collector" "$bin_dedado" "$bin_sim" "$bin_view"; do
    [ -x "$b" ] || { echo "soak: $b is missing; build vorax-collector Dedado vorax-panelsim vorax-soakview" >&2; exit 2; }
done
command -v sqlite3 >/dev/null || { echo "soak: the sqlite3 program is missing (scripts/deps.sh)" >&2; exit 2; }
bin_collector=$(realpath "$bin_collector"); bin_dedado=$(realpath "$bin_dedado")
bin_sim=$(realpath "$bin_sim"); bin_view=$(realpath "$bin_view")

w=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ "${VRX_SOAK_KEEP:-0}" = 1 ]; then echo "soak: files kept in $w"; else rm -rf "$w"; fi
}
trap cleanup EXIT
failures=0
fail() { echo "soak: CHYBA: $*"; failures=$((failures + 1)); }

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

# Lines of 46 characters and CR LF: 48 bytes, so 1920 bytes a second are 40 lines a second.
line_bytes=48
rate=$((1920 / line_bytes))
lines=$((rate * 60 * minutes))
seq 1 "$lines" | awk '{ printf "SOAK %08d 12.12.2026 12:00:00 POPLACH Z%03d\n", $1, $1 % 1000 }' > "$w/lines.txt"
[ "$(head -1 "$w/lines.txt" | wc -c)" = $((line_bytes - 1)) ] || { echo "soak: line length" >&2; exit 2; }

mkdir -p "$w/spol" "$w/dedado" "$w/media"
# The service tool's settings: the tables and the backup directories (ZalohaHist changes each minute).
dedado_ini() {
    ini "[ADRESARE]" "SpolTabulky=$w/spol" "PrivTabulky=$w/c/priv" "SpolZaloha=$w/zspol" "ZalohaHist=$1" \
        > "$w/dedado/DEDADO.INI"
}
mkdir -p "$w/c/priv" "$w/zspol"
dedado_ini "$w/zhist/0"
(cd "$w/dedado" && "$bin_dedado" init > "$w/init.out") || { cat "$w/init.out"; echo "soak: init failed" >&2; exit 1; }
for v in 1 2 3; do
    mkdir -p "$w/v$v/priv"
    (cd "$w/dedado" && "$bin_dedado" init --private "$w/v$v/priv" FILTRY >> "$w/init.out") || exit 1
done

soak_start_simulator "$rate"

soak_station_ini "$w/c" SBERAC "$w/spol"
for v in 1 2 3; do soak_station_ini "$w/v$v" PROHLIZEC "$w/spol"; done

"$bin_collector" --directory "$w/c" 2> "$w/c/journal" &
collector=$!
pids+=("$collector")
viewers=()
for v in 1 2 3; do
    "$bin_view" --directory "$w/v$v" 2> "$w/v$v/journal" &
    viewers+=($!)
    pids+=($!)
done
stored() { sqlite3 -readonly "$w/spol/HISTOR.DB" 'PRAGMA busy_timeout=5000; SELECT count(*) FROM HISTOR;' | tail -1; }
sleep 5
declare -A rss_start rss_end
rss_start[collector]=$(rss "$collector")
for i in 0 1 2; do rss_start[viewer$((i + 1))]=$(rss "${viewers[$i]}"); done
echo "soak: $minutes min, $rate lines/s ($line_bytes B a line at 1920 B/s), port $port"

# The run: a backup every minute.
backups=0
end=$(($(date +%s) + minutes * 60))
next_backup=$(($(date +%s) + 60))
while [ "$(date +%s)" -lt "$end" ]; do
    sleep 1
    for p in "$collector" "${viewers[@]}"; do kill -0 "$p" 2>/dev/null || fail "process $p ended during the run"; done
    [ "$failures" = 0 ] || break
    if [ "$(date +%s)" -ge "$next_backup" ]; then
        next_backup=$((next_backup + 60))
        backups=$((backups + 1))
        mkdir -p "$w/zhist/$backups"
        dedado_ini "$w/zhist/$backups"
        out=$(cd "$w/dedado" && "$bin_dedado" backup log 2>&1) || fail "backup log $backups: $out"
        [ "$out" = "Záloha historie úspěšně provedena" ] || fail "backup log $backups printed: $out"
        out=$(cd "$w/dedado" && "$bin_dedado" backup shared 2>&1) || fail "backup shared $backups: $out"
        archive=$(ls "$w/zhist/$backups"/*.DB 2>/dev/null | head -1)
        if [ -z "$archive" ]; then
            fail "backup $backups made no archive"
        else
            table=$(basename "$archive" .DB)
            # The archive is the log as it was: records 1..n, each the line printed in that place.
            bad=$(sqlite3 -readonly "$archive" "SELECT count(*) FROM \"$table\" WHERE Retezec <> printf('SOAK %08d 12.12.2026 12:00:00 POPLACH Z%03d', Cislo, Cislo % 1000);")
            n=$(sqlite3 -readonly "$archive" "SELECT count(*) || ' ' || ifnull(min(Cislo),0) || ' ' || ifnull(max(Cislo),0) FROM \"$table\";")
            read -r cnt lo hi <<< "$n"
            [ "$bad" = 0 ] && [ "$lo" = 1 ] && [ "$hi" = "$cnt" ] || fail "archive $archive: $n, $bad wrong"
            echo "soak: minute $backups: backup of $cnt records, log holds $(stored), RSS kB collector" \
                "$(rss "$collector"), viewers $(rss "${viewers[0]}") $(rss "${viewers[1]}") $(rss "${viewers[2]}")"
        fi
    fi
done

# The end: the simulator has printed its lines, the collector stores them, then everybody ends in
# order.
for _ in $(seq 600); do grep -q ' lines printed' "$w/sim.err" && break; sleep 0.1; done
printed=$(grep -o '^vorax-panelsim: [0-9]* lines printed' "$w/sim.err" | awk '{print $2}' || true)
[ -n "$printed" ] || { cat "$w/sim.err"; fail "the simulator did not say what it printed"; printed=0; }
for _ in $(seq 300); do [ "$(stored)" -ge "$printed" ] && break; sleep 0.2; done
sleep 6  # one refresh of the viewing stations (every 5 s) past the last record
rss_end[collector]=$(rss "$collector")
for i in 0 1 2; do rss_end[viewer$((i + 1))]=$(rss "${viewers[$i]}"); done
kill -TERM "$collector" "${viewers[@]}"
wait "$collector" && rc=0 || rc=$?
[ "$rc" = 0 ] || fail "collector ended with $rc"
for i in 0 1 2; do
    wait "${viewers[$i]}" && rc=0 || rc=$?
    [ "$rc" = 0 ] || fail "viewer $((i + 1)) ended with $rc"
done
kill -INT "$sim"
wait "$sim" || fail "the simulator ended with $?"
pids=()

# Nothing lost: every printed line once, in order, numbered from 1.
read -r cnt lo hi bad <<< "$(sqlite3 -readonly "$w/spol/HISTOR.DB" "SELECT count(*), ifnull(min(Cislo),0), ifnull(max(Cislo),0), sum(Retezec <> printf('SOAK %08d 12.12.2026 12:00:00 POPLACH Z%03d', Cislo, Cislo % 1000)) FROM HISTOR;" | tr '|' ' ')"
[ "$cnt" = "$printed" ] && [ "$lo" = 1 ] && [ "$hi" = "$printed" ] && [ "$bad" = 0 ] ||
    fail "log: $cnt records ($lo..$hi, $bad wrong), $printed printed"
integrity=$(sqlite3 -readonly "$w/spol/HISTOR.DB" 'PRAGMA integrity_check;')
[ "$integrity" = ok ] || fail "integrity: $integrity"

# No fault reported: each journal holds only its start, its figures and its end.
grep -v -e 'sběr dat běží' -e ': konec$' "$w/c/journal" > "$w/c/other" || true
[ ! -s "$w/c/other" ] || fail "collector reported: $(head -5 "$w/c/other")"
for v in 1 2 3; do
    grep -q "poslední záznam $printed, .*všechny záznamy jednou a v pořadí" "$w/v$v/journal" ||
        fail "viewer $v: $(tail -2 "$w/v$v/journal")"
    grep -v -e 'prohlížení běží' -e 'konec: poslední záznam' "$w/v$v/journal" > "$w/v$v/other" || true
    [ ! -s "$w/v$v/other" ] || fail "viewer $v reported: $(head -5 "$w/v$v/other")"
done

echo "soak: $minutes min, $printed lines printed, $cnt records stored, $backups backups"
printf 'soak: %-10s RSS start %6s kB, end %6s kB\n' collector "${rss_start[collector]}" "${rss_end[collector]}"
for v in 1 2 3; do
    printf 'soak: %-10s RSS start %6s kB, end %6s kB  (%s)\n' "viewer$v" "${rss_start[viewer$v]}" \
        "${rss_end[viewer$v]}" "$(grep -o 'v deníku [0-9]* řádků ([0-9]* B)' "$w/v$v/journal")"
done
if [ "$failures" = 0 ]; then echo "soak: OK"; else echo "soak: $failures faults"; exit 1; fi
