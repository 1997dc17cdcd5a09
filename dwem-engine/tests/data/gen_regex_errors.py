#!/usr/bin/env python3
"""Writes regex_errors.txt: refused patterns, the message the runtime gives
for each beside CPython's, as py_regex_syntax_test.cpp reads them.

Each fault stands alone and after what CPython reads and PCRE2 would read
otherwise or refuse (\\u, \\U, \\N{name}, (?a), (?u), (?xx), an escaped pair in
a comment, a "[" or "]" in a class, {,n}), and inside a group with flags of
its own: the message names the fault whatever the pattern holds before it.
Escapes that neither CPython nor the runtime reads are refused in CPython's
words ("bad escape \\l"). Where the runtime's message is its own (PCRE2's,
for a construct the runtime reads as PCRE2 does, or a refusal CPython does
not make, as a count over PCRE2's most, 65,535), the row says why.
Run with CPython 3.11: python3 gen_regex_errors.py > regex_errors.txt"""
import json
import re
import sys
import warnings

# Before the fault: CPython reads each, and PCRE2 reads it otherwise or not.
PREFIXES = ['', '\\u0041', '\\U00000041', '\\N{LATIN SMALL LETTER A}', '(?a)', '(?u)', '(?xx)[ ]', '(?#\\))',
            '(?x)#\\\nz\n', '[[]', '[]a]', '[\\ud800a]', 'x{,2}', '(?x) ']
# Around the fault, with the prefixes alone.
GROUPS = [('(?a:', ')'), ('(?u:', ')'), ('(?x:', ')'), ('(', ')')]

TOO_BIG = ('number too big in {} quantifier', "PCRE2's most count is 65,535")
OWN = "the runtime's message, where it has one of its own"
PCRE2_READ = "PCRE2's message for its own construct, which the runtime reads"

# (fault, the runtime's message where it is not CPython's, why).
FAULTS = [(r'\%s' % c, None, None) for c in 'CFIJLMOTYijlmqy']
FAULTS += [(r'[\%s]' % c, None, None) for c in 'ABCFGIJKLMORTYZijklmqyz']
FAULTS += [
    (r'[\N]', None, None), (r'[a\N{x]', None, None), (r'\X', None, None), (r'[\X]', None, None), ('a\\', None, None),
    (r'\u12', None, None), (r'[\U0011ffff]', None, None), (r'\N{NOT A NAME}', None, None),
    ('(?#a\\', None, None), ('(?au)', None, None), ('(?-a:x)', None, None), ('(?L)', None, None),
    ('(?i-u:x)', None, None),
    ('a{70000}', *TOO_BIG), ('a{,70000}', *TOO_BIG), ('a{70000,}', *TOO_BIG), ('a{2,70000}', *TOO_BIG),
    ('a{65536}', *TOO_BIG), ('[a]{0,65536}?', *TOO_BIG), ('(?:ab){99999}+', *TOO_BIG),
    (r'\u0041{70000}', *TOO_BIG), ('a{4294967295}', *TOO_BIG),
    ('a{3,2}', 'numbers out of order in {} quantifier', OWN),
    ('[z-a]', 'range out of order in character class', OWN),
    (r'[\u0062-\u0061]', 'range out of order in character class', OWN),
    (r'[\d-z]', 'invalid range in character class', OWN),
    ('(?#a', 'missing ) after (?# comment', OWN), ('(?#\\)', 'missing ) after (?# comment', OWN),
    ('a**', 'quantifier does not follow a repeatable item', OWN),
    ('(?<1a>x)', 'subpattern name must start with a non-digit', OWN),
    (r'\k', r'\k is not followed by a braced, angle-bracketed, or quoted name', PCRE2_READ),
    (r'\o', r'missing opening brace after \o', PCRE2_READ),
    (r'[\x{}]', r'digits missing in \x{} or \o{}', PCRE2_READ),
    (r'[\o{8}]', r'non-octal character in \o{} (closing brace missing?)', PCRE2_READ),
    (r'\p', r'malformed \P or \p sequence', PCRE2_READ),
    ('(?i^)', 'unrecognized character after (? or (?-', PCRE2_READ),
    ('(?i-m-s)', 'invalid hyphen in option setting', PCRE2_READ),
]
# Faults at the pattern's end, which a group's ")" would end or lengthen
# (\p) is PCRE2's property ")").
AT_END = {'a\\', '(?#a\\', '(?#a', '(?#\\)', '\\p'}


def cpython(pattern):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter('ignore')
            re.compile(pattern)
    except re.error as e:
        return 're.error: ' + e.msg
    except (ValueError, OverflowError) as e:
        return '%s: %s' % (type(e).__name__, e)
    return 'accepted'


def main():
    out = sys.stdout
    out.write('# Refused patterns, for py_regex_syntax_test.cpp, written by gen_regex_errors.py: one JSON\n'
              '# array a line, [pattern, the runtime\'s message, CPython\'s refusal ("accepted" where it\n'
              '# takes the pattern)], and where the two differ, why, last.\n')
    seen = set()
    for fault, own, why in FAULTS:
        patterns = [p + fault for p in PREFIXES]
        if fault not in AT_END:
            patterns += [open_ + fault + close for open_, close in GROUPS]
        for pattern in patterns:
            if pattern in seen:
                continue
            seen.add(pattern)
            theirs = cpython(pattern)
            if own is None:
                assert theirs.startswith('re.error: '), (pattern, theirs)
                out.write(json.dumps([pattern, theirs[len('re.error: '):], theirs]) + '\n')
            else:
                out.write(json.dumps([pattern, own, theirs, why]) + '\n')


if __name__ == '__main__':
    main()
