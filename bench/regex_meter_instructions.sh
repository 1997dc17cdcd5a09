#!/bin/sh
# Instructions beside steps for each row of bench-regex_meter at 0.1 MB and
# reach up to 1,000 (callgrind is about fifty times slower than the row):
# what each family's work costs in instructions, and how many the meter
# counts as a step. Usage: bench/regex_meter_instructions.sh [BUILD_DIR]
set -eu
build=${1:-build}
bench=$build/bin/bench-regex_meter
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-22s %6s %14s %12s %10s\n' family reach instructions steps 'instr/step'
"$bench" --list --sizes=0.1 | while IFS='	' read -r row family pattern reach size; do
  case "$reach" in *10000) continue ;; esac
  answer=$(valgrind --tool=callgrind --toggle-collect='*regex_meter_measured_row*' \
    --callgrind-out-file="$out/row.cg" "$bench" --row="$row" --sizes=0.1 2>/dev/null)
  instructions=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out/row.cg")
  steps=$(printf '%s\n' "$answer" | sed -n 's/^[a-z]* \([0-9]*\) steps.*/\1/p')
  printf '%-22s %6s %14s %12s %10s\n' "$family" "${reach#reach }" "$instructions" "$steps" \
    "$(awk -v i="$instructions" -v s="$steps" 'BEGIN { if (s > 0) printf "%.2f", i / s; else print "-" }')"
done
