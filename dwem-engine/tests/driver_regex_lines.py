#!/usr/bin/env python3
"""The regular-expression and strip lines of regex_lines.py, each run in a
fresh driver: ordinary work over long texts answers CPython's answer (its
digest for a long one, from data/regex_lines.txt), and work that grows faster
than the text answers the work limit's error. Only a hang guard is timed
here; bench/regex_lines.py times the same lines against CPython. Not run
under the address sanitizer, which makes these texts too slow.

Usage: driver_regex_lines.py DWEM_EVAL
"""
import os
import sys

from driver_support import run_driver
import regex_lines

HANG_GUARD = 120  # seconds; each line takes well under 5
# The clock's ceiling is CPU time: a line answered or refused near it would
# answer otherwise on a machine four times faster or slower. Refused lines
# run at a hundredth of it, where work that grows faster than the text is
# refused in a fraction of a second; answered ones at four times it, where
# the costliest (.{80,} over short lines) takes a sixteenth. The benchmark
# times them all at the ceiling itself.
REFUSED_SCALE = "0.01"
ANSWERED_SCALE = "4"
EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "regex_lines.txt")


def main():
    driver = sys.argv[1]
    failures = []
    for row in regex_lines.rows(EXPECTED):
        if row.bench_only:  # seconds each over texts near 125 MB: bench/regex_lines.py runs them
            continue
        # The answer is kept whole: a long one is compared by its digest.
        scale = REFUSED_SCALE if row.expected == regex_lines.REGEX_LIMIT else ANSWERED_SCALE
        run = run_driver(driver, ["py", "--clock-scale", scale], [row.line()], HANG_GUARD, keep=1 << 30)
        if run.timed_out:
            failures.append("%s: no answer within %d s" % (row.name, HANG_GUARD))
            continue
        answers = [regex_lines.digest(a) for a in run.answers]
        if run.status != 0 or answers != [row.expected]:
            failures.append("%s: status %d, answered %r, expected %r; %s"
                            % (row.name, run.status, [a[:200] for a in answers], row.expected, run.stderr))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
