#!/bin/bash
# Soak run of stations on several machines, on one machine: the shared tables on a PostgreSQL server
# (a throwaway cluster of tools/pgtest/cluster.sh), one collector and three viewing stations
# (vorax-soakview), each process with a private directory of its own, while the panel simulator
# prints numbered lines at 40 lines a second (19200 bit/s, 48-byte lines). Checked:
#   - every printed line is stored once, in order, numbered from 1, also across a server outage in
#     the middle of the run (the server stopped with its sessions cut, started again after OUTAGE s);
#   - every viewing station follows every record in order, each record within two refresh periods
#     (10 s) of its storing: the stored count is sampled every second and set against what each
#     station reports after each refresh;
#   - the station registry lists the three stations; one disconnected from another process ends at
#     its station check with "Stanice odpojena správcem systému" while the others keep running; at
#     their end the stations remove their records.
# Prints the figures: records, the longest lag of each station, the collector's outage notes.
#
#   tools/soak_server.sh [BUILD_DIR] [SECONDS] [OUTAGE_SECONDS]   (defaults: build 180 10)
#
# With VRX_SOAK_PG_URI_FILE naming the URI file of a running cluster (the tests' own), the run takes
# a database of its own there instead of starting a cluster, and the outage is that database refusing
# connections with its sessions terminated (the other databases of the cluster go on).
#
# Exit status 0 when all holds, 1 on a fault, 77 when no PostgreSQL server binaries are installed.
# Run it under nice on a shared machine: nice -n 10 tools/soak_server.sh build 180 10
set -euo pipefail
# shellcheck source=soak/common.sh
source "$(dirname "$0")/soak/common.sh"
build=${1:-build}
seconds=${2:-180}
outage=${3:-10}
here=$(cd "$(dirname "$0")" && pwd)
bin_collector="$build/src/apps/collector/vorax-collector"
bin_dedado="$build/src/apps/dedado/Dedado"
bin_sim="$build/tools/panelsim/vorax-panelsim"
bin_view="$build/tools/soak/vorax-soakview"
for b in "$bin_collector" "$bin_dedado" "$bin_sim" "$bin_view"; do
    [ -x "$b" ] || { echo "soak: $b is missing; build vorax-collector Dedado vorax-panelsim vorax-soakview" >&2; exit 2; }
done
bin_collector=$(realpath "$bin_collector"); bin_dedado=$(realpath "$bin_dedado")
bin_sim=$(realpath "$bin_sim"); bin_view=$(realpath "$bin_view")
psql=""
for d in /usr/lib/postgresql/*/bin; do [ -x "$d/psql" ] && psql=$d/psql; done

w=$(mktemp -d)
chmod 755 "$w"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -n "${own_db:-}" ]; then
        "$psql" "$base" -qAt -c "DROP DATABASE IF EXISTS $own_db WITH (FORCE)" >/dev/null 2>&1 || true
    else
        "$here/pgtest/cluster.sh" stop "$w/pg" >/dev/null 2>&1 || true
    fi
    if [ "${VRX_SOAK_KEEP:-0}" = 1 ]; then echo "soak: files kept in $w"; else rm -rf "$w"; fi
}
trap cleanup EXIT
failures=0
fail() { echo "soak: CHYBA: $*"; failures=$((failures + 1)); }

if [ -n "${VRX_SOAK_PG_URI_FILE:-}" ]; then
    base=$(cat "$VRX_SOAK_PG_URI_FILE")
    uri=$base
else
    uri=$("$here/pgtest/cluster.sh" start "$w/pg")
fi
if [ "$uri" = none ] || [ -z "$psql" ]; then
    echo "soak: no PostgreSQL server binaries installed (package postgresql); the run is skipped"
    exit 77
fi
if [ -n "${VRX_SOAK_PG_URI_FILE:-}" ]; then
    own_db="soak_$$"
    "$psql" "$base" -qAt -v ON_ERROR_STOP=1 -c "CREATE DATABASE $own_db" >/dev/null
    uri="${base%/*}/$own_db"
    server_down() {
        "$psql" "$base" -qAt -v ON_ERROR_STOP=1 -c "ALTER DATABASE $own_db ALLOW_CONNECTIONS false" \
            -c "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '$own_db'" >/dev/null
    }
    server_up() { "$psql" "$base" -qAt -v ON_ERROR_STOP=1 -c "ALTER DATABASE $own_db ALLOW_CONNECTIONS true" >/dev/null; }
else
    server_down() { "$here/pgtest/cluster.sh" down "$w/pg"; }
    server_up() { "$here/pgtest/cluster.sh" up "$w/pg"; }
fi
shared="$uri?schema=spol"
echo "soak: [${SECONDS} s] server started"
sql() { "$psql" "$uri" -qAt -v ON_ERROR_STOP=1 -c "$1" 2>/dev/null; }

line_bytes=48
rate=$((1920 / line_bytes))
lines=$((rate * seconds))
seq 1 "$lines" | awk '{ printf "SOAK %08d 12.12.2026 12:00:00 POPLACH Z%03d\n", $1, $1 % 1000 }' > "$w/lines.txt"

mkdir -p "$w/dedado" "$w/media" "$w/c/priv"
ini "[ADRESARE]" "SpolTabulky=$shared" "PrivTabulky=$w/c/priv" > "$w/dedado/DEDADO.INI"
sql "CREATE SCHEMA spol" || { echo "soak: the schema cannot be made" >&2; exit 1; }
(cd "$w/dedado" && "$bin_dedado" init > "$w/init.out" 2>&1) || { cat "$w/init.out"; echo "soak: init failed" >&2; exit 1; }
for v in 1 2 3; do
    mkdir -p "$w/v$v/priv"
    (cd "$w/dedado" && "$bin_dedado" init --private "$w/v$v/priv" FILTRY >> "$w/init.out" 2>&1) ||
        { cat "$w/init.out"; exit 1; }
done

soak_start_simulator "$rate"

soak_station_ini "$w/c" SBERAC "$shared"
for v in 1 2 3; do soak_station_ini "$w/v$v" PROHLIZEC "$shared"; done

"$bin_collector" --directory "$w/c" 2> "$w/c/journal" &
collector=$!
pids+=("$collector")
viewers=()
for v in 1 2 3; do
    "$bin_view" --directory "$w/v$v" --station "SOAK$v" --progress "$w/v$v/progress" 2> "$w/v$v/journal" &
    viewers+=($!)
    pids+=($!)
done
for v in 1 2 3; do
    for _ in $(seq 300); do [ -s "$w/v$v/progress" ] && break; sleep 0.1; done
    [ -s "$w/v$v/progress" ] || fail "viewer $v did not start: $(tail -3 "$w/v$v/journal")"
done
[ "$failures" = 0 ] || exit 1
echo "soak: [${SECONDS} s] stations started"
echo "soak: $seconds s, $rate lines/s, a server outage of $outage s in the middle, shared tables at $shared"

# The registry lists the three stations (read by another process, as the management dialog does).
registry() { (cd "$w/v1" && "$bin_view" --stations "$@"); }
listed=$(registry | awk '{print $NF}' | sort | tr '\n' ' ')
[ "$listed" = "SOAK1 SOAK2 SOAK3 " ] || fail "the registry lists: $listed"

# Samples: the stored count every second (while the server answers) against what each station has
# followed; a station's lag is the time since the first sample that held a record it has not got.
declare -a sample_t sample_n
max_lag=(0 0 0)
stored() { sql 'SELECT count(*) FROM spol."HISTOR"'; }
sample() {
    local now n v p i lag
    now=$(date +%s)
    if n=$(stored) && [ -n "$n" ]; then
        sample_t+=("$now")
        sample_n+=("$n")
    fi
    for v in 0 1 2; do
        p=$(cat "$w/v$((v + 1))/progress" 2>/dev/null || echo 0)
        [ "$p" -ge 0 ] 2>/dev/null || { fail "viewer $((v + 1)) reports records out of order"; p=0; }
        lag=0
        for i in "${!sample_n[@]}"; do
            if [ "${sample_n[$i]}" -gt "$p" ]; then lag=$((now - sample_t[i])); break; fi
        done
        [ "$lag" -le "${max_lag[$v]}" ] || max_lag[$v]=$lag
    done
    for p in "$collector" "${viewers[@]}"; do kill -0 "$p" 2>/dev/null || fail "process $p ended during the run"; done
}

start=$(date +%s)
outage_at=$((start + seconds / 2 - outage / 2))
outage_done=0
while ! grep -q ' lines printed' "$w/sim.err" 2>/dev/null; do
    sleep 1
    if [ "$outage_done" = 0 ] && [ "$(date +%s)" -ge "$outage_at" ]; then
        outage_done=1
        echo "soak: server down at $(($(date +%s) - start)) s, stored $(stored)"
        server_down || fail "the server did not stop"
        sleep "$outage"
        server_up || fail "the server did not start again"
        echo "soak: server up at $(($(date +%s) - start)) s"
    fi
    sample
    [ "$failures" = 0 ] || break
    [ $(($(date +%s) - start)) -lt $((seconds + 60)) ] || { fail "the simulator did not finish"; break; }
done
echo "soak: [${SECONDS} s] lines printed"
printed=$(grep -o '^vorax-panelsim: [0-9]* lines printed' "$w/sim.err" | awk '{print $2}' || true)
[ -n "$printed" ] || { cat "$w/sim.err"; fail "the simulator did not say what it printed"; printed=0; }
# The last records: stored, and then followed by every station within two refresh periods.
for _ in $(seq 300); do [ "$(stored)" -ge "$printed" ] && break; sleep 0.2; done
for _ in $(seq 12); do
    sample
    all=1
    for v in 1 2 3; do [ "$(cat "$w/v$v/progress")" -ge "$printed" ] || all=0; done
    [ "$all" = 1 ] && break
    sleep 1
done
for v in 1 2 3; do
    [ "$(cat "$w/v$v/progress")" = "$printed" ] || fail "viewer $v followed $(cat "$w/v$v/progress") of $printed"
    [ "${max_lag[$((v - 1))]}" -le 10 ] || fail "viewer $v lagged ${max_lag[$((v - 1))]} s behind the log"
done

echo "soak: [${SECONDS} s] every record followed"
# Remote disconnect: station 3 is removed from the registry by another process and ends at its
# check; the others' checks find their records and they run on.
registry --disconnect SOAK3 > "$w/registry.out" || fail "disconnect: $(cat "$w/registry.out")"
kill -USR1 "${viewers[@]}"
for _ in $(seq 100); do kill -0 "${viewers[2]}" 2>/dev/null || break; sleep 0.1; done
if kill -0 "${viewers[2]}" 2>/dev/null; then
    fail "the disconnected station runs on"
else
    wait "${viewers[2]}" || fail "the disconnected station ended with $?"
    grep -q 'Stanice odpojena správcem systému' "$w/v3/journal" || fail "viewer 3: $(tail -3 "$w/v3/journal")"
fi
sleep 1  # the others' checks (asked for with the same signal) have run
for i in 0 1; do kill -0 "${viewers[$i]}" 2>/dev/null || fail "viewer $((i + 1)) ended at the station check"; done
listed=$(registry | awk '{print $NF}' | sort | tr '\n' ' ')
[ "$listed" = "SOAK1 SOAK2 " ] || fail "after the disconnect the registry lists: $listed"

echo "soak: [${SECONDS} s] disconnect checked"
kill -TERM "$collector" "${viewers[0]}" "${viewers[1]}"
wait "$collector" && rc=0 || rc=$?
[ "$rc" = 0 ] || fail "collector ended with $rc"
for i in 0 1; do
    wait "${viewers[$i]}" && rc=0 || rc=$?
    [ "$rc" = 0 ] || fail "viewer $((i + 1)) ended with $rc"
done
kill -INT "$sim"
wait "$sim" || fail "the simulator ended with $?"
pids=()
listed=$(registry | wc -l)
[ "$listed" = 0 ] || fail "at the end the registry still lists $listed stations"

# Nothing lost, nothing twice: every printed line once, in order, numbered from 1.
read -r cnt lo hi bad <<< "$(sql "SELECT count(*), coalesce(min(\"Cislo\"),0), coalesce(max(\"Cislo\"),0),
    count(*) FILTER (WHERE \"Retezec\" <> format('SOAK %s 12.12.2026 12:00:00 POPLACH Z%s',
        lpad(\"Cislo\"::text, 8, '0'), lpad((\"Cislo\" % 1000)::text, 3, '0'))) FROM spol.\"HISTOR\"" | tr '|' ' ')"
[ "$cnt" = "$printed" ] && [ "$lo" = 1 ] && [ "$hi" = "$printed" ] && [ "$bad" = 0 ] ||
    fail "log: $cnt records ($lo..$hi, $bad wrong), $printed printed"

# Faults reported: the collector may report the outage (once) and its end (once), and its own log
# a read of HISTOR cut by the outage (once for each cause until a pass reads through again; a log
# pass may or may not fall into the outage); nothing else.
grep -v -e 'sběr dat běží' -e ': konec$' -e 'nelze zapsat do úplného provozního deníku' \
    -e 'Události čekají a zapíší se' -e 'opět funguje' -e 'Provozní deník nelze dočíst z tabulky HISTOR' \
    "$w/c/journal" > "$w/c/other" || true
[ ! -s "$w/c/other" ] || fail "collector reported: $(head -5 "$w/c/other")"
cut_reads=$(grep -c 'Provozní deník nelze dočíst' "$w/c/journal" || true)
for v in 1 2 3; do
    grep -q "všechny záznamy jednou a v pořadí" "$w/v$v/journal" || fail "viewer $v: $(tail -2 "$w/v$v/journal")"
done

echo "soak: $seconds s, $printed lines printed, $cnt records stored once and in order"
echo "soak: outage $outage s; the collector noted: $(grep -c 'nelze zapsat do úplného' "$w/c/journal" || true) failure," \
    "$(grep -o 'zpožděných událostí: [0-9]*' "$w/c/journal" | tr '\n' ' ')" "cut reads of its log: $cut_reads"
for v in 1 2 3; do
    echo "soak: viewer $v: longest lag ${max_lag[$((v - 1))]} s; $(grep -o 'konec: .*' "$w/v$v/journal")"
done
if [ "$failures" = 0 ]; then echo "soak: OK"; else echo "soak: $failures faults"; exit 1; fi
