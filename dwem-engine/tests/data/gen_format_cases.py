#!/usr/bin/env python3
"""Regenerates format_cases.txt: (value, format spec, expected result) rows for
the runtime's format().

Most rows are CPython's own answers (3.11 or later). The runtime deliberately
differs from CPython in a few places; `classify` names the difference a pair
touches, and for those pairs the expected result comes from `runtime_format`,
a model of the runtime's rules written here in Python on top of CPython's
correctly rounded 'g', 'f' and 'e' conversions. Wherever `classify` finds no
difference the model must give CPython's answer; the script checks that for
every pair it generates.

With --all FILE every generated pair is written (tens of thousands), with
CPython's own answer as a fifth field, for a comparison run; the default
writes a sample to format_cases.txt.

Row format (fields separated by a tab):
    value      int 255 | bool True | float 0.1 | complex 1.0 -2.0 | fraction 1/3 | str abc | none
    [spec]     the spec between brackets
    result     [text] between brackets, or !Value [message], !Overflow, !Unsupported [message]
    source     "cpython", or the name of the deliberate difference
"""
import math
import random
import string
import sys
from fractions import Fraction

ALIGNS = "<>=^"
FLOAT_TYPES = ("", "e", "E", "f", "F", "g", "G", "%")
INT_TYPES = ("", "d", "n", "b", "o", "x", "X")
DIGIT_LIMIT = ("Exceeds the limit (4300 digits) for integer string conversion; "
               "use sys.set_int_max_str_digits() to increase the limit")


MAX_WIDTH = 1048576


def too_wide(spec):
    """The grammar reaches a width beyond MAX_WIDTH, which format() refuses for every value."""
    i = 2 if len(spec) >= 2 and spec[1] in ALIGNS else 1 if spec[:1] and spec[0] in ALIGNS else 0
    for flag in ("+- ", "z", "#", "0"):
        i += spec[i:i + 1] != "" and spec[i] in flag
    j = i
    while j < len(spec) and spec[j] in string.digits:
        j += 1
    return j > i and int(spec[i:j]) > MAX_WIDTH


def parse_spec(spec):
    """The spec grammar of the runtime; None for an invalid spec."""
    s = {"fill": " ", "explicit_fill": False, "align": "", "sign": "-", "explicit_sign": False,
         "z": False, "alt": False, "zero": False, "width": 0, "grouping": "", "precision": None, "type": ""}
    i = 0
    if len(spec) >= 2 and spec[1] in ALIGNS:
        s["fill"], s["align"], s["explicit_fill"], i = spec[0], spec[1], True, 2
    elif spec[:1] and spec[0] in ALIGNS:
        s["align"], i = spec[0], 1
    if i < len(spec) and spec[i] in "+- ":
        s["sign"], s["explicit_sign"], i = spec[i], True, i + 1
    if spec[i:i + 1] == "z":
        s["z"], i = True, i + 1
    if spec[i:i + 1] == "#":
        s["alt"], i = True, i + 1
    if spec[i:i + 1] == "0":
        s["zero"], i = True, i + 1
    j = i
    while j < len(spec) and spec[j] in string.digits:
        j += 1
    if j > i:
        s["width"], i = int(spec[i:j]), j
        if s["width"] > MAX_WIDTH:
            return None
    if i < len(spec) and spec[i] in ",_":
        s["grouping"], i = spec[i], i + 1
    if spec[i:i + 1] == ".":
        j = i + 1
        while j < len(spec) and spec[j] in string.digits:
            j += 1
        if j == i + 1 or int(spec[i + 1:j]) >= 2**64:
            return None
        s["precision"], i = int(spec[i + 1:j]), j
    if len(spec) - i > 1:
        return None
    s["type"] = spec[i:]
    s["explicit_align"] = bool(s["align"])
    if s["zero"] and not s["align"]:
        s["fill"], s["align"] = "0", "="
    return s


def loose_precision(text):
    """'.' then an optional '+' and only ASCII digits, fitting 64 bits, as the unparsed readings take it."""
    if not text.startswith("."):
        return None
    digits = text[1:].removeprefix("+")
    if not digits or any(c not in string.digits for c in digits) or int(digits) >= 2**64:
        return None
    return int(digits)


def fixed_nf(spec):
    return loose_precision(spec[:-1]) if spec.endswith("f") else None


def fraction_fixed(q, n):
    """q to n places, round half to even on the exact value."""
    floor, rest = divmod(q.numerator * 10**n, q.denominator)
    if 2 * rest > q.denominator or (2 * rest == q.denominator and floor % 2):
        floor += 1
    digits = str(abs(floor)).rjust(n + 1, "0")
    text = digits[:len(digits) - n] + ("." + digits[len(digits) - n:] if n else "")
    return ("-" if floor < 0 or (floor == 0 and q < 0) else "") + text


# ---- the runtime's rules ----

def pad(s, sign, prefix, body, default_align):
    d = s["width"] - len(sign + prefix + body)
    if d <= 0:
        return sign + prefix + body
    f = s["fill"]
    align = s["align"] or default_align
    if align == "<":
        return sign + prefix + body + f * d
    if align == "=":
        return sign + prefix + f * d + body
    if align == "^":
        return f * (d // 2) + sign + prefix + body + f * (d - d // 2)
    return f * d + sign + prefix + body


def group(text, sep):
    if not sep:
        return text
    sign = "-" if text.startswith("-") else ""
    rest = text[len(sign):]
    n = 0
    while n < len(rest) and rest[n] in string.digits:
        n += 1
    return sign + format(int(rest[:n]), "," if sep == "," else "_") + rest[n:] if n else text


def general(x, p):
    return format(x, ".%dg" % p)


def fixed(x, p, sep):
    return general(x, 6) if not math.isfinite(x) else group(format(x, ".%df" % p), sep)


def runtime_float(x, spec):
    if spec == "":
        return repr(x)
    s = parse_spec(spec)
    if s and (s["width"] or s["align"] or s["sign"] == " "):
        inner = ("+" if s["sign"] == "+" else "") + s["grouping"] + \
            ("" if s["precision"] is None else ".%d" % s["precision"]) + s["type"]
        body = runtime_float(x, inner)
        sign = " " if s["sign"] == " " else ""
        if body[0] in "+-":
            sign, body = body[0], body[1:]
        return pad(s, sign, "", body, ">")
    i, plus, sep = 0, False, ""
    if spec[:1] in ("+", "-"):
        plus, i = spec[0] == "+", 1
    i += spec[i:i + 1] == "z"
    i += spec[i:i + 1] == "#"
    if spec[i:i + 1] in (",", "_"):
        sep, i = spec[i], i + 1
    j = i
    while j < len(spec) and spec[j] not in string.ascii_letters + "%":
        j += 1
    p, t = loose_precision(spec[i:j]), spec[j:]
    if t == "":
        text = group(general(x, 12 if p is None else p), sep)
    elif t in ("g", "G"):
        text = group(general(x, 6 if p is None else p), sep)
    elif t in ("f", "F"):
        text = fixed(x, 6 if p is None else p, sep)
    elif t == "%":
        text = fixed(x * 100, 6 if p is None else p, sep) + "%"
    elif t in ("e", "E"):
        text = format(x, ".%de" % (6 if p is None else p)) if math.isfinite(x) else general(x, 6)
    else:
        text = repr(x)
    return "+" + text if plus and not text.startswith("-") else text


def runtime_int(v, spec):
    """Text, ('Value', message), or None when declined."""
    s = parse_spec(spec)
    if s is None:
        return None
    t = s["type"]
    if t == "c":
        if not 0 <= v < 0x110000 or 0xD800 <= v <= 0xDFFF:
            return ("Value", "%c arg not in range(0x110000)")
        return pad(s, "", "", chr(v), "<")
    if t not in INT_TYPES:
        return None
    if s["precision"] is not None:
        return ("Value", "Precision not allowed in integer format specifier")
    if s["grouping"] == "," and t in ("b", "o", "x", "X"):
        return ("Value", "Cannot specify ',' with '%s'." % t)
    try:
        digits = format(abs(v), t if t in ("b", "o", "x", "X") else "d")
    except ValueError:  # more than 4300 decimal digits
        return ("Value", DIGIT_LIMIT)
    if s["grouping"]:
        size = 3 if t in ("", "d", "n") else 4
        digits = "".join(("" if k == 0 or (len(digits) - k) % size else s["grouping"]) + c
                         for k, c in enumerate(digits))
    sign = "-" if v < 0 else {" ": " ", "+": "+"}.get(s["sign"], "")
    prefix = "0" + t if s["alt"] and t in ("b", "o", "x", "X") else ""
    return pad(s, sign, prefix, digits, ">")


def runtime_format(kind, value, spec):
    if spec and too_wide(spec):
        return "!Unsupported [format spec %s for this value]" % spec
    if kind in ("int", "bool"):
        if kind == "bool" and spec == "":
            return "[%s]" % value
        text = runtime_int(int(value), spec)
        if isinstance(text, tuple):
            return "!%s [%s]" % text
        if text is not None:
            return "[" + text + "]"
        try:
            value = float(value)
        except OverflowError:
            return "!Overflow"
        return "[" + runtime_float(value, spec) + "]"
    if kind == "float":
        return "[" + runtime_float(value, spec) + "]"
    if kind == "complex":
        if spec == "":
            return "[" + str(value) + "]"
        re_text, im_text = runtime_float(value.real, spec), runtime_float(value.imag, spec)
        return "[" + re_text + ("" if im_text.startswith("-") else "+") + im_text + "j]"
    if kind == "fraction":
        if spec == "":
            return "[" + str(value) + "]"
        n = fixed_nf(spec)
        if n is not None:
            return "[" + fraction_fixed(value, n) + "]"
        return "[" + runtime_float(fraction_to_float(value), spec) + "]"
    if spec == "":
        return "[" + str(value) + "]"
    return "!Unsupported [format spec %s for this value]" % spec


def fraction_to_float(q):
    try:
        return float(q)
    except OverflowError:  # the runtime's nearest double of a ratio beyond the range is an infinity
        return math.inf if q > 0 else -math.inf


# ---- CPython's answers and the differences ----

def cpython_format(kind, value, spec):
    n = fixed_nf(spec) if kind == "fraction" else None
    if n is not None and sys.version_info < (3, 12):  # CPython formats Fractions from 3.12 on, by this rule
        return "[" + fraction_fixed(value, n) + "]"
    try:
        return "[" + format(value, spec) + "]"
    except OverflowError:
        return "!Overflow"
    except ValueError as e:
        return "!Value [" + str(e) + "]"
    except TypeError as e:
        return "!Type [" + str(e) + "]"


def classify_padding(s):
    if s["zero"] and s["explicit_align"] and not s["explicit_fill"]:
        return "zero flag keeps explicit alignment's fill"
    if s["fill"] == "0" and s["align"] == "=" and s["grouping"] and s["width"]:
        return "zero padding not grouped"
    return None


def classify_float(s, answer):
    if s is None:
        return "invalid spec"
    t = s["type"]
    if t not in FLOAT_TYPES:
        return "unknown type"
    if t in ("E", "F", "G") and answer != answer.lower():
        return "upper-case type"
    if s["z"]:
        return "z ignored"
    if s["alt"]:
        return "# ignored for floats"
    padded = s["width"] > 0 or s["align"] or s["sign"] == " "
    if t == "" and not (padded and s["sign"] != "+" and not s["grouping"] and s["precision"] is None):
        return "no type: 12 digits"
    return classify_padding(s)


def classify_int(value, s):
    t = s["type"]
    if t == "c":
        if s["explicit_sign"] or s["alt"] or s["grouping"] or s["precision"] is not None or s["zero"] \
                or s["align"] == "=" or s["z"]:
            return "c ignores options"
        if not 0 <= value < 0x110000 or 0xD800 <= value <= 0xDFFF:
            return "c range is a Value error"
        if not s["align"] and s["width"] > 1:
            return "c aligns left by default"
        return None
    if s["z"]:
        return "z ignored"
    if t == "n" and s["grouping"]:
        return "grouping with n"
    if s["precision"] is not None and s["grouping"] == "," and t in ("b", "o", "x", "X"):
        return "precision checked first"
    return classify_padding(s)


def classify(kind, value, spec, answer):
    """The deliberate difference a pair touches, or None."""
    if spec == "":
        return None
    if kind in ("str", "none"):
        return "spec for a non-number"
    if too_wide(spec):
        return "width beyond the cap"
    s = parse_spec(spec)
    if kind == "complex":
        if s is None or s["width"] or s["align"] or s["explicit_sign"] or s["z"] or s["alt"] \
                or s["type"] not in ("e", "f", "g"):
            return "complex parts formatted apart"
        return None
    if kind == "fraction":
        if fixed_nf(spec) is None:
            return "Fraction as its nearest double"
        return "invalid spec" if spec.startswith(".+") else None
    if kind in ("int", "bool"):
        if s is None:
            return "invalid spec"
        if s["type"] == "c" or s["type"] in INT_TYPES:
            return classify_int(int(value), s)
        if s["type"] not in FLOAT_TYPES:
            return "unknown type"
    return classify_float(s, answer)


# ---- the pairs ----

def values(rng):
    ints = [0, 1, -1, 5, 7, 42, -42, 65, 255, -255, 1234, 1234567, -1234567, 999999, 1000000,
            0x10FFFF, 0x110000, 0xD800, 0xDFFF, 0xE000, 0x263A, 2**31, 2**53 + 1, 2**63 - 1, -2**63,
            2**63, -2**63 - 1, 2**64, 10**20, -(10**25), 10**30, 2**100 + 12345, 10**308, -(10**308),
            10**309, 2**1024 - 1, 2**1024 - 2**970, 2**1024 - 2**971, 1000000000005, 1000000000015]
    ints += [rng.getrandbits(rng.choice([4, 8, 16, 33, 52, 63, 64, 65, 90, 150])) * rng.choice([1, -1])
             for _ in range(40)]
    floats = [0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1.5, 2.5, 3.5, -2.5, 0.125, 0.375, 0.35, 1 / 3, 2 / 3,
              1234.5, -1234.5, 1234567.0, 123456789012345.0, 1e15, 1e16, 1e-5, 1e-4, 9.995, 999999.5,
              0.000123456789, 1e300, -1e300, 1e-300, 5e-324, -5e-324, 2.2250738585072014e-308,
              1.7976931348623157e308, math.inf, -math.inf, math.nan, 1e22, 1e23, 9.5, 0.05, 0.15,
              0.25, 100.0, 12345.678, -0.0001, 1000000000005.0, 1000000000015.0, 0.0625, 2.675,
              1.0000000000005, 299792458.0, 6.02214076e23, 1.602176634e-19, 8.314462618, 101325.0,
              0.999999999999, 0.9999999999995, 9.9999999999995e-05, 123456.5, 0.3, 7.0, -7.5e-7]
    for _ in range(80):
        kind = rng.random()
        if kind < 0.3:    # any double
            x = rng.choice([1, -1]) * math.ldexp(rng.random() + 0.5, rng.randint(-1074, 1023))
        elif kind < 0.6:  # a short decimal, as a person types it
            x = round(rng.uniform(-1e4, 1e4) * 10 ** rng.randint(-8, 8), rng.randint(0, 6))
        else:             # a dyadic rational: ties at many precisions
            x = rng.choice([1, -1]) * rng.randint(1, 10**6) / 2 ** rng.randint(0, 24)
        floats.append(x)
    fracs = [Fraction(1, 3), Fraction(2, 3), Fraction(5, 2), Fraction(7, 2), Fraction(-1, 2),
             Fraction(-1, 1000), Fraction(1, 8), Fraction(3, 8), Fraction(-5, 8), Fraction(10**30, 7),
             Fraction(22, 7), Fraction(-22, 7), Fraction(1, 10**20), Fraction(10**400, 3),
             Fraction(-(10**400), 3), Fraction(0), Fraction(5), Fraction(-3), Fraction(1, 200),
             Fraction(-1, 200), Fraction(1, 3 * 10**5)]
    fracs += [Fraction(rng.randint(-10**6, 10**6), rng.randint(1, 10**4)) for _ in range(20)]
    parts = [0.0, -0.0, 1.0, -2.5, 1e16, 1e-7, math.inf, -math.inf, math.nan, 1 / 3]
    out = [("int", v) for v in ints] + [("bool", True), ("bool", False)]
    out += [("float", v) for v in floats] + [("fraction", v) for v in fracs]
    out += [("complex", complex(a, b)) for a in parts[:6] for b in parts]
    out += [("complex", complex(rng.uniform(-100, 100), rng.uniform(-100, 100))) for _ in range(10)]
    out += [("str", "abc"), ("none", None)]
    return out


COMMON_SPECS = ["", ".12g", ".6g", "g", "e", "f", ".2f", ".0f", ".3e", "%", ".1%", ",", "_", ",.2f",
                "10", "<10", "^10", "=10", "+", " ", "010", "08.2f", "+.3f", "-.1f", ".1f", ".3f",
                ".17g", ".20f", ".30e", ".60f", "d", "x", "#x", "#X", "#o", "#b", "c", "5c", ",d", "_x",
                "010,", ".2", ".12", "E", "F", "G", "n", "s", "*^12.3f", "★>9", "0<8", "z.1f", "#.0f"]
ODD_SPECS = [".", ".f", "ff", "10.", "2000000", ">1048577d", "99999999999999999999", ",,", ".+3f", "+.+3f",
                 "abc", "1_000", ".3ff", "<<<", "5é!"]


def random_spec(rng, integer):
    types = ["", "", "d", "n", "b", "o", "x", "X", "c", "e", "E", "f", "F", "g", "G", "%", "s"] if integer \
        else ["", "", "", "e", "e", "E", "f", "f", "F", "g", "g", "G", "%", "%", "n", "s"]
    return "".join([
        rng.choice(["", "", "", "<", ">", "^", "=", "*<", "*>", "*^", "*=", "0=", "0<", " >", "_^", "★^", "é<"]),
        rng.choice(["", "", "+", "-", " "]),
        rng.choice([""] * 12 + ["z"]),
        rng.choice([""] * 6 + ["#"]),
        rng.choice(["", "", "", "0"]),
        rng.choice(["", "", "1", "5", "8", "12", "20", "30"]),
        rng.choice(["", "", "", ",", "_"]),
        rng.choice(["", "", ".0", ".1", ".2", ".3", ".6", ".12", ".15", ".17", ".20", ".30", ".60"]),
        rng.choice(types),
    ])


def pairs(rng, per_value):
    """(value text, spec, expected, source, CPython's answer) for every generated pair."""
    for kind, value in values(rng):
        specs = COMMON_SPECS + ODD_SPECS + [random_spec(rng, kind in ("int", "bool")) for _ in range(per_value)]
        if kind == "fraction":
            specs += [".0f", ".1f", ".5f", ".+2f", ".25f", ".3"]
        for spec in dict.fromkeys(specs):
            ours = runtime_format(kind, value, spec)
            theirs = cpython_format(kind, value, spec)
            why = classify(kind, value, spec, theirs)
            if why is None and ours != theirs:
                sys.exit("the model disagrees with CPython outside the named differences: %s %r %r %s %s"
                         % (kind, value, spec, ours, theirs))
            yield value_text(kind, value), spec, ours, why or "cpython", theirs


def value_text(kind, value):
    if kind == "float":
        return "float " + repr(value)
    if kind == "complex":
        return "complex %r %r" % (value.real, value.imag)
    if kind == "fraction":
        return "fraction %d/%d" % (value.numerator, value.denominator)
    if kind == "none":
        return "none"
    return "%s %s" % (kind, value)


def write(path, rows, with_cpython=False):
    with open(path, "w", encoding="utf-8", errors="backslashreplace") as out:
        out.write("# value, [format spec], expected, source: CPython 3.11, or the runtime's deliberate difference\n")
        out.write("# from CPython named there. Fields split by tabs. Written by gen_format_cases.py.\n")
        out.write("# Rows of Fractions with .Nf follow CPython 3.12, which formats Fractions exactly.\n")
        for row in rows:
            fields = [row[0], "[" + row[1] + "]", row[2], row[3]] + ([row[4]] if with_cpython else [])
            out.write("\t".join(fields) + "\n")


def main():
    rng = random.Random(1108)
    if len(sys.argv) == 3 and sys.argv[1] == "--all":
        write(sys.argv[2], pairs(rng, 400), with_cpython=True)
        return
    # A control character in the expected text (type c) would make the table a binary file.
    rows = [row for row in pairs(rng, 60) if all(ord(c) >= 32 for c in row[2])]
    # CPython's answers, and a few rows of every deliberate difference.
    by_source = {}
    for row in rows:
        by_source.setdefault(row[3], []).append(row)
    sample = []
    for source, group_rows in sorted(by_source.items()):
        sample += rng.sample(group_rows, min(2400 if source == "cpython" else 40, len(group_rows)))
    write(__file__.rsplit("/", 1)[0] + "/format_cases.txt", sorted(sample, key=lambda r: (r[3] != "cpython", r[3], r[0], r[1])))


if __name__ == "__main__":
    main()
