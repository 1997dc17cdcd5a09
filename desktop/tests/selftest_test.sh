#!/usr/bin/env bash
# The real program's --selftest: every capability of the carried model solved
# with its figures and every formula typeset, so the report says PASS and the
# program returns 0; a verbose run names the model on standard error.
set -uo pipefail
program=$1
fail=0
errfile=$(mktemp)
trap 'rm -f "$errfile"' EXIT
out=$("$program" --selftest 2>"$errfile")
status=$?
err=$(cat "$errfile")
if [ "$status" != 0 ]; then echo "status: want 0, got $status" >&2; fail=1; fi
first=$(printf '%s\n' "$out" | head -n 1)
last=$(printf '%s\n' "$out" | tail -n 1)
if [ "$first" != "QELMOR Human Physiology 1.2.0 self-test: 1 models" ]; then echo "header: [$first]" >&2; fail=1; fi
case $last in
  "SUMMARY models=1 capabilities=96 solved=96 not_answered=0 crashed=0 "*" figures_not_drawn=0 "*" => PASS") ;;
  *) echo "summary: [$last]" >&2; fail=1 ;;
esac
if [ -n "$err" ]; then echo "quiet run wrote to stderr: [$err]" >&2; fail=1; fi
verbose_err=$(QELMOR_SELFTEST_VERBOSE= "$program" --selftest 2>&1 >/dev/null)
if [ "$(printf '%s\n' "$verbose_err" | head -n 1)" != "start human_physiology" ]; then
  echo "verbose: [$verbose_err]" >&2; fail=1
fi
[ "$fail" = 0 ] || printf '%s\n' "$out" >&2
exit $fail
