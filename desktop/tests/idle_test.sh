#!/usr/bin/env bash
# An idle window sleeps until the next event: under Xvfb, once the first frames
# are drawn, the program uses no CPU time of note.
#   idle_test.sh <program>
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --inside "$@"
fi
program=$2
"$program" --theme light &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
# Measured from the window's appearance: a loaded machine may take seconds to
# show it, and the model loads on a thread once the first frame is shown.
for _ in $(seq 1 200); do
  xwininfo -root -tree 2>/dev/null | grep -q '"QELMOR Human Physiology"' && break
  sleep 0.05
done
sleep 2
kill -0 "$pid" || { echo "the program ended" >&2; exit 1; }
before=$(ticks)
sleep 2
after=$(ticks)
used=$((after - before))
# A program that draws continuously spends most of the two seconds (about 200
# ticks); a sleeping one none, give or take a stray tick.
[ "$used" -le 5 ] || { echo "the idle window used $used CPU ticks in 2 s" >&2; exit 1; }
echo "idle_test: $used ticks in 2 s"
