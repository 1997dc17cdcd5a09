#!/usr/bin/env bash
# An idle window sleeps until the next event: under Xvfb, once the first frames
# are drawn, the program uses no CPU time of note.
#   idle_test.sh <program>
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
  # Without -noreset the server resets whenever its last client leaves, and
  # the window probe below connects and leaves while the program is still
  # starting: a program that connects during a reset cannot open its window.
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" "$0" --inside "$@"
fi
program=$2
"$program" --theme light &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT
. "$(dirname "$0")/quiet_window.sh"
quiet_window "$pid" idle_test
