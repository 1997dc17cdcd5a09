#!/usr/bin/env python3
"""Times the symbolic benchmark's work on every expression of
sym_expressions.txt (build it through the constructors, differentiate it by x,
substitute 2*y for x in the derivative, print all three) in our symbolic
layer (BM_SymWork of bench-sym_expr) and, in the same run, in sympy, and
prints both times per pass over the set and their ratio. The target is at
least 100 times faster than sympy.

Needs python3-sympy (Debian). Usage: sym_ratio.py [path of bench-sym_expr]
(default build/bin/bench-sym_expr)
"""
import json
import pathlib
import subprocess
import sys
import timeit

import sympy

ROUNDS = 3
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
HERE = pathlib.Path(__file__).resolve().parent
X, Y, Z = sympy.symbols("x y z")
ATOMS = {"x": X, "y": Y, "z": Z, "pi": sympy.pi, "E": sympy.E}
UNARY = {
    "sin": sympy.sin, "cos": sympy.cos, "tan": sympy.tan, "exp": sympy.exp, "log": sympy.log,
    "sqrt": sympy.sqrt, "atan": sympy.atan, "sinh": sympy.sinh, "tanh": sympy.tanh, "Abs": sympy.Abs,
    "asin": sympy.asin, "neg": lambda a: -a,
}
BINARY = {
    "+": lambda a, b: a + b, "-": lambda a, b: a - b, "*": lambda a, b: a * b,
    "/": lambda a, b: a / b, "^": lambda a, b: a ** b,
}


def recipes():
    lines = (HERE / "sym_expressions.txt").read_text().splitlines()
    return [line.split() for line in lines if line and not line.startswith("#")]


def build(tokens):
    stack = []
    for t in tokens:
        if t in ATOMS:
            stack.append(ATOMS[t])
        elif t in UNARY:
            stack.append(UNARY[t](stack.pop()))
        elif t in BINARY:
            b = stack.pop()
            stack.append(BINARY[t](stack.pop(), b))
        else:
            stack.append(sympy.Rational(t))
    return stack.pop()


def work(all_tokens):
    texts = []
    for tokens in all_tokens:
        e = build(tokens)
        d = sympy.diff(e, X)
        s = d.subs(X, 2 * Y)
        texts.append((str(e), str(d), str(s)))
    return texts


def ours_ns(binary):
    out = subprocess.run(
        [binary, "--benchmark_filter=^BM_SymWork$", "--benchmark_format=json",
         f"--benchmark_repetitions={ROUNDS}", "--benchmark_min_time=0.5"],
        check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return min(b["real_time"] * UNIT_NS[b["time_unit"]] for b in runs)


def sympy_ns(all_tokens):
    # sympy caches results of operations; clear the cache before each pass so
    # that every pass builds, differentiates and prints afresh, as ours does.
    def one_pass():
        sympy.core.cache.clear_cache()
        work(all_tokens)
    return min(timeit.repeat(one_pass, repeat=ROUNDS, number=1)) * 1e9


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bin/bench-sym_expr"
    all_tokens = recipes()
    ours = ours_ns(binary)
    peer = sympy_ns(all_tokens)
    print(f"work: {len(all_tokens)} expressions built, differentiated by x, substituted x = 2*y, printed")
    print(f"symbolic layer: {ours / 1e6:.3f} ms per pass")
    print(f"sympy {sympy.__version__}: {peer / 1e6:.3f} ms per pass")
    print(f"ratio: {peer / ours:.1f} times faster than sympy")


if __name__ == "__main__":
    main()
