#!/usr/bin/env python3
"""Writes regex_flags.txt: CPython's answers to settings of flags and to
comments, as py_regex_syntax_test.cpp reads them.

Flags: every combination of the letters a, i, m, s, u and x, and each with
its letters given twice (Python reads a letter given twice as once: (?xx) is
verbose mode, in which a class keeps its blanks), set for the whole pattern,
for a group (?L:...), and on and off (?L-M:...) inside settings of their
own, over bodies in which each flag changes the answer: case, "^" and "$" at
line breaks, "." over one, blanks, a class with a blank and "#" comments.
Comments: "(?#...)" and verbose mode's "#" comments that hold escaped pairs
(Python reads "\\)" and a backslash before a line break as one code point
each, so the comment goes on), and verbose mode's blanks as Python has them
(U+2028 and U+0085 are none).

Where CPython refuses a form that the runtime keeps reading as PCRE2 does
(a setting after the pattern's start, which holds to the end of its group;
(?-i); a letter turned on and off, which ends off; (?a) beside (?u)), the
row says so and holds the answer of the CPython twin that writes the same
reading in Python's syntax. Run with CPython 3.11:
python3 gen_regex_flags.py > regex_flags.txt"""
import itertools
import json
import os
import re
import sys
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_regex_pcre2_quirks import matches, span  # noqa: E402

LETTERS = 'aimsux'
SUBSETS = [''.join(c) for n in range(1, len(LETTERS) + 1) for c in itertools.combinations(LETTERS, n)]
# Each combination with its letters given twice, and letters repeated apart.
REPEATED = [''.join(c + c for c in s) for s in SUBSETS] + ['xxx', 'xxxx', 'xix', 'ixxi', 'sxsx', 'mxm', 'ixix',
                                                            'aia', 'xux']
OFF = ['i', 'm', 's', 'x', 'xx', 'imsx']

# Each body with texts on which every flag changes its answer: case, "^" and
# "$" at line breaks and "." over one; blanks, a class that holds a blank and
# a comment in verbose mode; a comment whose line break is escaped.
BODIES = [
    ('^a.b$', ['a\nb\nA\nB', 'x\naxb\nAXB']),
    ('a [b ]c # d\n', ['abc a c A C', 'a bc # d\na  c # d\n']),
    ('a#\\\nb\nc', ['ac AC', 'a#\nb\nc']),
]
# After a group with its own flags the pattern's own hold again.
SCOPED_TAIL = 'A b'


def answer(pattern, text):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter('ignore')
            p = re.compile(pattern)
    except re.error as e:
        return 're.error: ' + e.msg
    except (ValueError, OverflowError) as e:
        return '%s: %s' % (type(e).__name__, e)
    return repr((span(p.search(text)), [m.span() for m in matches(p, text)]))


def flag_cases():
    """(pattern, twin, note): twin is None where CPython's own answer stands."""
    for letters in SUBSETS + REPEATED:
        # a beside u is refused, whatever surrounds it: once a form.
        refused = {'a', 'u'} <= set(letters)
        for context in [''] if refused else ['', '(?x)', '(?i)']:
            for body, _ in BODIES[:1] if refused else BODIES:
                yield context + '(?%s)' % letters + body, None, None
                yield context + '(?%s:%s)' % (letters, body), None, None
                yield context + '(?%s:%s)%s' % (letters, body, SCOPED_TAIL), None, None
    for on in [''] + [s for s in SUBSETS if set(s) <= set('imsx')] + ['xx', 'ii', 'a', 'u', 'ai', 'ux', 'aui']:
        for off in OFF:
            for body, _ in BODIES:
                pattern = '(?imsx)(?%s-%s:%s)' % (on, off, body)
                if set(on) & set(off) and not {'a', 'u'} <= set(on):
                    # PCRE2 turns a letter on, then off.
                    rest = ''.join(c for c in on if c not in off)
                    yield pattern, '(?imsx)(?%s-%s:%s)' % (rest, off, body), 'a letter turned on and off ends off'
                else:
                    yield pattern, None, None
    # Settings after the pattern's start hold to the end of their group, as
    # PCRE2 scopes them; off without a group too.
    for letters in ['i', 'm', 's', 'x', 'xx', 'imsx', 'ai', 'ux']:
        for body, _ in BODIES:
            note = 'a setting after the start holds to the end of its group'
            yield 'z?(?%s)%s' % (letters, body), 'z?(?%s:%s)' % (letters, body), note
            yield '(?:(?%s)%s)' % (letters, body), '(?:(?%s:%s))' % (letters, body), note
            yield '(?x) z? (?%s)%s' % (letters, body), '(?x) z? (?%s:%s)' % (letters, body), note
    for off in OFF:
        for body, _ in BODIES:
            yield ('(?imsx)(?-%s)%s' % (off, body), '(?imsx)(?-%s:%s)' % (off, body),
                   'a setting that turns flags off holds to the end of its group')
    for body, _ in BODIES:
        yield '(?a)(?u)' + body, '(?a)' + body, '(?a) beside (?u) changes nothing'
        yield '(?u)(?ai)' + body, '(?ai)' + body, '(?a) beside (?u) changes nothing'


ALTERNATION_TEXTS = ['aB', 'C', 'c', 'AB', 'zc']
# A setting in one alternative holds on in those after it, as in PCRE2.
ALTERNATIONS = [
    ('(?:a(?i)b|c)', '(?:a(?i:b)|(?i:c))'),
    ('(?:a|(?i)b|c)z?', '(?:a|(?i:b)|(?i:c))z?'),
    ('a(?i)b|c', 'a(?i:b)|(?i:c)'),
]

# Comments that hold escaped pairs, and verbose mode's blanks.
COMMENTS = [
    '(?#\\)a)b', '(?#a\\\\)b', '(?#\\\\\\)c)b', 'a(?#\\))*b', '(?#\\(\\))b', '(?#\\xy)b', '(?#\u00e9\\\u00e9)b',
    '(?#\\', '(?#a\\', '(?#\\)', '(?#a', '(?#\\\\)b\\',
    '(?x)a#\\\nb', '(?x)a#\\\\\nb', '(?x)a#c\\\\\\\nb\nd', '(?x)a # \\) \n b', '(?x)a#\\#\nb', '(?x:a#\\\nb\n)d',
    '(?x)a#\\\u00e9\nb', '(?x)[#]a', '(?x)a\\#b', '(?x)a\\ b', '(?x)a#b\\', '(?x)a#\\', '(?x)a(?#\\))b',
    'a(?x:#\\\n)b', '(?x)a#\\\n\\\nb', '(?x)a#\\\r\nb', '(?x)a #\n b #\\\n d',
    '(?x)a\u2028b', '(?x)a\x85b', '(?x)a\u200eb', '(?x)a\u2029b', '(?x)a\x0bb\x0c', '(?x)[\u2028]',
]
COMMENT_TEXTS = ['b', 'ab', 'a b', 'a#b', 'ad', 'abd', 'bd', 'a\u2028b', 'a\x85b', 'a\u200eb', 'a\u2029b', '\u2028']


def main():
    out = sys.stdout
    out.write('# CPython\'s answers to settings of flags and to comments, for py_regex_syntax_test.cpp,\n'
              '# written by gen_regex_flags.py: one JSON array a line, [pattern, text, answer], the answer\n'
              '# the repr of (search span, [spans of the successive matches]) or CPython\'s refusal\n'
              '# ("re.error: ..." or "ValueError: ..."). Where the runtime reads a form that CPython\n'
              '# refuses as PCRE2 does, the row is [pattern, text, answer, note, CPython\'s answer],\n'
              '# the answer that of the CPython twin written at the note\'s end.\n')
    rows = 0

    def write(pattern, text, twin, note):
        nonlocal rows
        own = answer(pattern, text)
        if twin is None:
            out.write(json.dumps([pattern, text, own]) + '\n')
        else:
            expected = answer(twin, text)
            assert not own.startswith('(') and expected.startswith('('), (pattern, own, twin, expected)
            out.write(json.dumps([pattern, text, expected, '%s: %s' % (note, twin), own]) + '\n')
        rows += 1

    seen = set()
    for pattern, twin, note in flag_cases():
        if pattern in seen:
            continue
        seen.add(pattern)
        texts = next(t for b, t in BODIES if pattern.endswith(b) or (b + ')') in pattern)
        # A refusal is one whatever the text.
        if twin is None and not answer(pattern, '').startswith('('):
            texts = texts[:1]
        for text in texts:
            write(pattern, text, twin, note)
    for pattern, twin in ALTERNATIONS:
        for text in ALTERNATION_TEXTS:
            write(pattern, text, twin, 'a setting holds on in the alternatives after it')
    for pattern in COMMENTS:
        for text in COMMENT_TEXTS if answer(pattern, '').startswith('(') else COMMENT_TEXTS[:1]:
            write(pattern, text, None, None)
    # CPython 3.11 reads the deprecated (?t); the runtime refuses it.
    out.write(json.dumps(['(?t)a', 'a', 're.error', 'the deprecated template flag is refused', answer('(?t)a', 'a')])
              + '\n')
    sys.stderr.write('%d rows\n' % (rows + 1))


if __name__ == '__main__':
    main()
