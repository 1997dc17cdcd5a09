#!/usr/bin/env python3
"""Compares the value runtime with CPython 3, line by line.

Generates cases, answers each with CPython and with `dwem-eval py`, and prints
the agreement per operation and the first disagreements. Errors agree when
their kinds agree (the runtime keeps Python's wording only where it has one;
message differences are counted separately). Known differences are deliberate
choices of the runtime; they are listed in KNOWN with their reasons and are
not counted as disagreements.

    tools/compare-with-cpython.py [--driver build/bin/dwem-eval] [--seed N] [--show N]
"""
import argparse
import collections
import fractions
import math
import random
import re
import subprocess
import sys

Fraction = fractions.Fraction
INF = float("inf")
NAN = float("nan")

# ---------------------------------------------------------------- literals


def lit(v):
    """The driver's literal for a Python value."""
    if isinstance(v, Fraction):
        return "Fraction(%d, %d)" % (v.numerator, v.denominator)
    if isinstance(v, float):
        return repr(v)
    if isinstance(v, complex):
        im = repr(v.imag)
        return "(%r%s%sj)" % (v.real, "" if im.startswith("-") else "+", im)
    if isinstance(v, list):
        return "[" + ", ".join(lit(x) for x in v) + "]"
    if isinstance(v, tuple):
        return "(" + ", ".join(lit(x) for x in v) + ("," if len(v) == 1 else "") + ")"
    return repr(v)


ERROR_KINDS = [
    (ZeroDivisionError, "ZeroDivision"),
    (OverflowError, "Overflow"),
    (KeyError, "Key"),
    (IndexError, "Index"),
    (re.error, "Other"),
    (ValueError, "Value"),
    (TypeError, "Type"),
]


def answer(fn):
    """CPython's answer in the driver's form: a text, or ('error', kind, message)."""
    try:
        return fn()
    except Exception as e:  # noqa: BLE001 - every Python error is an answer here
        for cls, kind in ERROR_KINDS:
            if isinstance(e, cls):
                return ("error", kind, str(e))
        return ("error", type(e).__name__, str(e))


# ---------------------------------------------------------------- cases

INTS = [0, 1, -1, 2, 3, -7, 10, 255, 2**31, 2**53, 2**53 + 1, 2**63 - 1, -(2**63), 2**63, -(2**63) - 1,
        2**64, 10**20, -(10**25), 3**100]
FLOATS = [0.0, -0.0, 0.1, -0.5, 1.0, 2.5, 3.0, 1e-7, 1e16, 1.5e300, -1e308, 5e-324, 2.0**53, 9.2e18,
          9.3e18, 1e22, 123.456, INF, -INF, NAN]
FRACS = [Fraction(1, 3), Fraction(-5, 2), Fraction(7, 1), Fraction(10**20, 3)]
COMPLEXES = [1 + 2j, -0.5j, complex(0, 0), complex(-0.0, 1), complex(1e308, 1e308), complex(2, -0.0)]
STRS = ["", "a", "abc", "it's", 'say "x"', "tab\there", "é€", "A b C", "  pad  ", "a\\b", "\x01"]
LISTS = [[], [1, 2], [1.5, "x"], (1, 2), (), ("a",), [[1], (2,)]]
SURROGATE_STRS = ["\ud800", "a\udfff\U0001f600", ["\udc80"]]
NUMS = INTS + FLOATS + FRACS + COMPLEXES + [True, False]
VALUES = NUMS + STRS + LISTS + [None]

FORMAT_SPECS = ["", "g", ".3g", ".12g", ".0f", ".2f", ".3e", "e", "%", ".1%", "10", "<10", ">10.2f", "^12.3g",
                "*^9", "+", " ", "+.2e", "010.3f", ",", "_", ",.2f", "012,.1f", "x<8g", "=+10.1f", ".0e",
                ".17g", "#.3g", "-", "8.3", ".0", "n", "d", "x", "s", ">1048577d", "1048577.2f"]
MATH_NAMES = ["sqrt", "exp", "log", "log2", "log10", "log1p", "expm1", "sin", "cos", "tan", "asin", "acos", "atan",
              "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "erf", "erfc", "gamma", "lgamma", "fabs", "floor",
              "ceil", "trunc", "isfinite", "isnan", "isinf", "degrees", "radians"]
MATH_ARGS = [0, 1, -1, 2, 0.5, -0.5, 1e-300, 1e300, 710.0, -745.5, 3.7, -3.7, 171.5, 0.0, -0.0, INF, -INF, NAN,
             10**400, Fraction(1, 3), True]
PATTERNS = [r"a+", r"(a)(b)?", r"(?P<x>\d+)-(?P=x)", r"\bword\b", r"^x", r"y$", r"[^]a]+", r"a{2,}", r"a{,2}",
            r"x{a}", r"(\w+)@(\w+)", r"é+", r"\s*,\s*", r"", r"(?<=a)b", r"\Aab\Z"]
TEXTS = ["aaa", "ab", "12-12 and 3-4", "a word here", "xy\n", "]]a]", "aaaa", "x{a}", "me@host you@there",
         "ééa", "a , b,c", "", "cab", "ab"]
REPLS = ["-", r"<\1>", r"\g<0>", "", r"[\g<x>]"]


def cases(rng):
    """(operation, driver line, CPython answer function) triples."""
    for v in VALUES:
        yield "repr", "repr " + lit(v), lambda v=v: repr(v)
        yield "str", "str " + lit(v), lambda v=v: str(v)
    for v in SURROGATE_STRS:  # no str(): its text is no UTF-8
        yield "repr", "repr " + lit(v), lambda v=v: repr(v)
    for v in NUMS + STRS:
        for spec in FORMAT_SPECS:
            yield "format", "format %s %s" % (lit(v), spec), lambda v=v, s=spec: format(v, s)
    ops = {"+": lambda a, b: a + b, "-": lambda a, b: a - b, "*": lambda a, b: a * b, "/": lambda a, b: a / b,
           "**": lambda a, b: a ** b, "==": lambda a, b: a == b, "!=": lambda a, b: a != b,
           "<": lambda a, b: a < b, "<=": lambda a, b: a <= b, ">": lambda a, b: a > b, ">=": lambda a, b: a >= b}
    pool = NUMS + ["ab", [1, 2], (3,), None]
    for a in pool:
        for b in pool:
            for sym, fn in ops.items():
                if huge_for_cpython(a, sym, b):
                    continue
                yield "op " + sym, "op %s %s %s" % (lit(a), sym, lit(b)), lambda a=a, b=b, fn=fn: repr(fn(a, b))
    for v in VALUES:
        for name, fn in [("neg", lambda x: -x), ("abs", abs), ("int", int), ("float", float), ("len", len),
                         ("sum", sum)]:
            yield name, "%s %s" % (name, lit(v)), lambda v=v, fn=fn: repr(fn(v))
    for a in NUMS[::2] + STRS[:3]:
        for b in NUMS[1::3]:
            yield "min", "min %s %s" % (lit(a), lit(b)), lambda a=a, b=b: repr(min(a, b))
            yield "max", "max %s %s" % (lit(a), lit(b)), lambda a=a, b=b: repr(max(a, b))
    for name in MATH_NAMES:
        for x in MATH_ARGS:
            yield "math", "math %s %s" % (name, lit(x)), lambda n=name, x=x: repr(getattr(math, n)(x))
    for _ in range(300):
        x = rng.choice([rng.uniform(-10, 10), rng.expovariate(1e-3), rng.random() * 10 ** rng.randint(-30, 30)])
        for name in rng.sample(MATH_NAMES, 4):
            yield "math", "math %s %r" % (name, x), lambda n=name, x=x: repr(getattr(math, n)(x))
    for y, x in [(1, 1), (0.0, -0.0), (-0.0, -1), (INF, INF), (NAN, 1), (1e308, 1e-308)]:
        yield "math", "math atan2 %s %s" % (lit(y), lit(x)), lambda y=y, x=x: repr(math.atan2(y, x))
        yield "math", "math copysign %s %s" % (lit(y), lit(x)), lambda y=y, x=x: repr(math.copysign(y, x))
        yield "math", "math hypot %s %s" % (lit(y), lit(x)), lambda y=y, x=x: repr(math.hypot(y, x))
    for _ in range(300):
        x = rng.choice([rng.random(), rng.uniform(-1e6, 1e6), rng.random() * 10 ** rng.randint(-320, 300)])
        yield "fraction", "fraction %r" % x, lambda x=x: "%r %r" % (Fraction(repr(x)), Fraction(x))
    for p in PATTERNS:
        for t in TEXTS:
            yield "re.search", "re.search %s %s" % (lit(p), lit(t)), lambda p=p, t=t: py_search(p, t)
            yield "re.split", "re.split %s %s" % (lit(p), lit(t)), lambda p=p, t=t: repr(re.split(p, t))
            for r in REPLS:
                yield "re.sub", "re.sub %s %s %s" % (lit(p), lit(r), lit(t)), lambda p=p, r=r, t=t: repr(
                    re.sub(p, r, t))


def huge_for_cpython(a, sym, b):
    """Cases CPython would spend minutes or all memory on (the runtime refuses them at once)."""
    if sym == "**" and isinstance(a, (int, Fraction)) and isinstance(b, int) and abs(b) > 1000:
        return True
    seq = (str, list, tuple)
    return sym == "*" and ((isinstance(a, seq) and isinstance(b, int) and abs(b) > 1000) or
                           (isinstance(b, seq) and isinstance(a, int) and abs(a) > 1000))


def py_search(p, t):
    m = re.search(p, t)
    return "None" if m is None else repr((m.span(), m.groups()))


# ---------------------------------------------------------------- deliberate differences

def is_num(v):
    return isinstance(v, (int, float, Fraction)) and not isinstance(v, bool)


# (operation prefix, predicate on the driver line, reason). A line that matches is a known difference.
SEQ = r"('[^']*'|\[[^]]*\]|\([^)]*,\))"
COUNT = r"(-?\d+|True|False)"


def fmt_parts(line):
    """(value literal, spec) of a format line."""
    body = line[len("format "):]
    cut = body.rfind(" ")
    return body[:cut], body[cut + 1:]


def fmt_type(spec):
    return spec[-1] if spec and (spec[-1].isalpha() or spec[-1] == "%") else ""


def fmt_known(line):
    value, spec = fmt_parts(line)
    t = fmt_type(spec)
    is_float = re.fullmatch(r"-?(\d+\.\d*(e[-+]\d+)?|\d+e[-+]\d+|inf|nan)", value) is not None
    is_int = re.fullmatch(r"-?\d+|True|False", value) is not None
    width = re.match(r"(.?[<>=^])?[-+ ]?z?#?0?(\d+)", spec)
    return ((width is not None and int(width.group(2)) > 1048576)  # a width beyond the cap is Unsupported
            or value.startswith("Fraction(")                      # Fractions: nearest double (3.11 has none)
            or value.startswith("(")                            # complex parts are formatted apart
            or value[:1] in ("'", '"')                          # a spec for a str is Unsupported
            or t in ("E", "F", "G", "n", "c", "s", "x", "d") and not (is_int and t in "dx")
            or "#" in spec                                      # '#' has no effect on floats
            or (t == "" and is_float)                           # no type: 12 significant digits
            or (t == "" and is_int and "." in spec)             # no type with a precision: float formatter
            or (re.search(r"0\d*[,_]", spec) is not None)       # zero padding is not grouped
            or (is_int and t == "s"))


KNOWN = [
    ("op", lambda line: re.search(r"\b9007199254740993\b", line) and "." in line,
     "ints meet floats as floats: 2**53+1 compares equal to 2.0**53"),
    ("op", lambda line: "nan" in line and re.search(r" (<|<=|>|>=) ", line),
     "an ordering that meets NaN is the error Unsupported \"nan\""),
    ("op", lambda line: re.fullmatch(r"op (-?\d+|True|False) / (-?\d+|True|False)", line),
     "int / int divides the two nearest doubles"),
    ("op", lambda line: re.fullmatch(r"op (%s \* %s|%s \* %s)" % (SEQ, COUNT, COUNT, SEQ), line)
     and (re.search(r"\(.*,\)", line) or re.search(r"\b(True|False)\b", line)),
     "only a str or list repeats, and only by an int count (not a tuple, not a bool)"),
    ("op", lambda line: " ** " in line and "e+308j" in line,
     "a complex power that is not finite from finite operands is Overflow"),
    ("op", lambda line: re.search(r"\*\* 255$", line),
     "repr of an integer beyond 4300 digits is <int of N bits> instead of an error"),
    ("op", lambda line: re.search(r"(inf|j\)) \*\* ", line) and ("inf" in line or "j" in line),
     "powers of infinities and complex numbers follow the runtime's own complex power"),
    ("op", lambda line: re.fullmatch(r"op \[.*\] - \[.*\]", line), "list minus list is the set difference"),
    ("min", lambda line: "nan" in line or "9007199254740993" in line,
     "min and max order through the shared ordering (ints as floats, NaN is an error)"),
    ("max", lambda line: "nan" in line or "9007199254740993" in line,
     "min and max order through the shared ordering (ints as floats, NaN is an error)"),
    ("math", lambda line: re.fullmatch(r"math a(sin|cos) nan", line), "NaN is outside the domain of asin and acos"),
    ("re.s", lambda line: "'a{,2}'" in line,
     "an empty match that ends where the previous match ended is not reported"),
    ("format", fmt_known, "the format specifications' deliberate differences (see the format table's labels)"),
]


def re_sub_known(line, want, have):
    # The template is read only when there is a match, and an unknown group is a re.error.
    return isinstance(want, tuple) and (not isinstance(have, tuple) or have[2].startswith("re.error"))


def known_difference(op, line):
    for prefix, pred, reason in KNOWN:
        if op.startswith(prefix) and pred(line):
            return reason
    return None


# ---------------------------------------------------------------- comparison

def parse_driver(text):
    if text.startswith("error "):
        kind, _, msg = text[6:].partition(": ")
        return ("error", kind, msg)
    return text


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--driver", default="build/bin/dwem-eval")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", type=int, default=15, help="disagreements to print")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    all_cases = list(cases(rng))
    expected = [answer(fn) for _, _, fn in all_cases]
    lines = "\n".join(line for _, line, _ in all_cases) + "\n"
    run = subprocess.run([args.driver, "py"], input=lines.encode(), capture_output=True, timeout=600)
    got = run.stdout.decode("utf-8", "replace").split("\n")[:len(all_cases)]
    if len(got) != len(all_cases):
        sys.exit("the driver answered %d of %d lines: %s" % (len(got), len(all_cases), run.stderr.decode()[-500:]))

    per_op = collections.defaultdict(lambda: [0, 0, 0, 0])  # agree, known, disagree, message differs
    shown = []
    for (op, line, _), want, have_text in zip(all_cases, expected, got):
        have = parse_driver(have_text)
        stats = per_op[op.split()[0]]
        if isinstance(want, tuple) and isinstance(have, tuple) and want[1] == have[1]:
            stats[0] += 1
            if want[2] != have[2]:
                stats[3] += 1
        elif want == have:
            stats[0] += 1
        elif known_difference(op, line) or (op == "re.sub" and re_sub_known(line, want, have)):
            stats[1] += 1
        else:
            stats[2] += 1
            if len(shown) < args.show:
                shown.append((line, want, have))

    print("%-10s %8s %8s %8s %10s" % ("operation", "agree", "known", "differ", "msg-only"))
    total = [0, 0, 0, 0]
    for op in sorted(per_op):
        s = per_op[op]
        total = [t + x for t, x in zip(total, s)]
        print("%-10s %8d %8d %8d %10d" % (op, *s))
    print("%-10s %8d %8d %8d %10d" % ("all", *total))
    for line, want, have in shown:
        print("\n  case:    %s\n  cpython: %s\n  runtime: %s" % (line, want, have))
    return 1 if total[2] else 0


if __name__ == "__main__":
    sys.exit(main())
