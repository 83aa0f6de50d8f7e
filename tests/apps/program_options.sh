#!/usr/bin/env bash
# The programs' options as an installer meets them: --help without a display prints the use and ends
# with 0 (no abort), and Dedado takes its directory from --directory, as vorax does; a directory
# without what it needs is named in Czech.
#   program_options.sh VORAX DEDADO VORAXTISK
# No pipefail: "… | grep -q" ends the pipe early, and the writer's SIGPIPE must not count as a failure.
set -u
vorax="$1" dedado="$2" voraxtisk="$3"
tmp_base=/dev/shm; [ -d "$tmp_base" ] && [ -w "$tmp_base" ] || tmp_base=${TMPDIR:-/tmp}
work=$(mktemp -d -p "$tmp_base" vrx-test-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
bad() { echo "FAILED: $*"; fail=1; }
# Without a display: none of the variables Qt would find one by.
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

# --help of every program, without a display: the use on standard output, exit status 0.
for c in "vorax|$vorax|Použití: vorax" "Dedado|$dedado|Dedado init" "VoraxTisk|$voraxtisk|Použití: VoraxTisk"; do
  IFS='|' read -r name exe want <<<"$c"
  for opt in --help -h; do
    out=$(cd "$work" && nodisplay "$exe" "$opt" 2>"$work/err"); rc=$?
    [ "$rc" -eq 0 ] || bad "$name $opt without a display: exit $rc: $(cat "$work/err")"
    grep -qF -- "$want" <<<"$out" || bad "$name $opt printed: $out"
  done
done
# An unknown option without a display: the use on standard error and status 2, not an abort.
(cd "$work" && nodisplay "$vorax" --nonsense >/dev/null 2>"$work/err"); rc=$?
[ "$rc" -eq 2 ] || bad "vorax --nonsense without a display: exit $rc"
grep -qF "Použití: vorax" "$work/err" || bad "vorax --nonsense said: $(cat "$work/err")"

# Dedado --directory DIR: the settings file and with it the tables of that directory, from anywhere.
station="$work/stanice"
mkdir -p "$station/spol" "$station/priv" "$work/elsewhere"
printf '[ADRESARE]\r\nSpolTabulky=%s\r\nPrivTabulky=%s\r\n' "$station/spol" "$station/priv" > "$station/DEDADO.INI"
out=$(cd "$work/elsewhere" && "$dedado" --directory "$station" init 2>&1) || bad "Dedado --directory init: $out"
[ -f "$station/spol/HISTOR.DB" ] || bad "Dedado --directory: no tables in $station/spol"
out=$(cd "$work/elsewhere" && "$dedado" --directory "$station" show AUDIT 2>&1) || bad "Dedado --directory show: $out"
grep -q 'Inicializace tabulek' <<<"$out" || bad "Dedado --directory show AUDIT printed: $out"
[ ! -e "$work/elsewhere/DEDADO.INI" ] || bad "Dedado --directory wrote a settings file in the working directory"
# A directory that is not there, or none given: the cause, status 2, nothing done.
out=$(cd "$work/elsewhere" && "$dedado" --directory "$work/nowhere" show AUDIT 2>&1); rc=$?
[ "$rc" -eq 2 ] || bad "Dedado --directory nowhere: exit $rc"
grep -qF "$work/nowhere" <<<"$out" || bad "Dedado --directory nowhere said: $out"
out=$(cd "$work/elsewhere" && "$dedado" --directory 2>&1); rc=$?
[ "$rc" -eq 2 ] || bad "Dedado --directory without a directory: exit $rc: $out"

# The window of Dedado started where there is no DEDADO.INI (the desktop menu in the home
# directory): it says in Czech what is missing and how to start it in the station's directory,
# without the table layer's words.
mkdir -p "$work/home"
(cd "$work/home" && exec env QT_QPA_PLATFORM=offscreen "$dedado" >"$work/out" 2>"$work/win") &
pid=$!; pids+=("$pid")
for _ in $(seq 1 300); do
  grep -q "DEDADO.INI" "$work/win" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
# The message stands beside the window, which ends in order on SIGTERM as at the end of a session.
kill -TERM "$pid" 2>/dev/null
for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then bad "Dedado in an empty directory did not end on SIGTERM"; kill -KILL "$pid"; fi
wait "$pid" 2>/dev/null
said=$(cat "$work/win")
grep -qF "není soubor DEDADO.INI" <<<"$said" || bad "Dedado in an empty directory said: $said"
grep -qF -- "--directory" <<<"$said" || bad "Dedado in an empty directory gave no way out: $said"
grep -qiE "SQLite|alias|VRXSPOL" <<<"$said" && bad "Dedado in an empty directory spoke of the table layer: $said"

[ "$fail" -eq 0 ] && echo "program options: ok"
exit "$fail"
