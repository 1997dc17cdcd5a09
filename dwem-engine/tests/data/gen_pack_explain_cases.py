#!/usr/bin/env python3
"""Regenerates the CPython-derived tables of the pack reader and the answer
value text:

  pack_bounds.txt        an input's "min"/"max" number: its value and message text
  pack_default_text.txt  a relation default written as text: its value or fault
  explain_values.txt     a JSON answer value: its display text

Rows are tab-separated. Numbers follow CPython: repr() for bound texts,
float() for default texts (without float()'s digit underscores, which the
pack's grammar does not have) and '{:.6g}' for displayed values.
"""
import json
import math
import re

I64 = (-2**63, 2**63 - 1)


def bound(text):
    if re.fullmatch(r"-?[0-9]+", text) and I64[0] <= int(text) <= I64[1]:
        n = int(text)
        return repr(float(n)), str(n)
    d = float(text)
    if not math.isfinite(d):
        return "-", "-"
    return repr(d), repr(d)


BOUNDS = ["-3", "6", "0", "-0", "0.5", "1e-5", "1E-5", "1.0", "-0.0", "1e2", "1E+2", "0.1", "1e16",
          "9223372036854775807", "-9223372036854775808", "9223372036854775808", "-9223372036854775809",
          "123456789012345678901234567890", "9007199254740993", "1e999", "-1e999", "1e-999", "5e-324"]

WHITE = " \t\n\u00a0\u2003\u3000\u2028"


def default_text(text):
    if all(c in WHITE for c in text):
        return "!cannot parse float from empty string"
    if "_" in text:
        return "!invalid float literal"
    try:
        return repr(float(text))
    except ValueError:
        return "!invalid float literal"


DEFAULTS = ["2.5", " 2.5 ", "\t2.5\n", "\u00a02.5\u3000", "", "   ", "\u2003", "inf", "-Infinity", "+nan", "NaN",
            "iNfInItY", "1e5", ".5", "5.", "-0", "+7", "1e999", "1e-999", "1_000", "1__0", ".", "e5", "1e", "1e+",
            "0x10", "1 2", "--1", "2.5f", "infinit", "1.5e-3"]


def g6(d):
    return format(d, ".6g")


def display(v):
    if v is None:
        return None
    if v is True:
        return "yes"
    if v is False:
        return "no"
    if isinstance(v, Num):
        if not any(c in v.text for c in ".eE"):
            return "0" if v.text == "-0" else v.text
        return g6(float(v.text))
    if isinstance(v, str):
        return v
    if isinstance(v, list):
        items = [display(x) for x in v]
        return None if None in items else "[" + ", ".join(items) + "]"
    if len(v) == 2 and "re" in v and "im" in v:
        re_, im = v["re"], v["im"]
        if not isinstance(re_, Num) or not isinstance(im, Num):
            return None
        a, b = float(re_.text), float(im.text)
        sign = "-" if math.copysign(1.0, b) < 0 else "+"
        return f"{g6(a)} {sign} {g6(abs(b))}i"
    items = [(k, display(x)) for k, x in v.items()]
    return None if any(t is None for _, t in items) else "{" + ", ".join(f"{k}: {t}" for k, t in items) + "}"


class Num:
    def __init__(self, text):
        self.text = text


VALUES = ["true", "false", "null", "7", "-0", "-0.0", "0", "2.50", "1e+16", "1E5", "1.23456789", "123456789",
          "1234567.0", "123456789012345678901234567890", "-123456789012345678901234567890.5", "0.0001",
          "0.00001234567", "1e999", "-1e999", "1e-999", "-1e-999", "5e-324", "2.5e-310", "\"mmHg\"", "\"\"",
          "[]", "[1, 2.5]", "[1, null]",
          "[[true], \"a\"]", "{}", "{\"a\": 1}", "{\"a\": null}", "{\"b\": [1.5], \"a\": \"x\"}",
          "{\"re\": 1, \"im\": -2}", "{\"re\": 1.0, \"im\": -0.0}", "{\"im\": 0.5, \"re\": -3}",
          "{\"re\": 1, \"im\": 0}", "{\"re\": 1, \"im\": \"2\"}", "{\"re\": null, \"im\": 1}",
          "{\"re\": 1, \"im\": 2, \"a\": 3}", "{\"re\": 1}", "{\"re\": 2.5e-7, \"im\": 1e999}"]


def main():
    with open("pack_bounds.txt", "w") as f:
        f.write("# number text\tvalue (repr)\ttext; - for an absent bound. Written by gen_pack_explain_cases.py.\n")
        for t in BOUNDS:
            f.write("\t".join((t,) + bound(t)) + "\n")
    with open("pack_default_text.txt", "w") as f:
        f.write("# default text (JSON)\tvalue (repr) or !fault. Written by gen_pack_explain_cases.py.\n")
        for t in DEFAULTS:
            f.write(json.dumps(t) + "\t" + default_text(t) + "\n")
    with open("explain_values.txt", "w") as f:
        f.write("# JSON value\tdisplay text (JSON string) or none. Written by gen_pack_explain_cases.py.\n")
        for t in VALUES:
            v = json.loads(t, parse_float=Num, parse_int=Num, parse_constant=Num)
            shown = display(v)
            f.write(t + "\t" + ("none" if shown is None else json.dumps(shown)) + "\n")


if __name__ == "__main__":
    main()
