#!/usr/bin/env python3
"""The engine driver reads string literals as Python 3.11 reads them: every
literal of data/driver_string_literals.txt answers `repr` with CPython's repr
of its value, or with an input error where CPython refuses the literal; and
literals in use (a pattern's escapes reach the regular expression as Python
passes them), with the driver's own messages for a literal it refuses.

Usage: driver_literals_check.py DWEM_EVAL
"""
import os
import sys

from driver_support import run_driver

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "driver_string_literals.txt")
TIMEOUT = 60  # a hang guard only
REFUSED = "error input: "

# Whole lines and their answers.
LINES = {
    # A pattern's \w is a backslash and a w, not a w.
    "re.search '\\w+' 'ab'": "((0, 2), ())",
    "re.sub r'(\\w)\\1' r'<\\1>' 'xaabb'": "'x<a><b>'",
    "re.search '\\N{BULLET}+' 'a••'": "((1, 3), ())",
    "repr Symbol(r'x')": "x",
    # The last code point (whose repr the runtime writes as it is, unlike CPython).
    "len '\\U0010FFFF'": "1",
    # The column is that of the escape's backslash, or of the end of an unterminated line.
    "repr '\\x4'": "error input: bad escape at column 7",
    "repr ['a', '\\U00110000']": "error input: bad escape at column 13",
    "repr 'ab\\N{NO SUCH CHARACTER}'": "error input: unknown character name at column 9",
    "repr r'\\'": "error input: unterminated string at column 10",
    "repr '''a''": "error input: unterminated string at column 12",
    # Literals side by side are two values, not one text: each is an argument.
    "repr 'a' 'b'": "error input: unexpected text at column 10",
}


def read_table():
    rows = []
    with open(TABLE, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            literal, answer = line.rstrip("\n").split("\t")
            rows.append((literal, answer))
    return rows


def main():
    driver = sys.argv[1]
    failures = []
    cases = [("repr " + literal, answer) for literal, answer in read_table()] + list(LINES.items())
    run = run_driver(driver, ["py"], [line for line, _ in cases], TIMEOUT)
    if run.status != 0 or len(run.answers) != len(cases):
        failures.append("status %d, %d answers to %d lines; %s" % (run.status, len(run.answers), len(cases), run.stderr))
    for (line, expected), got in zip(cases, run.answers):
        if expected == "refused" and got.startswith(REFUSED):
            continue
        if got != expected:
            failures.append("%s: answered %r, expected %r" % (line, got, expected))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
