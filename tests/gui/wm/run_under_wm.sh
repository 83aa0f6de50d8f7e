#!/usr/bin/env bash
# Runs a Qt Test program under a real window manager: a display of its own (Xvfb) with openbox on
# it, the program on Qt's xcb platform. Arguments: the program, then its arguments.
# Needs the packages xvfb, openbox and x11-utils (xprop), which scripts/deps.sh installs.
set -euo pipefail
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "run_under_wm.sh: $tool missing (scripts/deps.sh installs it)"; exit 1; }
done
tmp_base=/dev/shm; [ -d "$tmp_base" ] && [ -w "$tmp_base" ] || tmp_base=${TMPDIR:-/tmp}
work=$(mktemp -d -p "$tmp_base" vrx-wm-XXXXXX)
xvfb=""; wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Xvfb picks a free display number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
  sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb gave no display"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
# The display takes clients once a client's request is answered (under load the server may name its
# display a moment before it answers).
for _ in $(seq 200); do
  xprop -root >/dev/null 2>&1 && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb ended:"; cat "$work/xvfb.log"; exit 1; }
  sleep 0.05
done
# The manager is up when it announces itself on the root window; one that could not reach the
# display is started again (twice at most).
for attempt in 1 2 3; do
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break 2
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$wm" 2>/dev/null && break
  echo "openbox did not start (attempt $attempt):"; cat "$work/openbox.log"
  wm=""
  [ "$attempt" = 3 ] && exit 1
  sleep 0.5
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || { echo "openbox is not managing"; exit 1; }
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work"
rc=0
"$@" || rc=$?
exit "$rc"
