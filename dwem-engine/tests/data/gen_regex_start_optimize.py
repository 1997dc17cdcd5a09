#!/usr/bin/env python3
"""Writes regex_start_optimize.txt: CPython's answers to patterns that open
with a look-ahead, from which PCRE2 10.42's start-of-match optimisations
read a first code unit. Two faults follow. The look-ahead's letter is
counted as matched: the required code unit (the last literal every match
holds) is looked for only after it, and the shortest length reckoned with
both, so a match that holds the letter once is missed ((?=a)x*a found nothing
in "ca"). And where the look-ahead's alternatives open with the letter, one
in either case ((?=a|[aA]): a class of both cases is a caseless letter), the
first one's case is kept ((?=a|[aA])\w found nothing in "A").

The shapes: a look-ahead (positive or negative; a literal, a class, an
alternation or a dot inside) at the start or after anchors, boundaries, flag
settings and other assertions; then items that may match nothing; then one or
two literals or classes, the look-ahead's letter among them. Also such shapes
inside groups and alternations, and look-aheads whose alternatives open with
the letter in either case. Run with CPython 3.11 or later (possessive and
atomic forms): python3 gen_regex_start_optimize.py > regex_start_optimize.txt"""
import itertools
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_regex_pcre2_quirks import matches, span  # noqa: E402

# The look-ahead's letter is "a" throughout: alone, after another letter,
# before a letter and before a mark, repeated, after x and y (which the
# middles take), in the other case, at a line's start; "bA" holds no "a".
TEXTS = ['a', 'ca', 'ab', 'a.b', 'aba', 'cxya', 'bA', 'Aa', 'c\na', 'ab\nca']

LOOKS = ['(?=a)', '(?=[a])', '(?=[ab])', '(?=a|b)', '(?=ab|a)', '(?=a.)', '(?=.)', '(?=A)', '(?=(a))', '(?=aa)',
         '(?!b)', '(?!a)', '(?![bc])', '(?!.)']
TAILS = ['a', 'A', '[a]', '[ab]', '[aA]', 'aa', 'ab', 'ba', 'a+', 'a+?', 'a*', 'ab?', 'a$', r'a\b', '(?i:a)', r'\w',
         'b', '[^b]']
# Anchors, boundaries, flag settings and other assertions before the look-ahead.
BEFORE = ['', '^', r'\A', r'\b', r'\B', '(?m)^', '(?i)', '(?s)', '(?m)', r'(?i)\B', '(?<!b)', '(?!b)']
# What may match nothing between the look-ahead and the letters; x+ and
# nothing at all, which may not, for contrast.
MIDDLES = ['', 'x*', 'x?', '[xy]*', '(?:x)*', 'x{0,2}', 'x*?', 'x??', 'x{0,2}?', '(?:xy)*', '(x)*', '(?:x|y)*',
           '(?:x|)', 'x*y?', r'\b', 'x{0}', '(?:x*)', 'x*+', '(?>x*)', '(?:x)*?', 'x+']

# Shapes inside groups and alternations, and the reports' own lines, each
# with the texts that show it.
SHAPES = [
    ('(?:(?=a)b*a|z)', TEXTS), ('(?:z|(?=a)b*a)', TEXTS), ('(?:(?=a)x*a|(?=a)y*a)', TEXTS), ('((?=a)x*a)', TEXTS),
    ('(?:(?=a)x*)a', TEXTS), ('(?:(?=a))x*a', TEXTS), ('(?=a)(?:x*a)', TEXTS), ('(?=a)(?:x*|y)a', TEXTS),
    ('(?=a)x*a|z', TEXTS), ('z|(?=a)x*a', TEXTS), ('(?=a)x*a|(?=a)y*a', TEXTS), ('(?:(?=a)x*a)+', TEXTS),
    ('(?:(?=a)x*a)?b', TEXTS), ('(?:(?=a)x*a){2}', TEXTS), ('(?=a)(?=[ab])x*a', TEXTS), ('(?=[ab])(?=a)x*a', TEXTS),
    ('(?=a)x*(?:a)', TEXTS), ('(?=a)x*(a)', TEXTS), ('(?=a)x*(?P<n>a)', TEXTS), ('(?=a)x*a(?=b)', TEXTS),
    ('(?=a)x*(?=a)a', TEXTS), ('(?=(?=a)a)x*a', TEXTS), ('(?=a)x*(?:a|ab)', TEXTS), ('(?=a)x*(?:a|a)', TEXTS),
    ('(?=a)x*[a]{1,2}', TEXTS), ('(?=a)x*a{2}', TEXTS), ('(?i:(?=a))x*a', TEXTS), ('(?i:(?=a)x*a)', TEXTS),
    ('(?=a)x*(?i:A)', TEXTS), ('(?x) (?=a) x* a', TEXTS), ('(?x) (?=a) # a\n x* a', TEXTS),
    # What stands between the look-ahead and the items that may match nothing,
    # and what holds the look-ahead.
    (r'(?=a)\bx*a', TEXTS), ('(?=a)(?!b)x*a', TEXTS), ('(?=a)(?<!b)x*a', TEXTS), ('(?=a)(?#c)x*a', TEXTS),
    ('(?=a)(?:x?|y*)a', TEXTS), ('(?=a)(?:(?:x)*)a', TEXTS), ('(?=a)(?>x*)+a', TEXTS), ('(?<=c)(?=a)x*a', TEXTS),
    ('(?:(?<!b)(?=a))x*a', TEXTS), ('((?=a))x*a', TEXTS), ('(?P<n>(?=a))x*a', TEXTS), ('(?>(?=a))x*a', TEXTS),
    ('(?:(?=a)|(?=a))x*a', TEXTS), ('(?:(?=a))+x*a', TEXTS), ('(?=a)x*\\x61', TEXTS), ('(?=\\x61)x*a', TEXTS),
    ('(?=h)x*h', ['the', 'h', 'hh']), ('(?=a)b*a', ['ca', 'bca']),
    # The letter beyond ASCII: its first and last bytes differ.
    ('(?=é)x*é', ['é', 'cé', 'xé', 'éé']), ('(?=é)x*[é]', ['é', 'cé']),
    # Digits and blanks, as a lexer writes them.
    (r'(?=\d)\s*\d', ['1', 'x1', ' 1', 'x 1']), ('(?=1)\\s*1', ['1', 'x1', ' 1', 'x 1']),
    ('(?=-)\\s*-', ['-', 'x-', 'x -']), ('(?=#)[ \\t]*#', ['#', 'x#', 'x #']),
    # The look-ahead's alternatives open with the letter in either case: a
    # later caseless one (a class of both cases, the letter written first)
    # after a case-sensitive one; the other way round, or written otherwise,
    # for contrast.
    (r'(?=a|[aA])\w', TEXTS), ('(?=a|[aA])', TEXTS), ('(?=a|[aA]+)x*', TEXTS), (r'(?=[a]|[aA]+?)\w', TEXTS),
    (r'(?=A|[Aa])\w', TEXTS), (r'\b(?=a|[aA])\w', TEXTS), (r'(?=ab|[aA]c)\w', ['Ac', 'xAc', 'ab']),
    (r'(?i)(?=(?-i:a)|a)\w', TEXTS), (r'(?i:(?=(?-i:a)|[aA]))\w', TEXTS), (r'(?=a|[aA])\w|z', TEXTS),
    (r'(?=[aA]|a)\w', TEXTS), (r'(?=a|[Aa])\w', TEXTS), (r'(?=a|(?i:a))\w', TEXTS), (r'(?=a|[Aa]b)\w', TEXTS),
    (r'(?=a|A)\w', TEXTS), (r'(?i)(?=a|[aA])\w', TEXTS),
]


def cases():
    seen = set()

    def once(pattern, texts):
        if pattern not in seen:
            seen.add(pattern)
            yield pattern, texts

    for look, tail in itertools.product(LOOKS, TAILS):
        yield from once(look + 'x*' + tail, TEXTS)
    for before, look, tail in itertools.product(BEFORE, ['(?=a)', '(?=[ab])', '(?!b)'], ['a', 'A', 'ab']):
        yield from once(before + look + 'x*' + tail, TEXTS)
    for middle, look, tail in itertools.product(MIDDLES, ['(?=a)', '(?!b)'], ['a', 'ab']):
        yield from once(look + middle + tail, TEXTS)
    for pattern, texts in SHAPES:
        yield from once(pattern, texts)


def answers(pattern, text):
    """search, the successive matches, match and fullmatch (from the start
    and from position 1, where the runtime anchors the searching forms), sub
    and split."""
    p = re.compile(pattern)
    found = matches(p, text)
    sub, pieces, written = '', [], 0
    for m in found:
        sub += text[written:m.start()] + '<' + m.group() + '>'
        pieces += [text[written:m.start()], *m.groups()]
        written = m.end()
    sub += text[written:]
    pieces.append(text[written:])
    return [repr(span(p.search(text))), repr([(m.span(), m.groups()) for m in found]), repr(span(p.match(text))),
            repr(span(p.fullmatch(text))), repr(span(p.match(text, 1))), repr(span(p.fullmatch(text, 1))), repr(sub),
            repr(pieces)]


def main():
    out = sys.stdout
    out.write('# CPython\'s answers to patterns that open with a look-ahead, for py_regex_pcre2_quirks_test.cpp,\n'
              '# written by gen_regex_start_optimize.py: one JSON array a line, [pattern, text, search,\n'
              '# matches, match, fullmatch, match from 1, fullmatch from 1, sub, split], each answer the repr\n'
              '# of: a span (or None) for search, match and fullmatch, from the start or from position 1;\n'
              '# [(span, groups()) of each match]; sub with <\\g<0>>; split. The matches (and so sub and\n'
              '# split) follow the runtime\'s own rule of iteration (see regex_cases.txt).\n')
    for pattern, texts in cases():
        for text in texts:
            out.write(json.dumps([pattern, text, *answers(pattern, text)], ensure_ascii=False) + '\n')


if __name__ == '__main__':
    main()
