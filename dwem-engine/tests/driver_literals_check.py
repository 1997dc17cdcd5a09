#!/usr/bin/env python3
"""The engine driver reads string literals as Python 3.11 reads them: every
literal of data/driver_string_literals.txt answers `repr` with CPython's repr
of its value, or with an input error where CPython refuses the literal; and
literals in use (a pattern's escapes reach the regular expression as Python
passes them), with the driver's own messages for a literal it refuses; and
a line that is not strict UTF-8 is refused as a whole.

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
    # Escapes may give a surrogate, as Python reads them; two stay two code points.
    "len '\\ud83d\\ude00'": "2",
    "repr ['a\\ud800b', '\\U0000dfff']": "['a\\ud800b', '\\udfff']",
}

NOT_UTF8 = "error input: invalid UTF-8"

# Lines as raw bytes. A line is Python source, which must be strict UTF-8:
# a malformed byte anywhere in it refuses the line, not only inside a string;
# a well-formed one is read as its code point.
BYTE_LINES = {
    b"len 'a\xC3b'": NOT_UTF8,  # lead byte without its continuation
    b"repr 'a\xFFb'": NOT_UTF8,  # never a UTF-8 byte
    b"len '\xED\xA0\x80'": NOT_UTF8,  # an encoded surrogate
    b"repr '\xED\xBF\xBF'": NOT_UTF8,  # the last surrogate
    b"repr '\xC0\xAF'": NOT_UTF8,  # overlong two-byte form
    b"repr '\xE0\x80\xAF'": NOT_UTF8,  # overlong three-byte form
    b"repr '\xF0\x8F\xBF\xBF'": NOT_UTF8,  # overlong four-byte form
    b"repr '\xF4\x90\x80\x80'": NOT_UTF8,  # above U+10FFFF
    b"repr '\xF5\x80\x80\x80'": NOT_UTF8,  # no such lead byte
    b"repr 'a\x80'": NOT_UTF8,  # stray continuation byte
    b"repr 'a\xE2\x82'": NOT_UTF8,  # truncated before the quote
    b"repr 'a' \xE2\x82": NOT_UTF8,  # truncated at the end of the line
    b"repr r'\xE9'": NOT_UTF8,  # raw strings too
    b"repr '\\N{BULLET}\xFF'": NOT_UTF8,  # after an escape
    b"op 1 \xC3 2": NOT_UTF8,  # outside any literal
    b"format 1.5 \xFF": NOT_UTF8,  # in a format spec, read as it stands
    b"\xC3\xA9 1": "error input: unknown operation \u00e9",  # well-formed: read as before
    b"len '\xED\x9F\xBF\xEE\x80\x80'": "2",  # U+D7FF and U+E000, either side of the surrogates
    b"len '\xC2\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF'": "3",  # U+0080, U+10000, U+10FFFF
    b"op '\\ud800' == '\xED\xA0\x80'": NOT_UTF8,  # the escape is a value, the raw bytes are not
    b"repr 'a\xFF'\r": NOT_UTF8,  # a line ended by CR LF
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
    cases += BYTE_LINES.items()
    lines = [line if isinstance(line, str) else [line + b"\n"] for line, _ in cases]
    run = run_driver(driver, ["py"], lines, TIMEOUT)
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
