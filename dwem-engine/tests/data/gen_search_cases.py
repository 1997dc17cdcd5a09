#!/usr/bin/env python3
"""Regenerates methods_str_search.txt: the substring searches of str (find,
index, count and split with a separator) on the texts that take the search's
harder paths, with CPython's answers.

Periodic needles, needles that match only at the end or nearly everywhere,
overlapping occurrences (counted without overlap), empty needles, starts
inside an occurrence, and non-ASCII texts, where positions count code points.
Only what the runtime reads is generated: a sub and an optional start for
find, index and count, a separator for split (CPython's end and maxsplit
arguments are not read by the runtime).

Usage: gen_search_cases.py > methods_str_search.txt
"""

TEXTS_AND_NEEDLES = [
    # periodic needles in periodic texts, with and without a byte out of place
    ("abababab", ["ab", "abab", "ababab", "ba", "bab", "abababab", "ababababa", "aba"]),
    ("abababaxababab", ["abab", "ababab", "abax", "xab", "ba"]),
    ("aaaaa", ["a", "aa", "aaa", "aaaaa", "aaaaaa", "ab"]),
    ("aabaabaabaab", ["aab", "aabaab", "abaa", "baabaa", "aabaabaabaab", "aabaabaabaaba"]),
    ("a" * 40, ["a" * 20, "a" * 39 + "b", "a" * 40, "a" * 41]),
    ("a" * 40 + "b", ["a" * 20 + "b", "a" * 40 + "b", "b", "ab"]),
    ("ab" * 25 + "abc" + "ab" * 5, ["ab" * 10 + "c", "abc", "cab", "ab" * 6, "ba" * 3 + "c"]),
    # needles at the start, the end, and only once
    ("the quick brown fox", ["the", "fox", "x", "t", "quick brown", "o", "own", "fox!", "the quick brown fox"]),
    ("xxxxxxxxxyz", ["yz", "xyz", "xxyz", "z", "xy", "zz"]),
    ("mississippi", ["ss", "issi", "issip", "ppi", "i", "sip", "pp", "mississippi"]),
    # empty needles and an empty text
    ("abc", [""]),
    ("", ["", "a"]),
    # non-ASCII: positions count code points
    ("héhéhé", ["é", "éh", "hé", "héh", "éé", "e"]),
    ("€€£€€£€", ["£", "€£", "€€£", "£€€£", "€€€"]),
    ("😀a😀😀b😀", ["😀", "😀😀", "a😀", "😀b", "b😀", "😀😀😀"]),
    ("ΣΣΣσΣ", ["ΣΣ", "Σσ", "σ", "ς"]),
    ("naïve naïve", ["ï", "naïve", "ve n", "i"]),
    ("\u00e9\u0065\u0301", ["\u0301", "e\u0301", "\u00e9"]),
]

STARTS = [None, 2, 5, -1, -4, 100]


def outcome(f):
    try:
        return repr(f())
    except ValueError as e:
        return "!Value " + str(e)


def main():
    print("# Substring searches of str on periodic, end-placed, overlapping, empty and")
    print("# non-ASCII needles, with CPython's answers (gen_search_cases.py).")
    print("# receiver .name(arguments) -> result, or !Kind message")
    for text, needles in TEXTS_AND_NEEDLES:
        for sub in needles:
            for name in ("find", "index", "count"):
                print(f"{text!r} .{name}({sub!r}) -> {outcome(lambda: getattr(text, name)(sub))}")
            for start in STARTS:
                for name in ("find", "count"):
                    print(f"{text!r} .{name}({sub!r}, {start!r}) -> {outcome(lambda: getattr(text, name)(sub, start))}")
            print(f"{text!r} .index({sub!r}, 2) -> {outcome(lambda: text.index(sub, 2))}")
            if sub:
                print(f"{text!r} .split({sub!r}) -> {outcome(lambda: text.split(sub))}")


if __name__ == "__main__":
    main()
