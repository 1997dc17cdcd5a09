#!/usr/bin/env bash
# The real program under Xvfb, started on a page or with a question, or with
# the About window clicked open; the screenshot is checked for its size, for
# not being blank and for the colours that only what it should show has.
#   page_screenshot_test.sh <program> <out.png> solved|caption-dark|caption-light|needs-input|about
set -euo pipefail
program=$1 out=$2 kind=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
# Pixels of exactly one colour.
count() { convert "$out" -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:round(mean*w*h)]' info:; }
at_least() {
  local n
  n=$(count "$1")
  [ "$n" -ge "$2" ] || { echo "$kind: $n pixels of $1, fewer than $2 ($3)" >&2; exit 1; }
}
none_of() {
  local n
  n=$(count "$1")
  [ "$n" -eq 0 ] || { echo "$kind: $n pixels of $1 ($2)" >&2; exit 1; }
}
case $kind in
  solved)
    # A window tall enough for the whole page: header, form, answer, figures.
    SHOT_SIZE="1320 2000" SHOT_WAIT=1.5 "$root/scripts/screenshot.sh" "$program" "$out" \
      --theme dark --open human_physiology/hp_bmi
    want=1320x2000
    at_least '#3DD69B' 50 "the answer's title and the figures' marks in the good colour"
    # Below the answer, the figures: drawn plots have many colours (curves,
    # grid, text, anti-aliasing); an empty area or a note would have few.
    figures=$(convert "$out" -crop 920x420+360+780 +repage -format '%k' info:)
    [ "$figures" -ge 1000 ] || { echo "$kind: $figures colours where the figures go" >&2; exit 1; }
    ;;
  caption-dark | caption-light)
    # The narrowest window: the figures' titles and captions, which hold decimal
    # numbers (height = 1.75), wrap onto further lines.
    SHOT_SIZE="760 2000" SHOT_WAIT=1.5 "$root/scripts/screenshot.sh" "$program" "$out" \
      --theme "${kind#caption-}" --open human_physiology/hp_bmi
    want=760x2000
    if [ "$kind" = caption-dark ]; then good='#3DD69B'; else good='#128A5E'; fi
    at_least "$good" 50 "the answer's title in the good colour"
    ;;
  needs-input)
    "$root/scripts/screenshot.sh" "$program" "$out" --theme light \
      --ask "A-a gradient: FiO2 = 0.21, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, RQ = 0.8"
    want=1320x860
    at_least '#B43A2A' 20 "the engine's message in the bad colour"
    none_of '#128A5E' "no answer is shown before the form is completed"
    ;;
  about)
    # The About button is the rightmost of the top bar.
    SHOT_CLICK="1274 22" "$root/scripts/screenshot.sh" "$program" "$out" --theme light
    want=1320x860
    at_least '#D1D1D1' 3000 "the About window's title bar"
    ;;
  *)
    echo "unknown kind $kind" >&2
    exit 2
    ;;
esac
size=$(identify -format '%wx%h' "$out")
[ "$size" = "$want" ] || { echo "size $size, not $want" >&2; exit 1; }
colours=$(identify -format '%k' "$out")
[ "$colours" -gt 100 ] || { echo "only $colours colours: blank" >&2; exit 1; }
echo "page_screenshot_test: $out ($kind) ok"
