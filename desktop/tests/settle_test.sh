#!/usr/bin/env bash
# The real program under Xvfb settles after a computation without further
# input: started on a page that computes its worked example with figures, a
# click on About made while it computes opens the About window, and the
# page's scrollbar is drawn, with the pointer kept still; then the window
# sleeps (no CPU) until the next event. Last, three quick Down presses in
# the search box move its selection three rows.
#   settle_test.sh <program> <out-dir>
set -euo pipefail
program=$1 outdir=$2
root=$(cd "$(dirname "$0")/../.." && pwd)

out=$outdir/settle-click.png
SHOT_CLICK="1274 22" SHOT_WAIT=2 "$root/scripts/screenshot.sh" "$program" "$out" \
  --theme light --open human_physiology/hp_aa_gradient
count() { convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:; }
title=$(count "$out" '#D1D1D1')
[ "$title" -ge 3000 ] || { echo "no About window after a click during the computation ($title pixels)" >&2; exit 1; }
# The central panel's scrollbar: its grab is darker than the panel's fill.
grab=$(convert "$out" -crop 8x300+1289+80 +repage -colorspace Gray -threshold 85% -negate \
  -format '%[fx:round(mean*w*h)]' info:)
[ "$grab" -ge 200 ] || { echo "no scrollbar on the page ($grab pixels)" >&2; exit 1; }
echo "settle_test: the click and the scrollbar took effect"

# Once the answer and its figures are on the page, the window sleeps.
# Two virtual servers started at the same moment can pick the same display
# number, and the loser's program cannot open it: that try is repeated.
for try in 1 2 3; do
  status=0
  xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" bash -c '
      "$0" --theme light --open human_physiology/hp_aa_gradient &
      pid=$!
      trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true" EXIT
      . "$1/quiet_window.sh"
      quiet_window "$pid" "settle_test: after the computation"' "$program" "$(dirname "$0")" \
    2>"$outdir/settle-quiet.err" || status=$?
  cat "$outdir/settle-quiet.err" >&2
  if [ "$status" -ne 0 ] && [ "$try" -lt 3 ] && grep -q "could not open its window" "$outdir/settle-quiet.err"; then
    sleep "$try"
    continue
  fi
  [ "$status" -eq 0 ] || exit "$status"
  break
done

out=$outdir/settle-keys.png
SHOT_CLICK="160 75" SHOT_TYPE="pressure" SHOT_KEYS="Down Down Down" SHOT_WAIT=0.3 \
  "$root/scripts/screenshot.sh" "$program" "$out" --theme light
# The fourth result row (index 3) carries the selection's fill; the first
# three do not.
rows=""
for y in 120 190 260 330; do rows="$rows$(convert "$out" -format "%[hex:p{16,$y}]" info: | cut -c1-6) "; done
[ "$rows" = "EEECF3 EEECF3 EEECF3 EDD9E5 " ] || { echo "selection after three Downs: $rows" >&2; exit 1; }
echo "settle_test: three quick Downs moved three rows"
