#!/usr/bin/env bash
# The window closed right after its first frame, while the rest of the
# interface's characters are still being rasterised, and a little later,
# repeatedly: each time the program ends soon with status 0. The thread that
# rasterises is joined before the toolkit's context goes; one left running
# into it would crash the program now and then, or be reported in a
# sanitizer build.
#   close_during_fonts_test.sh <program> <xdrive>
set -euo pipefail
# The server must not reset when one program ends, or the next could find it
# closed for that moment.
if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" "$0" --inside "$@"
fi
program=$2 xdrive=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
run=0
for delay in 0 0 0 0 0.01 0.02 0.04 0.06 0.08 0.1 0.15 0.2 0 0 0.03; do
  run=$((run + 1))
  rm -f "$dir/first"
  mkfifo "$dir/first"
  # The program writes one byte to descriptor 3 once its first frame is on
  # the screen; the characters beyond the common ones are rasterised from then.
  QELMOR_FIRST_FRAME_FD=3 timeout 120 "$program" --theme dark 3>"$dir/first" 2>"$dir/stderr" &
  pid=$!
  if [ -z "$(head -c 1 "$dir/first" | od -An -tx1)" ]; then
    wait "$pid" && status=0 || status=$?
    echo "run $run: no first frame (status $status)" >&2
    cat "$dir/stderr" >&2
    fail=1
    continue
  fi
  sleep "$delay"
  window=$(xwininfo -root -tree | awk '/"QELMOR Human Physiology"/ { print $1; exit }')
  "$xdrive" close "$window"
  wait "$pid" && status=0 || status=$?
  if [ "$status" != 0 ]; then
    echo "run $run: closed after ${delay}s, the program ended with status $status" >&2
    cat "$dir/stderr" >&2
    fail=1
  fi
done
exit $fail
