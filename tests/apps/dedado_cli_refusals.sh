#!/usr/bin/env bash
# Dedado on the command line refuses what it cannot do right: a "--last" that is no positive count,
# paths that are no file-system names, and emptying a log without a copy of it beside; a table it
# cannot create is named with the cause.
# No pipefail: "… | grep -q" ends the pipe early, and the writer's SIGPIPE must not count as a failure.
set -eu
dedado="$1"
tmp_base=/dev/shm; [ -d "$tmp_base" ] && [ -w "$tmp_base" ] || tmp_base=${TMPDIR:-/tmp}
work=$(mktemp -d -p "$tmp_base" vrx-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The shared tables in a folder with Czech letters, named in DEDADO.INI in Windows-1250 bytes.
mkdir -p "společné/spol" priv
printf '[ADRESARE]\r\nSpolTabulky=%s/spole\xe8n\xe9/spol\r\nPrivTabulky=%s\r\n' "$work" "$work/priv" > DEDADO.INI
shared="$work/společné/spol"
"$dedado" init >/dev/null
[ -f "$shared/HISTOR.DB" ] || { echo "DEDADO.INI in Windows-1250 missed $shared"; ls -R "$work"; exit 1; }
sqlite3 "$shared/HISTOR.DB" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
  INSERT INTO HISTOR SELECT i, 45000, 'UDALOST ' || i FROM n;"

# --last takes a positive count only.
for bad in -5 abc 0 99999999999999999999 1.5 "" 5x; do
  set +e
  out=$("$dedado" show HISTOR --last "$bad" 2>"$work/err"); rc=$?
  set -e
  [ "$rc" = 2 ] && [ -z "$out" ] || { echo "--last '$bad': status $rc, printed $(printf '%s\n' "$out" | wc -l) lines"; exit 1; }
  grep -q -- '--last' "$work/err" || { echo "--last '$bad' refused without a word: $(cat "$work/err")"; exit 1; }
done
[ "$("$dedado" show HISTOR --last 2)" = $'19999  15.03.2023  UDALOST 19999\n20000  15.03.2023  UDALOST 20000' ] ||
  { echo "--last 2: $("$dedado" show HISTOR --last 2)"; exit 1; }

# --shared typed in a UTF-8 shell names that folder.
[ "$("$dedado" show --shared "$shared" HISTOR --last 1)" = "20000  15.03.2023  UDALOST 20000" ] ||
  { echo "--shared with Czech letters"; exit 1; }
mkdir "$work/другой"
if out=$("$dedado" init --shared "$work/другой" HISTOR 2>&1); then echo "a name outside Windows-1250 taken: $out"; exit 1; fi
printf '%s\n' "$out" | grep -q 'другой' || { echo "refusal does not name the folder: $out"; exit 1; }
[ -z "$(ls "$work/другой")" ] || { echo "something made for a folder it could not name"; exit 1; }

# Emptying a log that holds records keeps a copy beside it first, named in the output; a copy that
# cannot be made leaves the table as it is.
set +e
out=$(trap '' XFSZ; ulimit -f 64; "$dedado" init HISTOR 2>&1); rc=$?
set -e
[ "$rc" = 1 ] || { echo "init without room for the copy: status $rc: $out"; exit 1; }
[ "$(sqlite3 "$shared/HISTOR.DB" 'SELECT count(*) FROM HISTOR')" = 20000 ] || { echo "emptied without a copy: $out"; exit 1; }
printf '%s\n' "$out" | grep -q 'HISTOR.DB.*ponechána' || { echo "refusal: $out"; exit 1; }
out=$("$dedado" init HISTOR)
copy=$(printf '%s\n' "$out" | sed -n 's/^HISTOR.DB *kopie před vyprázdněním: //p')
[ -n "$copy" ] && [ -f "$copy" ] || { echo "no copy named: $out"; exit 1; }
[ "$(dirname "$copy")" = "$shared" ] || { echo "copy not beside the table: $copy"; exit 1; }
[ "$(sqlite3 "$copy" "SELECT count(*) FROM \"$(basename "$copy" .DB)\"")" = 20000 ] || { echo "copy incomplete: $copy"; exit 1; }
[ "$(sqlite3 "$shared/HISTOR.DB" 'SELECT count(*) FROM HISTOR')" = 0 ] || { echo "HISTOR not emptied: $out"; exit 1; }
printf '%s\n' "$out" | grep -q '^HISTOR.DB *vyprázdněna, měla 20000 záznamů' || { echo "init HISTOR: $out"; exit 1; }

# A table another program holds open cannot be created: the line names the cause.
sqlite3 "$shared/HISTOR.DB" "INSERT INTO HISTOR VALUES (1, 45000, 'A');"
# This shell holds the table's lock as an open table does.
exec 9<"$shared/HISTOR.DB.lck"
flock -s 9
if out=$("$dedado" init HISTOR); then echo "init of a table in use succeeded: $out"; exit 1; fi
printf '%s\n' "$out" | grep -A1 '^HISTOR.DB *CHYBA$' | tail -1 | grep -q "jiný program" ||
  { echo "CHYBA without its cause: $out"; exit 1; }
exec 9<&-
echo "dedado refusals ok"
