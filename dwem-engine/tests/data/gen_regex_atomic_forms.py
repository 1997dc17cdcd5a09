#!/usr/bin/env python3
"""Writes regex_atomic_forms.txt: CPython's answers to the atomic groups and
possessive repetitions that py_regex_pcre2_quirks_test.cpp builds from the
same parts: what comes before the group (an item that may or may not
overlap its first character, or nothing), the group (atomic, or a group
repeated possessively; plain, capturing, of overlapping alternatives; with a
greedy repetition inside, one that gives back to what follows it too, a lazy
or a possessive one; one that may match nothing, or whose first or middle
alternative may) and what follows. Run with
CPython 3.11 or later: python3 gen_regex_atomic_forms.py > regex_atomic_forms.txt

CPython gives up passes of some possessive repetitions of groups that its
own atomic groups try ((?:a+){2}+ finds nothing in aa, (?>(?:a+){2}) finds
(0, 2)), as PCRE2 and Perl do not: each case is answered by its twin with
the repetition written as an atomic group, and where CPython's own answer
differs, the line carries it as a fourth field."""
import itertools
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_regex_pcre2_quirks import matches, span  # noqa: E402

BEFORE = ['', 'a+', 'a?', 'x?', 'a+?', r'\w+', '[ab]*', 'b+']
BODY = ['a', 'a*', 'a+?', 'ab|a', r'\w+|\w', '.*|', 'a|', '(a|b)+', 'a++', 'a+b?', r'\w+x', '[ab]+a', '(?:a+)?b',
        '|a', 'b||a', '(|a)b?', 'x{0}|a', 'a*|b', 'b|a?|x']
# Each group as Python writes it and as its atomic twin.
GROUPS = [('(?>{B})', '(?>{B})'), ('(?:{B})?+', '(?>(?:{B})?)'), ('(?:{B})*+', '(?>(?:{B})*)'),
          ('(?:{B})++', '(?>(?:{B})+)'), ('(?:{B}){1,2}+', '(?>(?:{B}){1,2})'),
          ('(?:{B}){0,2}+', '(?>(?:{B}){0,2})'), ('({B})?+', '(?>({B})?)'), ('({B}){2}+', '(?>({B}){2})'),
          ('(?>({B}))', '(?>({B}))'), ('(?:{B}){2}+', '(?>(?:{B}){2})'), ('(?>{B})*', '(?>{B})*'),
          ('(?=({B}))', '(?=({B}))')]
AFTER = ['a', 'x', 'b', '', '(?=a)', r'\Z']
TEXTS = ['aa', 'aab', 'abx', 'xaax', 'ab-a ba']
# Lines of the report, each with a few texts.
LINES = [(r'\d+(?:,\d{3})*+0', ['100', '1,0000', '12,345,6780']), (r'x?(?:a)*+x', ['x x', 'xaax']),
         (r'\s*(?:,\s*)*+\s', ['a  b', 'a , ,  b']), (r'x?(?>(?:a)*)x', ['x', 'ax']),
         (r'(?:\w+|\w){1}+x', ['abx', 'a x']), (r'(?:\.+?){3,6}+0', ['.........0X0']), (r'(a+){3}+', ['aaa', 'aaaa'])]


def cases():
    for before, body, (group, twin), after in itertools.product(BEFORE, BODY, GROUPS, AFTER):
        yield (before + group.replace('{B}', body) + after, before + twin.replace('{B}', body) + after, TEXTS)
    for pattern, texts in LINES:
        twin = re.sub(r'\((\?:)?(.*)\)(\{\d+(?:,\d*)?\}|[*+?])\+', r'(?>(\1\2)\3)', pattern)
        yield pattern, twin, texts


def answer(pattern, text):
    p = re.compile(pattern)
    found = matches(p, text)
    sub, pieces, written = '', [], 0
    for m in found:
        sub += text[written:m.start()] + '<' + m.group() + '>'
        pieces += [text[written:m.start()], *m.groups()]
        written = m.end()
    sub += text[written:]
    pieces.append(text[written:])
    return repr(([(m.span(), m.groups()) for m in found], span(p.match(text)), span(p.fullmatch(text)), sub, pieces))


def main():
    out = sys.stdout
    out.write('# CPython\'s answers to the atomic and possessive cases of py_regex_pcre2_quirks_test.cpp,\n'
              '# written by gen_regex_atomic_forms.py: one JSON array a line, [pattern, text, expected],\n'
              '# expected being the repr of ([(span, groups()) of each match], match span, fullmatch span,\n'
              '# sub with <\\g<0>>, split) as CPython answers the pattern\'s atomic twin; a fourth field\n'
              '# holds CPython\'s own answer where it differs. The matches follow the runtime\'s own rule\n'
              '# of iteration (see regex_cases.txt).\n')
    for pattern, twin, texts in cases():
        for text in texts:
            expected, own = answer(twin, text), answer(pattern, text)
            out.write(json.dumps([pattern, text, expected] + ([own] if own != expected else []), ensure_ascii=False) + '\n')


if __name__ == '__main__':
    main()
