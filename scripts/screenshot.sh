#!/usr/bin/env bash
# Takes a screenshot of the program's window under a virtual X server.
#   scripts/screenshot.sh <program> <out.png> [program arguments...]
# Starts the program under xvfb-run -a, waits until the window shows a drawn
# frame, saves the window (xwd, then convert) as a PNG and ends the program.
# Before the shot, with qelmor-xdrive from the program's directory:
#   SHOT_SIZE="w h"   resizes the window (a tall one shows a whole page);
#   SHOT_CLICK="x y"  clicks at that point of the window (the About button);
#   SHOT_TYPE=text    types the text with xdotool (after the click, if any);
#   SHOT_KEYS="k..."  then presses these keys with xdotool (Return, ctrl+k);
#   SHOT_WAIT=s       waits s seconds more (a computation with figures).
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
  # Two virtual servers started at the same moment can pick the same display
  # number, and the loser's program cannot open it: that try is repeated.
  for try in 1 2 3; do
    status=0
    xvfb-run -a -s "-screen 0 1600x2400x24 -noreset" "$0" --inside "$@" || status=$?
    [ "$status" -eq 75 ] && [ "$try" -lt 3 ] && { sleep "$try"; continue; }
    exit "$status"
  done
fi
shift
program=$1 out=$2
shift 2
title="QELMOR Human Physiology"
tmp=$(mktemp -d)
"$program" "$@" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# The window appears once the program has created it; a drawn frame shows
# more than the one colour of an empty window.
window=""
for _ in $(seq 1 200); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "screenshot: the program ended:" >&2
    cat "$tmp/stderr" >&2
    grep -q "Failed to open display" "$tmp/stderr" && exit 75
    exit 1
  fi
  # xwininfo fails when a window goes while it walks the tree (a context that
  # the program gives up on takes its window with it): then look again.
  window=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\"" 'index($0, t) { print $1; exit }' || true)
  if [ -n "$window" ] && xwd -silent -id "$window" >"$tmp/shot.xwd" 2>/dev/null; then
    colours=$(convert "xwd:$tmp/shot.xwd" -format '%k' info: 2>/dev/null || echo 0)
    [ "$colours" -gt 16 ] && break
  fi
  sleep 0.05
done
[ -n "$window" ] || { echo "screenshot: no window titled $title" >&2; exit 1; }
xdrive=$(dirname "$program")/qelmor-xdrive
if [ -n "${SHOT_SIZE:-}" ]; then
  # shellcheck disable=SC2086
  "$xdrive" resize "$window" $SHOT_SIZE
  sleep 0.3
fi
if [ -n "${SHOT_CLICK:-}" ]; then
  # shellcheck disable=SC2086
  "$xdrive" click "$window" $SHOT_CLICK
fi
if [ -n "${SHOT_TYPE:-}" ]; then
  xdotool type --delay "${SHOT_TYPE_DELAY:-30}" "$SHOT_TYPE"
fi
if [ -n "${SHOT_KEYS:-}" ]; then
  # shellcheck disable=SC2086
  xdotool key --delay 30 $SHOT_KEYS
fi
sleep "${SHOT_WAIT:-0}"
# The window draws until it has settled after the last event; take the shot
# once two captures a little apart agree (a loaded machine may take a while).
sleep 0.3
xwd -silent -id "$window" >"$tmp/shot.xwd"
for _ in $(seq 1 25); do
  sleep 0.2
  xwd -silent -id "$window" >"$tmp/again.xwd"
  cmp -s "$tmp/shot.xwd" "$tmp/again.xwd" && break
  mv "$tmp/again.xwd" "$tmp/shot.xwd"
done
convert "xwd:$tmp/shot.xwd" "PNG24:$out"
# Beside the picture, what the window tells the desktop about itself.
xprop -id "$window" WM_CLASS WM_NAME WM_NORMAL_HINTS >"${out%.png}.props"
icon=$(xprop -id "$window" -notype 32c _NET_WM_ICON)
echo "${icon:0:200}" | tr -d '\n' | cut -d, -f1-2 >>"${out%.png}.props"
echo "screenshot: $out"
