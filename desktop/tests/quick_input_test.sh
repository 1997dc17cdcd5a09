#!/usr/bin/env bash
# Quick input on the real program under Xvfb, sent by xdotool without delays:
# Ctrl+A in the ask box and Ctrl+K, each let go together with its letter, then
# typing, land where they should (the window then looks exactly as after the
# same text typed slowly into boxes clicked on); a click shorter than a frame,
# right after another, opens the About window; and one pointer move onto the
# title shows its "Home" tooltip once the window has gone back to sleep.
#   quick_input_test.sh <program> <out-dir>
set -euo pipefail
# The server must not reset when one program ends, or the next could find it
# closed for that moment.
if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" "$0" --inside "$@"
fi
program=$2 outdir=$3
. "$(dirname "$0")/quiet_window.sh"

pid=""
stop() {
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}
trap stop EXIT

# Starts the program with the pointer in a corner of the central panel where
# nothing reacts to it, and waits until the window has gone quiet.
start() {
  xdotool mousemove 1000 845
  "$program" --theme light &
  pid=$!
  quiet_window "$pid" "quick_input_test: $1 (start)" >/dev/null
  window=$(xwininfo -root -tree | awk '/"QELMOR Human Physiology"/ { print $1; exit }')
}
# Waits until the window sleeps again (it draws while input is queued or the
# screen still changes), then saves it.
shot() {
  quiet_window "$pid" "quick_input_test: $2" >/dev/null
  xwd -silent -id "$window" | convert xwd:- "PNG24:$1"
}
# The number of pixels in which two images differ.
differing() { { compare -metric AE "$@" null: 2>&1 || true; } | awk '{ print int($1) }'; }

# The shortcuts, sent as fast as xdotool goes, against the same text typed
# slowly into boxes that were clicked on.
start shortcuts
xdotool mousemove 300 22 click 1
xdotool type --delay 0 hello
xdotool keydown --delay 0 ctrl keydown --delay 0 a keyup --delay 0 ctrl keyup --delay 0 a
xdotool type --delay 0 bmi
xdotool key ctrl+k
xdotool type --delay 0 bmi
xdotool mousemove 1000 845
shot "$outdir/quick-shortcuts.png" "after the shortcuts"
stop
start "slow typing"
xdotool mousemove 300 22 click 1
sleep 0.3
xdotool type --delay 100 bmi
xdotool mousemove 160 75 click 1
sleep 0.3
xdotool type --delay 100 bmi
xdotool mousemove 1000 845
shot "$outdir/quick-shortcuts-slow.png" "after slow typing"
stop
ask=$(differing "$outdir/quick-shortcuts.png[1320x45+0+0]" "$outdir/quick-shortcuts-slow.png[1320x45+0+0]")
search=$(differing "$outdir/quick-shortcuts.png[330x815+0+45]" "$outdir/quick-shortcuts-slow.png[330x815+0+45]")
[ "$ask" = 0 ] || { echo "Ctrl+A in the ask box: the box differs in $ask pixels" >&2; exit 1; }
[ "$search" = 0 ] || { echo "Ctrl+K: the search panel differs in $search pixels" >&2; exit 1; }
echo "quick_input_test: Ctrl+A replaced the ask box's text, Ctrl+K took the typing to the search box"

# A quick click on an empty part of the search panel, then one on About.
start click
xdotool mousemove 150 750 mousedown 1 mouseup 1
sleep 0.5
xdotool mousemove 1274 22 mousedown 1 mouseup 1
shot "$outdir/quick-click.png" "after the clicks"
stop
title=$(convert "$outdir/quick-click.png" -fill black +opaque '#D1D1D1' -fill white -opaque '#D1D1D1' \
  -format '%[fx:round(mean*w*h)]' info:)
[ "$title" -ge 3000 ] || { echo "a quick click on About opened no window ($title pixels)" >&2; exit 1; }
echo "quick_input_test: a quick click opened the About window"

# One pointer move onto the title, once the window sleeps.
start tooltip
shot "$outdir/quick-tooltip-before.png" "before the move"
xdotool mousemove 40 22
shot "$outdir/quick-tooltip.png" "after the move"
stop
tip=$(differing "$outdir/quick-tooltip.png[300x100+0+0]" "$outdir/quick-tooltip-before.png[300x100+0+0]")
[ "$tip" -ge 300 ] || { echo "no tooltip after one move onto the title ($tip pixels changed)" >&2; exit 1; }
echo "quick_input_test: one move onto the title showed its tooltip"
