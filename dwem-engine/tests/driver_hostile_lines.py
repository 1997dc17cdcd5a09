#!/usr/bin/env python3
"""Hostile driver lines, each run in a fresh driver in its mode: each answers
its expected line (CPython's value, or the error of the runtime's bound or
limit) within the memory of its row, peak resident memory measured.

The lines are those that once passed the size bound, took seconds to hours,
or ended the driver: texts built past the bound (at most 500 MB each), text
search with a long needle, regular expressions that backtrack without end,
a polynomial power past the bound, a line longer than the driver reads (at
most 1 GB each). Their time is not checked here, only a hang guard; the
benchmark bench/driver_hostile_lines.py runs the same table and times it.
Not run under the address sanitizer, whose memory is not the driver's.

Usage: driver_hostile_lines.py DWEM_EVAL
"""
import sys

from driver_support import long_line, run_driver

MB = 10**6
GB = 10**9
HANG_GUARD = 90  # seconds; each line should take well under 5
OVERFLOW = "error Overflow: "  # the size bound's error
REGEX_LIMIT = "error Other: re.error: match limit exceeded"  # the regular expression's work limit
NEEDLE = "O(O('a','*',1000000),'+','b')"  # a long needle that almost matches everywhere in 'a' * 2000000


class Row:
    """lines: texts, or the pieces of a line too long to write here; answers: what the driver writes."""

    def __init__(self, name, lines, answers, memory, mode="py"):
        self.name = name
        self.lines = lines
        self.answers = answers
        self.memory = memory
        self.mode = mode

    def run(self, driver):
        # A generator of pieces is used up by a run: build the lines anew.
        lines = [line() if callable(line) else line for line in self.lines]
        # A refusal at the regular expressions' clock, whose ceiling is CPU
        # time, comes at a hundredth of it: soon, and on a machine four
        # times faster too.
        args = [self.mode, "--clock-scale", "0.01"] if REGEX_LIMIT in self.answers else [self.mode]
        return run_driver(driver, args, lines, HANG_GUARD, keep=200)


ROWS = [
    # Texts past the bound, refused before or while they are built.
    Row("json of control characters", ["json [O('\\x01', '*', 134000000)]"], [OVERFLOW], 500 * MB),
    Row("upper case three times longer", ["len M(O('ΐ', '*', 67108864), 'upper')"], [OVERFLOW], 500 * MB),
    # Text search with a long needle, linear as CPython's.
    Row("find", ["repr M(O('a','*',2000000),'find',%s)" % NEEDLE], ["-1"], GB),
    Row("count", ["repr M(O('a','*',2000000),'count',%s)" % NEEDLE], ["0"], GB),
    Row("index", ["repr M(O('a','*',2000000),'index',%s)" % NEEDLE], ["error Value: substring not found"], GB),
    Row("split", ["len M(O('a','*',2000000),'split',%s)" % NEEDLE], ["1"], GB),
    # One work budget for a whole regular expression operation on PCRE2.
    Row("re.search from every start", ["re.search '(?:a|b)*[cd]$' O('ab','*',5000000)"], [REGEX_LIMIT], GB),
    # Linear once the engine looks for the letter that every match needs.
    Row("re.search without the last letter", ["re.search 'a*b' O('a','*',10000000)"], ["None"], GB),
    Row("re.sub backtracking at each match",
        ["re.sub '(a|aa)+c$|b' '' O('aaaaaaaaaaaaaaaaaaaaaaaaaaaab','*',1000)"], [REGEX_LIMIT], GB),
    # The same without the "$", on the linear-time engine: linear, answered.
    Row("re.search from every start, linear", ["re.search '(?:a|b)*[cd]' O('ab','*',5000000)"], ["None"], GB),
    Row("re.search backtracking at every start, linear",
        ["re.search '(a|aa)+c|b' O('aaaaaaaaaaaaaaaaaaaaaaaaaaaa','*',1000)"], ["None"], GB),
    # Substitutions whose result passes the bound (the second by its repr's quotes).
    Row("re.sub at every position", ["re.sub '' '' O('a','*',134217727)"], [OVERFLOW], GB),
    Row("re.sub doubling", ["re.sub 'a' 'bb' O('a', '*', 67108864)"], [OVERFLOW], GB),
    # A polynomial power refused before the work.
    Row("polynomial power", ["repr O(F('Poly',S('x+y+1'),Symbol('x'),Symbol('y')),'**',256)"],
        ["error Unsupported: expression too large"], GB),
    # A line longer than the driver reads, and the line after it.
    Row("700 MB line", [lambda: long_line(b"repr '", 700 * 2**20, b"a"), "op 1 + 2"], [OVERFLOW, "3"], GB),
    # A lone surrogate is not printable: its repr escapes it.
    Row("lone surrogate", ["repr '\\ud800'"], ["'\\ud800'"], GB),
]


def main():
    driver = sys.argv[1]
    failures = []
    for row in ROWS:
        run = row.run(driver)
        if run.timed_out:
            failures.append("%s: no answer within %d s" % (row.name, HANG_GUARD))
            continue
        if run.status != 0 or run.answers != row.answers:
            failures.append("%s: status %d, answers %r (%s bytes), expected %r; %s"
                            % (row.name, run.status, run.answers, run.lengths, row.answers, run.stderr))
        if run.max_rss > row.memory:
            failures.append("%s: %d MB resident, more than %d MB" % (row.name, run.max_rss // MB, row.memory // MB))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
