#!/usr/bin/env python3
r"""Writes driver_string_literals.txt: string literals as `dwem-eval py` reads
them, with CPython's value of each (its repr), or "refused" where CPython
refuses the literal. The literals take every kind of escape, escapes that
Python does not know (which keep their backslash), raw, prefixed and
triple-quoted strings, and what ends a string early or not at all.

Run with CPython 3.11: gen_driver_string_literals.py > driver_string_literals.txt
"""
import ast
import sys
import warnings

LITERALS = [
    # Plain text, and the escapes of one character.
    r"'abc'", r'"it\'s"', r"''", r"'é€😀'", r"'\a\b\f\n\r\t\v'", r"'\\'", r"'\''", r'"\""', r"'\"'",
    r'"\'"', r"'\\w'", r"'\\\w'", r"'a\\\\'",
    # Escapes that Python does not know keep their backslash.
    r"'\w+'", r"'\d\s\Z'", r"'\q'", r"'\ '", r"'\é'", r"'\8'", r"'\9'", r"'\X41'", r"'\{'",
    # Octal: one to three digits, up to 0o777.
    r"'\0'", r"'\00'", r"'\000'", r"'\0000'", r"'\08'", r"'\1'", r"'\7'", r"'\18'", r"'\101'", r"'\1011'",
    r"'\400'", r"'\777'",
    # \x, \u and \U take exactly 2, 4 and 8 hex digits, to U+10FFFF.
    r"'\x41'", r"'\xe9'", r"'\xE9'", r"'\x414'", r"'\x4'", r"'\x'", r"'\xg0'", r"'\x+1'",
    r"'\u00e9'", r"'\u20AC'", r"'\u123456'", r"'\ud800'", r"'\u12'",
    r"'\U0001F600'", r"'\U000E0100'", r"'\U00110000'", r"'\UFFFFFFFF'", r"'\U0001F60'",
    # \N{name}: names and aliases in either case, but Hangul syllables and
    # unified ideographs in capitals only; no named sequences.
    r"'\N{BULLET}'", r"'\N{bullet}'", r"'\N{LATIN SMALL LETTER E WITH ACUTE}'", r"'\N{LATIN CAPITAL LETTER GHA}'",
    r"'\N{LF}'", r"'\N{HANGUL SYLLABLE GA}'", r"'\N{hangul syllable ga}'", r"'\N{CJK UNIFIED IDEOGRAPH-04E00}'",
    r"'x\N{BULLET}\N{BULLET}y'", r"'\N{NO SUCH CHARACTER}'", r"'\N{ BULLET}'",
    r"'\N{LATIN CAPITAL LETTER A WITH MACRON AND GRAVE}'", r"'\N{}'", r"'\N'", r"'\N{BULLET'", r"'\NBULLET'",
    r'"\N{a\'b}"',
    # Raw strings: a backslash keeps itself and the character after it.
    r"r'\w+'", r"R'\n'", r'r"\""', r"r'\''", r"r'a\\'", r"r'\N{BULLET}'", r"r'\x4'", r"r''", r"r'\'", r"r'a\\\'",
    # Other prefixes and triple quotes.
    r"u'\x41'", r'U"a"', r"'''it's'''", r'""""a" b"""', r"''''''", r"'''a\''''", r"''''",
    # Strings that do not end.
    r"'abc", r"'abc\'", r'"a' + "'",
    # Strings inside other values.
    r"""['\w', r'\'', "x"]""", r"('\101', R'\101', '\N{BULLET}')",
]


def repr_agrees(value):
    """Whether the runtime's repr of the value is CPython's: it writes every
    code point beyond ASCII as it is, but for surrogates."""
    if isinstance(value, (list, tuple)):
        return all(repr_agrees(v) for v in value)
    return all(c.isascii() or c.isprintable() or 0xD800 <= ord(c) <= 0xDFFF for c in value)


def main():
    warnings.simplefilter("ignore")  # Python warns of the escapes it does not know, and reads them
    print("# A string literal, tab, CPython's repr of its value or \"refused\".")
    print("# Written by gen_driver_string_literals.py; not to be edited by hand.")
    for literal in LITERALS:
        assert "\t" not in literal and "\n" not in literal
        try:
            value = ast.literal_eval(literal)
            assert repr_agrees(value), literal
            answer = repr(value)
        except SyntaxError:
            answer = "refused"
        print("%s\t%s" % (literal, answer))


if __name__ == "__main__":
    sys.exit(main())
