#!/usr/bin/env python3
"""Times the regular-expression and strip lines of
dwem-engine/tests/regex_lines.py in the runtime (`dwem-eval py`, a fresh driver
each) and, in the same run, in CPython, and prints both times, their ratio and
whether the runtime's answer is the expected one. With --peer, a second
driver (a build of another commit) runs each line too, so that two builds are
compared side by side. Lines that CPython takes hours on (the refused ones)
are not run in CPython. The lines of BENCH_ONLY (texts near 125 MB, refusals
that some builds take minutes on) run here only, not in the ctest driver.

Usage: regex_lines.py [--peer DWEM_EVAL] [--only SUBSTRING] [DWEM_EVAL]
       (default build/bin/dwem-eval)
       regex_lines.py --write-expected  (regenerates the expected answers from CPython)
"""
import argparse
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "dwem-engine", "tests")
sys.path.insert(0, TESTS)
import regex_lines  # noqa: E402

EXPECTED = os.path.join(TESTS, "data", "regex_lines.txt")
TIMEOUT = 300


def run_driver(driver, row):
    start = time.monotonic()
    try:
        out = subprocess.run([driver, "py"], input=(row.line() + "\n").encode(), capture_output=True,
                             timeout=TIMEOUT).stdout
    except subprocess.TimeoutExpired:
        return None, TIMEOUT
    return out.decode("utf-8", "surrogateescape").rstrip("\n"), time.monotonic() - start


def run_cpython(row):
    """CPython's answer, timed as the driver is: a fresh process that builds the
    texts, does the work and writes the answer."""
    # The row comes on stdin as JSON: a text of random letters, a MB long, passes
    # the bound on one argument, and CPython reads a long line of source for seconds.
    script = ("import json, sys; sys.path.insert(0, %r); import regex_lines; "
              "row = regex_lines.Row(*json.loads(sys.stdin.read()), None); print(regex_lines.python_answer(row))"
              % TESTS)
    start = time.monotonic()
    out = subprocess.run([sys.executable, "-c", script], input=json.dumps([row.name, row.op, row.args]).encode(),
                         capture_output=True, check=True).stdout
    return out.decode("utf-8", "surrogateescape").rstrip("\n"), time.monotonic() - start


def write_expected():
    lines = ["# CPython's answers to the rows of regex_lines.py (long ones as sha256:HEX:LENGTH),",
             "# and the answers of regex_lines.PLAIN_ANSWERS, which take CPython hours;",
             "# rows not listed are refused with the regular expression's work limit.",
             "# Written by bench/regex_lines.py --write-expected."]
    for name, op, args, cpython in regex_lines.TABLE + regex_lines.BENCH_ONLY + regex_lines.random_rows():
        if name in regex_lines.PLAIN_ANSWERS:
            lines.append("%s\t%s" % (name, regex_lines.PLAIN_ANSWERS[name]))
            continue
        if not cpython:
            continue
        answer, seconds = run_cpython(regex_lines.Row(name, op, args, None))
        lines.append("%s\t%s" % (name, regex_lines.digest(answer)))
        print("%-40s %8.2f s" % (name, seconds), flush=True)
    with open(EXPECTED, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("driver", nargs="?", default="build/bin/dwem-eval")
    parser.add_argument("--peer")
    parser.add_argument("--only")
    parser.add_argument("--write-expected", action="store_true")
    options = parser.parse_args()
    if options.write_expected:
        write_expected()
        return 0
    wrong = 0
    print("Each line in a fresh process, texts built, answer written; ratios: ours / CPython, ours / peer.")
    print("%-36s %9s %9s %9s %7s %7s  %s" % ("line", "ours s", "peer s", "CPython s", "ratio", "/peer", "answer"))
    for row in regex_lines.rows(EXPECTED):
        if options.only and options.only not in row.name:
            continue
        answer, ours = run_driver(options.driver, row)
        peer = run_driver(options.peer, row)[1] if options.peer else None
        cpython = run_cpython(row)[1] if row.cpython else None
        ok = answer is not None and regex_lines.digest(answer) == row.expected
        wrong += not ok
        print("%-36s %9.3f %9s %9s %7s %7s  %s" % (
            row.name[:36], ours, "-" if peer is None else "%.3f" % peer,
            "-" if cpython is None else "%.3f" % cpython,
            "-" if cpython is None else "%.2f" % (ours / cpython),
            "-" if peer is None else "%.2f" % (ours / peer),
            "ok" if ok else "WRONG: %r" % (answer or "")[:80]), flush=True)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
