#!/usr/bin/env bash
# The real program under Xvfb: the home screen in one theme is 1320 by 860,
# not blank, and filled with the theme's background; the window has the
# program's title, class, minimum size and icon.
#   screenshot_test.sh <program> <out.png> <dark|light>
set -euo pipefail
program=$1 out=$2 theme=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/screenshot.sh" "$program" "$out" --theme "$theme"
size=$(identify -format '%wx%h' "$out")
[ "$size" = "1320x860" ] || { echo "size $size, not 1320x860" >&2; exit 1; }
colours=$(identify -format '%k' "$out")
[ "$colours" -gt 100 ] || { echo "only $colours colours: blank" >&2; exit 1; }
# A point of the central panel outside its card, and one of the top bar.
central=$(convert "$out" -format '%[hex:p{1300,840}]' info:)
bar=$(convert "$out" -format '%[hex:p{700,3}]' info:)
case $theme in
  dark) want_central=121117 want_bar=17161D ;;
  light) want_central=F5F4F8 want_bar=EEECF3 ;;
esac
[ "${central:0:6}" = "$want_central" ] || { echo "central panel $central, not $want_central" >&2; exit 1; }
[ "${bar:0:6}" = "$want_bar" ] || { echo "top bar $bar, not $want_bar" >&2; exit 1; }
# The window names itself and carries the program's 256-pixel icon.
props=${out%.png}.props
grep -qx 'WM_CLASS(STRING) = "qelmor-human-physiology", "qelmor-human-physiology"' "$props" ||
  { echo "window class:" >&2; cat "$props" >&2; exit 1; }
grep -qx 'WM_NAME(STRING) = "QELMOR Human Physiology"' "$props" ||
  { echo "window title:" >&2; cat "$props" >&2; exit 1; }
grep -q 'program specified minimum size: 760 by 520' "$props" || { echo "minimum size:" >&2; cat "$props" >&2; exit 1; }
grep -qx '_NET_WM_ICON = 256, 256' "$props" || { echo "window icon:" >&2; cat "$props" >&2; exit 1; }
echo "screenshot_test: $out ($theme) ok"
