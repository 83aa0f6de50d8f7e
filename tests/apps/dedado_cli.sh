#!/usr/bin/env bash
# Dedado init/show/index from the command line, as scripts and the demo use it.
set -euo pipefail
dedado="$1"
work=$(mktemp -d)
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
"$dedado" index | grep -q 'HISTOR.DB    - nelze indexovat.' || { echo "index output"; exit 1; }

# Backups and restore; every directory comes from DEDADO.INI.
mkdir zspol zpriv zhist zaudit
printf 'SpolZaloha=%s\r\nPrivZaloha=%s\r\nZalohaHist=%s\r\nZalohaAudit=%s\r\n' \
  "$work/zspol" "$work/zpriv" "$work/zhist" "$work/zaudit" >> DEDADO.INI
"$dedado" --help | grep -q 'Dedado backup log|audit|shared|private' || { echo "help lacks backup"; exit 1; }
"$dedado" --help | grep -q 'Dedado restore shared|private' || { echo "help lacks restore"; exit 1; }
out=$("$dedado" backup shared)
[ "$out" = $'HESLA        - OK\nKODY         - OK\nCTECKY       - OK' ] || { echo "backup shared printed: $out"; exit 1; }
[ -f zspol/KODY.DB ] && [ -f zspol/HESLA.DB ] && [ -f zspol/CTECKY.DB ] || { echo "shared copies missing"; exit 1; }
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
echo "$out" | grep -q '^HISTOR.DB    - nelze indexovat.$' || { echo "restore did not index: $out"; exit 1; }
[ -f spol/KODY.DB ] || { echo "KODY.DB not restored"; exit 1; }
"$dedado" show AUDIT | grep -q 'Obnova společných tabulek' || { echo "no restore audit entry"; exit 1; }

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
echo "dedado cli ok"
