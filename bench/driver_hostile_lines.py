#!/usr/bin/env python3
"""Times the hostile driver lines of dwem-engine/tests/driver_hostile_lines.py,
each in a fresh driver as the test runs them, and prints each line's time and
peak resident memory beside its targets: an answer within 5 s, and the row's
memory ceiling. Exit status 1 when a line misses a target or answers wrong.

Usage: driver_hostile_lines.py [path of dwem-eval] (default build/bin/dwem-eval)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dwem-engine", "tests"))
from driver_hostile_lines import MB, ROWS  # noqa: E402

TARGET_SECONDS = 5.0


def main():
    driver = sys.argv[1] if len(sys.argv) > 1 else "build/bin/dwem-eval"
    missed = 0
    print("%-36s %9s %9s %9s  %s" % ("line", "seconds", "peak MB", "limit MB", "verdict"))
    for row in ROWS:
        run = row.run(driver)
        verdict = []
        if run.timed_out:
            verdict.append("killed by the hang guard")
        elif run.answers != row.answers:
            verdict.append("answered %r" % [a[:60] for a in run.answers])
        if run.seconds > TARGET_SECONDS:
            verdict.append("slower than %g s" % TARGET_SECONDS)
        if run.max_rss > row.memory:
            verdict.append("over its memory")
        missed += bool(verdict)
        print("%-36s %9.2f %9d %9d  %s" % (row.name, run.seconds, run.max_rss // MB, row.memory // MB,
                                          "; ".join(verdict) or "ok"), flush=True)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
