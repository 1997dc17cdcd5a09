#!/usr/bin/env bash
# The real program without --theme on a private session bus whose settings
# portal (a stand-in) prefers light, then dark: the window starts in that
# theme. Without a portal on the bus, it starts in the fallback, dark.
#   theme_portal_test.sh <program> <stub-portal> <out-dir>
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift
program=$1 stub=$2 outdir=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
stub_pid=""
cleanup() {
  [ -n "$stub_pid" ] && kill "$stub_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
centre() { convert "$1" -format '%[hex:p{1300,840}]' info: | cut -c1-6; }

check() {  # <scheme or none> <expected central colour>
  local scheme=$1 want=$2 out=$outdir/theme-portal-$1.png
  if [ "$scheme" != none ]; then
    "$stub" "$scheme" >"$tmp/stub.out" &
    stub_pid=$!
    # A loaded machine may take seconds to start it; one that died says why.
    for _ in $(seq 1 600); do
      grep -q ready "$tmp/stub.out" 2>/dev/null && break
      kill -0 "$stub_pid" 2>/dev/null || break
      sleep 0.05
    done
    grep -q ready "$tmp/stub.out" || { echo "the stand-in portal did not start" >&2; exit 1; }
  fi
  "$root/scripts/screenshot.sh" "$program" "$out"
  if [ -n "$stub_pid" ]; then
    kill "$stub_pid"
    wait "$stub_pid" 2>/dev/null || true
    stub_pid=""
  fi
  local got
  got=$(centre "$out")
  [ "$got" = "$want" ] || { echo "color-scheme $scheme: central panel $got, not $want" >&2; exit 1; }
  echo "theme_portal_test: color-scheme $scheme gives $got"
}

check 2 F5F4F8
check 1 121117
check 0 121117
check none 121117
