#!/usr/bin/env bash
# The program's one-shot options and its failure without a display.
set -uo pipefail
program=$1
fail=0
check() {  # check <name> <want> <got>
  if [ "$2" != "$3" ]; then echo "$1: want [$2], got [$3]" >&2; fail=1; fi
}
check version "QELMOR Human Physiology 1.2.0 (model human_physiology)" "$("$program" --ask -V)"
usage='usage: qelmor-human-physiology [--open <model>/<capability>] [--theme dark|light] [--ask "question"]'
check usage "$usage | --selftest | --version" "$("$program" --help --selftest)"
err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --theme dark 2>&1 >/dev/null)
status=$?
check no-display-status 1 "$status"
case $err in
  "QELMOR could not open its window: "?*) ;;
  *) echo "no-display: [$err]" >&2; fail=1 ;;
esac
exit $fail
