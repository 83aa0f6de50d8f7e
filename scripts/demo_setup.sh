#!/usr/bin/env bash
# Makes (or brings up to date) the demo station in DIR for scripts/demo.sh: settings files for data
# collection from a Galaxy panel on PORT, the tables (Dedado init), and the demo set of data/demo
# (filters with colours for the full log and the extract, an alarm with a picture and a sound, card
# users) written into them by vorax-demoset, as the filter and code dialogs write them.
#
#   scripts/demo_setup.sh BUILD DIR PORT
#
# BUILD is the build directory that holds Dedado and vorax-demoset. Settings written by an earlier
# run are kept (the current event date among them): only the port is pointed at PORT.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: scripts/demo_setup.sh BUILD DIR PORT" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
demo=$2
port=$3
mkdir -p "$demo"/spol "$demo"/priv "$demo"/media "$demo"/zaloha/upd "$demo"/zaloha/audit \
         "$demo"/zaloha/spol "$demo"/zaloha/priv
demo="$(cd "$demo" && pwd)"

ini() {  # the station's settings for the demo
  printf '[ADRESARE]\r\nSpolTabulky=%s\r\nPrivTabulky=%s\r\nMultimedia=%s\r\nZalohaHist=%s\r\nZalohaAudit=%s\r\nSpolZaloha=%s\r\nPrivZaloha=%s\r\n' \
    "$demo/spol" "$demo/priv" "$demo/media" "$demo/zaloha/upd" "$demo/zaloha/audit" "$demo/zaloha/spol" "$demo/zaloha/priv"
  # The card users' names are written into the log lines that name them.
  printf '[SYSTEM]\r\nRezim=SBERAC\r\nVkladaniJmen=1\r\n'
  printf '[PORT]\r\nJmeno=%s\r\nRychlost=9600\r\nDataBity=8\r\nStopBity=1.000000\r\nParita=zadna\r\nOnline=1\r\nBuffer=0\r\n' "$port"
  printf '[USTREDNA]\r\nUstredna=8\r\n'
  # The extract shows the events of its filters.
  printf '[EPD]\r\nPouzeFiltrovane=1\r\n'
}
for f in VORAX.INI DEDADO.INI; do
  if [ -f "$demo/$f" ]; then
    sed -i "s|^Jmeno=.*\r\$|Jmeno=$port\r|" "$demo/$f"
  else
    ini > "$demo/$f"
  fi
done

cd "$demo"
# The tables, once; the demo set is written into them at every run (what is there is kept).
[ -f spol/HISTOR.DB ] || "$build"/src/apps/dedado/Dedado init >/dev/null
"$build"/tools/demoset/vorax-demoset "$root/data/demo"
