#!/usr/bin/env bash
# Dedado init/show/index from the command line, as scripts and the demo use it.
# No pipefail: "… | grep -q" ends the pipe early, and the writer's SIGPIPE must not count as a failure.
set -eu
dedado="$1"
# Throwaway tables in memory-backed storage where there is one.
tmp_base=/dev/shm; [ -d "$tmp_base" ] && [ -w "$tmp_base" ] || tmp_base=${TMPDIR:-/tmp}
work=$(mktemp -d -p "$tmp_base" vrx-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir spol priv
printf '[ADRESARE]\r\nSpolTabulky=%s\r\nPrivTabulky=%s\r\n' "$work/spol" "$work/priv" > DEDADO.INI

out=$("$dedado" init)
expected=$'KODY.DB        OK\nFILTRY.DB      OK\nHESLA.DB       OK\nCTECKY.DB      OK\nHISTOR.DB      OK\nAUDIT.DB       OK'
[ "$out" = "$expected" ] || { echo "init printed: $out"; exit 1; }
for t in KODY FILTRY HESLA CTECKY HISTOR AUDIT; do
  d=spol; [ "$t" = FILTRY ] && d=priv
  [ -f "$d/$t.DB" ] || { echo "missing $d/$t.DB"; exit 1; }
done
"$dedado" show AUDIT | grep -q 'Inicializace tabulek' || { echo "no audit entry"; exit 1; }

# Explicit directories win over the settings file; an unknown table is refused.
mkdir other
"$dedado" init --shared "$work/other" HISTOR >/dev/null
[ -f other/HISTOR.DB ] || { echo "--shared ignored"; exit 1; }
if "$dedado" init NEZNAMA 2>/dev/null; then echo "unknown table accepted"; exit 1; fi
# A table that cannot be created makes the exit code non-zero.
if "$dedado" init --shared "$work/nowhere" KODY >/dev/null; then echo "failure reported as success"; exit 1; fi

# Backups and restore; every directory comes from DEDADO.INI.
mkdir zspol zpriv zhist zaudit
printf 'SpolZaloha=%s\r\nPrivZaloha=%s\r\nZalohaHist=%s\r\nZalohaAudit=%s\r\n' \
  "$work/zspol" "$work/zpriv" "$work/zhist" "$work/zaudit" >> DEDADO.INI
"$dedado" --help | grep -q 'Dedado backup log|audit|shared|private' || { echo "help lacks backup"; exit 1; }
"$dedado" --help | grep -q 'Dedado restore shared|private' || { echo "help lacks restore"; exit 1; }
out=$("$dedado" backup shared)
[ "$out" = $'HESLA        - OK\nKODY         - OK\nCTECKY       - OK' ] || { echo "backup shared printed: $out"; exit 1; }
[ -f zspol/KODY.DB ] && [ -f zspol/HESLA.DB ] && [ -f zspol/CTECKY.DB ] || { echo "shared copies missing"; exit 1; }
# The command line's audit entries name the system account that ran the command.
account=$(id -un)
"$dedado" show AUDIT | grep -qF "  $account  Zálohování společných tabulek" ||
  { echo "backup entry without the account: $("$dedado" show AUDIT)"; exit 1; }
"$dedado" backup private >/dev/null && [ -f zpriv/FILTRY.DB ] || { echo "backup private"; exit 1; }
set +e
out=$("$dedado" backup log); rc=$?
set -e
[ $rc = 1 ] && [ "$out" = "Tabulka HISTOR je prázdná" ] || { echo "backup log of an empty log: $rc $out"; exit 1; }
out=$("$dedado" backup audit)
[ "$out" = "Záloha auditu úspěšně provedena" ] || { echo "backup audit printed: $out"; exit 1; }
ls zaudit | grep -Eq '^[0-9]{8}\.DB$' || { echo "no audit archive"; exit 1; }
[ "$("$dedado" show AUDIT)" = "" ] || { echo "audit not emptied"; exit 1; }
set +e
out=$("$dedado" backup audit); rc=$?
set -e
[ $rc = 1 ] && [ "$out" = "Záloha již byla provedena" ] || { echo "second audit backup: $rc $out"; exit 1; }
if "$dedado" backup nothing 2>/dev/null; then echo "unknown backup accepted"; exit 1; fi

rm spol/KODY.DB
out=$("$dedado" restore shared)
echo "$out" | head -3 | grep -q '^CTECKY.DB    - OK$' || { echo "restore printed: $out"; exit 1; }
echo "$out" | grep -q '^KODY.DB      - OK$' || { echo "restore printed: $out"; exit 1; }
echo "$out" | grep -q '^HISTOR.DB    - index OK.$' || { echo "restore did not index: $out"; exit 1; }
[ -f spol/KODY.DB ] || { echo "KODY.DB not restored"; exit 1; }
"$dedado" show AUDIT | grep -qF "  $account  Obnova společných tabulek" || { echo "no restore audit entry"; exit 1; }

# Without a command and without a display it says what to do.
if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$dedado" 2>/dev/null; then echo "no display accepted"; exit 1; fi

# With a display and no command the window opens; "Start programu" and "Konec programu" frame its run.
QT_QPA_PLATFORM=offscreen "$dedado" 2>/dev/null &
pid=$!
for i in $(seq 1 200); do
  "$dedado" show AUDIT --last 1 | grep -q 'Start programu' && break
  sleep 0.05
done
"$dedado" show AUDIT --last 1 | grep -q 'Start programu' || { kill $pid; echo "no Start programu"; exit 1; }
kill -TERM $pid
wait $pid || { echo "window ended with $?"; exit 1; }
"$dedado" show AUDIT --last 1 | grep -q 'Konec programu' || { echo "no Konec programu"; exit 1; }

# Records for the checks below: stored events, one with control characters from a panel.
sqlite3 spol/HISTOR.DB "INSERT INTO HISTOR VALUES (1, 45000, 'POPLACH ZONA 1'),
  (2, 45000, 'ZONA 2' || char(27) || '[2J' || char(27) || ']0;titulek' || char(7));"

# index creates missing indexes and rebuilds existing ones: a healthy table is indexed.
out=$("$dedado" index)
for t in KODY HISTOR FILTRY CTECKY AUDIT; do
  printf '%s\n' "$out" | grep -q "^$t.DB *- index OK.$" || { echo "index: $out"; exit 1; }
done
sqlite3 spol/HISTOR.DB 'DROP INDEX DatumCislo'
"$dedado" index >/dev/null
sqlite3 spol/HISTOR.DB "SELECT name FROM sqlite_master WHERE type='index'" | grep -qx DatumCislo ||
  { echo "missing index not repaired"; exit 1; }

# show prints control characters escaped, never raw to the terminal.
out=$("$dedado" show HISTOR)
if printf '%s' "$out" | grep -q $'\x1b\|\x07'; then echo "raw control characters shown"; exit 1; fi
printf '%s\n' "$out" | grep -qF 'ZONA 2\x1B[2J\x1B]0;titulek\x07' || { echo "show printed: $out"; exit 1; }

# init without names keeps tables that hold records and says so; by name or --all they are emptied.
out=$("$dedado" init)
printf '%s\n' "$out" | grep -q '^HISTOR.DB *ponechána, má 2 záznamů' || { echo "init without names: $out"; exit 1; }
[ "$(sqlite3 spol/HISTOR.DB 'SELECT count(*) FROM HISTOR')" = 2 ] || { echo "init emptied HISTOR"; exit 1; }
out=$("$dedado" init HISTOR)
printf '%s\n' "$out" | grep -q '^HISTOR.DB *vyprázdněna, měla 2 záznamů' || { echo "init HISTOR: $out"; exit 1; }
[ "$(sqlite3 spol/HISTOR.DB 'SELECT count(*) FROM HISTOR')" = 0 ] || { echo "init HISTOR kept records"; exit 1; }

# check: one line per table; a damaged table is reported and the exit status is non-zero.
out=$("$dedado" check)
[ "$(printf '%s\n' "$out" | grep -c ' OK$')" = 6 ] || { echo "check: $out"; exit 1; }
sqlite3 spol/HISTOR.DB "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
  INSERT INTO HISTOR SELECT i, 45000, 'UDALOST ' || i FROM n;"
size=$(stat -c %s spol/HISTOR.DB)
for ((page = 4; page * 4096 < size; page += 3)); do
  printf '\xff\xff\xff\xff\xff\xff\xff\xff' | dd of=spol/HISTOR.DB bs=1 seek=$((page * 4096)) conv=notrunc 2>/dev/null
done
if out=$("$dedado" check HISTOR); then echo "damage not found: $out"; exit 1; fi
printf '%s\n' "$out" | grep -q '^HISTOR.DB *POŠKOZENA' || { echo "check damaged: $out"; exit 1; }
# A table that cannot be read is an error with SQLite's message, never an empty listing.
if err=$("$dedado" show HISTOR 2>&1 >/dev/null); then echo "damaged table shown as fine"; exit 1; fi
printf '%s\n' "$err" | grep -q 'SQLite 11: database disk image is malformed' || { echo "show error: $err"; exit 1; }
# A backup of a damaged log is no success: the copy is checked, removed, and the damage named. The
# damage lies in the middle of the file, so that the first and the last record still read.
"$dedado" init HISTOR >/dev/null
sqlite3 spol/HISTOR.DB "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
  INSERT INTO HISTOR SELECT i, 45000, 'UDALOST ' || i FROM n;"
pages=$(($(stat -c %s spol/HISTOR.DB) / 4096))
for ((page = pages / 3; page < 2 * pages / 3; page += 3)); do
  printf '\xff\xff\xff\xff\xff\xff\xff\xff' | dd of=spol/HISTOR.DB bs=1 seek=$((page * 4096)) conv=notrunc 2>/dev/null
done
set +e
out=$("$dedado" backup log); rc=$?
set -e
[ $rc = 1 ] || { echo "backup of a damaged log: $rc $out"; exit 1; }
printf '%s\n' "$out" | grep -q "HISTOR.DB POŠKOZENA: " || { echo "backup of a damaged log printed: $out"; exit 1; }
if ls zhist | grep -q '\.DB$'; then echo "archive of a damaged log kept: $(ls zhist)"; exit 1; fi
echo "dedado cli ok"
