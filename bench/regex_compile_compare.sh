#!/bin/sh
# The instructions of each batch of bench-regex_compile (compiling the
# ordinary patterns of regex_ordinary.py and each of its lexers, with and
# without a first search) in two builds, counted by callgrind in the call
# that does the batch's work (see the top of regex_compile.cpp), and the
# ratio new/old. The counts are the same from run to run, so one run of each
# batch is enough, and a loaded machine does not change them.
#
# Usage: regex_compile_compare.sh OLD_BENCH NEW_BENCH [FILTER [ARGUMENT...]]
#   e.g. regex_compile_compare.sh ../old/build/bin/bench-regex_compile build/bin/bench-regex_compile 'ordinary|sql'
# FILTER is a --benchmark_filter regular expression (default: every batch);
# the arguments after it go to both builds (--patterns=FILE: other patterns).
set -eu
if [ $# -lt 2 ]; then
  sed -n '2,/^set/{/^#/s/^# \{0,1\}//p}' "$0" >&2
  exit 2
fi
old=$1
new=$2
filter=${3:-.}
shift $(($# < 3 ? $# : 3))
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Instructions of one batch in one build: count BENCH NAME [ARGUMENT...].
count() {
  bench=$1
  name=$2
  shift 2
  valgrind --tool=callgrind --toggle-collect='*regex_compile_measured_batch*' \
    --callgrind-out-file="$out/cg" "$bench" --once="$name" "$@" >"$out/log" 2>&1 || {
    cat "$out/log" >&2
    exit 1
  }
  sed -n 's/^totals: //p' "$out/cg"
}

printf '%-40s %16s %16s %8s\n' batch old new new/old
"$new" --benchmark_list_tests --benchmark_filter="$filter" "$@" | sed 's|/manual_time$||' | while read -r name; do
  o=$(count "$old" "$name" "$@")
  n=$(count "$new" "$name" "$@")
  awk -v name="$name" -v o="$o" -v n="$n" 'BEGIN { printf "%-40s %16d %16d %8.3f\n", name, o, n, n / o }'
done
