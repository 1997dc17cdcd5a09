#!/usr/bin/env python3
"""Writes regex_compile_patterns.txt, the patterns that bench-regex_compile
compiles: those of the default rows of regex_ordinary.py (sizes 1, 10 and 50
MB), each distinct pattern once, in the order of the rows, split into the
ordinary ones and its lexers (the Python tokenizer, the SQL keyword lexers,
the key=value alternations and the rows of fields, one named line each).
Patterns are taken from regex_ordinary.table(), so that the list follows the
rows; run it again when they change.

Usage: regex_compile_patterns.py [--check]  (--check: fail if the file is stale)
"""
import argparse
import ast
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import regex_ordinary  # noqa: E402

OUT = os.path.join(HERE, "regex_compile_patterns.txt")

# A lexer's line is named by what its row says of it.
LEXER_NAMES = [
    (r"Python tokenizer", lambda m: "python_tokenizer"),
    (r"(\d+)-group SQL keyword lexer", lambda m: "sql_keywords_" + m.group(1)),
    (r"([\d,]+) named key=value groups", lambda m: "key_value_" + m.group(1).replace(",", "")),
    (r"([\d,]+) fields", lambda m: "fields_" + m.group(1).replace(",", "")),
]


def lexer_name(what):
    for shape, name in LEXER_NAMES:
        m = re.match(shape, what)
        if m:
            return name(m)
    sys.exit("no name for the lexer row %r" % what)


def checked(pattern):
    # One pattern a line, tab-separated from its kind: a control character
    # would break the line.
    if any(ord(c) < 0x20 or c == "\x7f" for c in pattern):
        sys.exit("a pattern holds a control character: %r" % pattern[:80])
    return pattern


def text():
    rows = regex_ordinary.table(1.0, regex_ordinary.DEFAULT_SIZES)
    patterns = list(dict.fromkeys(ast.literal_eval(row.args[0]) for row in rows))
    lexers = {pattern: lexer_name(what) for what, pattern, *_ in regex_ordinary.LEXERS}
    ordinary = [p for p in patterns if p not in lexers]
    in_rows = [p for p in patterns if p in lexers]
    lines = ["# Written by regex_compile_patterns.py from the %d default rows of regex_ordinary.py:" % len(rows),
             "# their %d distinct patterns, %d ordinary and %d lexers. One a line:" % (
                 len(patterns), len(ordinary), len(in_rows)),
             "# ordinary<TAB>PATTERN or lexer<TAB>NAME<TAB>PATTERN, the pattern to the line's end."]
    lines += ["ordinary\t" + checked(p) for p in ordinary]
    lines += ["lexer\t%s\t%s" % (lexers[p], checked(p)) for p in in_rows]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true", help="fail if the file differs from the rows")
    options = parser.parse_args()
    new = text()
    if options.check:
        with open(OUT, encoding="utf-8") as f:
            if f.read() != new:
                sys.exit("regex_compile_patterns.txt is stale: run regex_compile_patterns.py")
        return 0
    with open(OUT, "w", encoding="utf-8") as f:
        f.write(new)
    return 0


if __name__ == "__main__":
    sys.exit(main())
