# Sourced by the window tests: waits until the program with the given pid has
# shown its window and then gone quiet, that is used at most 5 CPU ticks in a
# 2 s window. A loaded machine (or a sanitizer build) may still be computing
# or drawing its first frames for several seconds, so the windows repeat for
# up to a minute; a program that draws continuously spends most of every
# window (about 200 ticks) and never passes.
#   quiet_window PID LABEL
quiet_window() {
  local pid=$1 label=$2 before after used=0
  for _ in $(seq 1 200); do
    xwininfo -root -tree 2>/dev/null | grep -q '"QELMOR Human Physiology"' && break
    sleep 0.05
  done
  for _ in $(seq 1 30); do
    kill -0 "$pid" 2>/dev/null || { echo "$label: the program ended" >&2; return 1; }
    before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    sleep 2
    after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
    used=$((after - before))
    if [ "$used" -le 5 ]; then
      echo "$label: $used ticks in 2 s"
      return 0
    fi
  done
  echo "$label: the window still used $used CPU ticks in 2 s after a minute" >&2
  return 1
}
