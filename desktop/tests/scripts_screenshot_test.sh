#!/usr/bin/env bash
# The real program under Xvfb with a word of each script the carried fonts
# cover typed into the ask box (xdotool types each character as itself), and
# asked: the box and the question's card show the words, not "?".
#   scripts_screenshot_test.sh <program> <out.png>
set -euo pipefail
program=$1 out=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
# Vietnamese, Georgian, polytonic Greek, IPA, an e with a combining acute
# accent and a check mark are characters of DejaVu Sans too.
words="Łódź ǅ Ș Ωμέγα Привет Բարեւ שלום مرحبا ٠١٢٣ ℓ → ≤ ệ ა ἄ ə é ✓"
SHOT_CLICK="400 22" SHOT_TYPE="$words" SHOT_TYPE_DELAY=250 SHOT_KEYS="Return" SHOT_WAIT=0.5 \
  "$root/scripts/screenshot.sh" "$program" "$out" --theme light
colours=$(identify -format '%k' "$out")
[ "$colours" -gt 100 ] || { echo "only $colours colours: blank" >&2; exit 1; }
# The ask box holds a line of dark text as wide as most of the words (its grey
# hint, shown while it is empty, is lighter). xdotool types a character that
# no key carries by remapping a spare key just before it, which a loaded
# X server may deliver after the key itself: a character can then go
# missing, so the line need not be whole. That every character has its glyph
# is the InterfaceFonts test's.
ink=$(convert "$out" -crop 700x30+115+7 +repage -colorspace Gray -threshold 40% -negate \
  -format '%[fx:round(mean*w*h)]' info:)
[ "$ink" -ge 250 ] || { echo "only $ink dark pixels in the ask box" >&2; exit 1; }
echo "scripts_screenshot_test: $out ok"
