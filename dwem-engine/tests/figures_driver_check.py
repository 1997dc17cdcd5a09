#!/usr/bin/env python3
"""The engine driver's modes agree with its usage: `figures` answers each
request line with a figure list on one line, and every `py` case the usage
names answers a well-formed line ("error KIND: message" or a value).

Usage: figures_driver_check.py DWEM_EVAL
"""
import json
import re
import subprocess
import sys


def run(driver, args, text):
    return subprocess.run([driver, *args], input=text, capture_output=True, text=True, check=False)


def main():
    driver = sys.argv[1]
    failures = []

    request = ('{"key":"hp_aa_gradient","inputs":{"FiO2":"0.21","Patm":"101325 Pa","PH2O":"6266.15 Pa",'
               '"PaCO2":"5332.9 Pa","PaO2":"11999 Pa","RQ":"0.8"}}')
    out = run(driver, ["figures"], request + "\nnot json\n" + '{"key":"hp_aa_gradient","inputs":{}}\n')
    lines = out.stdout.splitlines()
    if out.returncode != 0 or len(lines) != 3:
        failures.append("figures: %d lines, status %d" % (len(lines), out.returncode))
    else:
        figures = json.loads(lines[0])
        if not figures or [list(f) for f in figures][0] != ["slug", "title", "svg", "caption"]:
            failures.append("figures: no figure list for a solved request: " + lines[0][:200])
        if lines[1] != "[]" or lines[2] != "[]":
            failures.append("figures: figures for a request that is not solved: %r %r" % (lines[1], lines[2]))

    usage = run(driver, [], "").stderr
    cases = {
        "repr 1.5": "1.5", "str 'a'": "a", "format 2.5 .3f": "2.500", "op 1 + 2": "3", "neg 2": "-2",
        "abs -2": "2", "int 2.7": "2", "float 2": "2.0", "len 'ab'": "2", "sum [1, 2]": "3", "min 1 2": "1",
        "max 1 2": "2", "math sqrt 4.0": "2.0", "fraction 0.5": "Fraction(1, 2) Fraction(1, 2)",
        "fraction nan": "error Value: Invalid literal for Fraction: 'nan'",
        "fraction inf": "error Value: Invalid literal for Fraction: 'inf'",
        "re.search 'a' 'ba'": "((1, 2), ())", "re.sub 'a' 'b' 'aa'": "'bb'", "re.split 'a' 'bab'": "['b', 'b']",
        "op Symbol('x') + 1": "x + 1", "sym diff Symbol('x') 'x'": "1", "sym sin pi": "0",
        "method Symbol('x') subs Symbol('x') pi": "pi", "json pi": "3.141592653589793", "neg Symbol('y')": "-y",
        "sym Poly Symbol('x')": "error Unsupported: Poly without a generator",
        # Operations nest inside values; an error inside answers the whole line.
        "repr O(S('x + 1'), '*', 2)": "2*x + 2",
        "repr M(O(S('x + 1'), '**', 2), 'subs', Symbol('x'), 2)": "9",
        "repr F('diff', S('x**3'), Symbol('x'))": "3*x**2",
        "repr O(S('x'), 'neg', None)": "-x",
        "repr D('a', 1, 'b', O(1, '+', 1), 'a', 3)": "{'a': 3, 'b': 2}",
        "op O(2, '**', 3) + 1": "9",
        "len [O(1, '/', 0), 2]": "error ZeroDivision: ",
        "repr S('x +')": "error Value: cannot read the expression 'x +'",
        "repr F('nope', 1)": "error Unsupported: sympy.nope",
        "repr O(1, '%', 2)": "error input: unknown operator % at column 18",
        "repr D(1)": "error input: D takes keys and values in pairs at column 10",
        "method 'a' rjust 1000000000": "error Overflow: ",
        # Every builder holds the size bound, refused at once with the same error.
        "method '' join O([M('a', 'rjust', 1000000)], '*', 1200)": "error Overflow: ",
        "re.sub '' M('b', 'rjust', 40000) M('a', 'rjust', 30000)": "error Overflow: ",
        "repr O([M('a', 'rjust', 1000000)], '*', 1200)": "error Overflow: ",
        "str O([M('a', 'rjust', 1000000)], '*', 1200)": "error Overflow: ",
        "json O([M('a', 'rjust', 1000000)], '*', 1200)": "error Overflow: ",
        "format O([M('a', 'rjust', 1000000)], '*', 1200)": "error Overflow: ",
        "op M('a', 'rjust', 134217728) + M('b', 'rjust', 134217728)": "error Overflow: ",
        "re.split '' M('a', 'rjust', 30000000)": "error Overflow: ",
        "method M('a', 'rjust', 30000000) split ''": "error Overflow: ",
        # A width beyond the cap is the same error for numbers as for a text.
        "format 1 >1048577d": "error Unsupported: format spec >1048577d for this value",
        "format Fraction(1, 3) >2000000": "error Unsupported: format spec >2000000 for this value",
        "format 'a' >2000000": "error Unsupported: format spec >2000000 for this value",
        # Float literals beyond the double range read as Python reads them.
        "repr 1e999999": "inf", "repr -1e999": "-inf", "repr 1e-999999": "0.0", "repr 1e999j": "infj",
    }
    out = run(driver, ["py"], "".join(case + "\n" for case in cases)).stdout.splitlines()
    for (case, expected), got in zip(cases.items(), out):
        if got != expected:
            failures.append("py %s: %r, expected %r" % (case, got, expected))
        operation = case.split()[0]
        if operation not in usage and operation.split(".")[0] not in usage:
            failures.append("py %s: not in the usage" % case)
    named = re.findall(r"\b(round|fraction|math|format)\b", usage)
    if "round" in named:
        failures.append("the usage names round, which the py mode does not have")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
