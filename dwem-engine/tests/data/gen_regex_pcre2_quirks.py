#!/usr/bin/env python3
"""Writes regex_pcre2_quirks.txt: CPython's answers to the patterns that
py_regex_pcre2_quirks_test.cpp builds from the same parts, where PCRE2 10.42
answers otherwise unless the pattern is rewritten or run on its interpreter:
groups repeated no times, and lazy repetitions inside possessive repetitions
and atomic groups. Run with CPython 3.11 or later (possessive and atomic
forms): python3 gen_regex_pcre2_quirks.py > regex_pcre2_quirks.txt"""
import json
import re
import sys

# Groups (and single items) repeated no times, in several places.
ZERO_ITEMS = [r'(?:b|(?=x)c)', r'(b|(?=x)c)', r'(?:b|^c)', r'(?P<n>b|^c)', r'(?:\s|(?=#)x)', r'(?:b|(c))',
              r'(?:(?:b|(?=x)c){0}|\Ac)', r'b', r'[bx]', r'(?=x)']
ZERO_REPEATS = ['{0}', '{0,0}', '{,0}', '{0}?', '{0}+', '{00}']
ZERO_PLACES = ['{X}{Q}A', 'Z*{X}{Q}A', 'A{X}{Q}B', '(?:{X}{Q}|B)A', '({X}{Q})A', '(?:(?:{X}{Q})B|A)',
               '{X}{Q}\\w+', '(?x) {X} {Q} A']
ZERO_TEXTS = ['AAA0', 'xcA', 'BA', 'ZZAB', 'ab cd']

# Lazy repetitions inside possessive repetitions and atomic groups, nested.
LAZY_ITEMS = ['a*?', 'a+?', 'a??', 'a{1,3}?', 'a{2,}?', 'a{,2}?', '[ab]+?', '(?:ab)*?', '(?:a|b)+?', '.*?', r'\.+?']
LAZY_HOLDERS = ['(?:{L}){{2,4}}+', '(?:{L}){{3}}+', '(?:{L})++', '(?:{L})*+', '(?:{L})?+', '(?>{L})',
                '(?>(?:{L}){{2,4}})', '({L}){{2,3}}+', '(?>(?:(?:{L}){{2}}){{1,2}})', '(?:(?>{L})b)++',
                '(?>x?(?:{L}|c)+)', '(?:(?:{L}){{2}})++', '(?=({L}))', '(?>{L})+?']
LAZY_TAILS = ['b', '0', '$', '(?=b)', '']
LAZY_TEXTS = ['aaab', 'aaaaaab', 'aab aaab', 'abab.b', '.........0X0']


def cases():
    for place in ZERO_PLACES:
        for item in ZERO_ITEMS:
            for repeat in ZERO_REPEATS:
                yield place.replace('{X}', item).replace('{Q}', repeat), ZERO_TEXTS
    for holder in LAZY_HOLDERS:
        for item in LAZY_ITEMS:
            for tail in LAZY_TAILS:
                yield holder.format(L=item) + tail, LAZY_TEXTS


def span(m):
    return m.span() if m else None


def matches(p, text):
    """The successive matches under the runtime's own rule (the note
    "iteration" of regex_cases.txt): after an empty match the search moves
    one code point on, and an empty match where the previous match ended is
    skipped."""
    found, last_end, pos = [], None, 0
    while pos <= len(text):
        m = p.search(text, pos)
        if not m:
            break
        start, end = m.span()
        if start != end or last_end != end:
            found.append(m)
        last_end = end
        pos = end if start != end else end + 1
    return found


def answer(pattern, text):
    try:
        p = re.compile(pattern)
    except re.error:
        return 're.error'
    found = matches(p, text)
    sub, written = '', 0
    for m in found:
        sub += text[written:m.start()] + '<' + m.group() + '>'
        written = m.end()
    sub += text[written:]
    return repr(([(m.span(), m.groups()) for m in found], span(p.match(text)), span(p.fullmatch(text)), sub))


def main():
    out = sys.stdout
    out.write('# CPython\'s answers to the cases of py_regex_pcre2_quirks_test.cpp, written by\n'
              '# gen_regex_pcre2_quirks.py: one JSON array a line, [pattern, text, expected],\n'
              '# expected being the repr of ([(span, groups()) of each match], match span,\n'
              '# fullmatch span, sub with <\\g<0>>), or re.error; the matches follow the\n'
              '# runtime\'s own rule of iteration (see regex_cases.txt).\n')
    for pattern, texts in cases():
        for text in texts:
            out.write(json.dumps([pattern, text, answer(pattern, text)], ensure_ascii=False) + '\n')


if __name__ == '__main__':
    main()
