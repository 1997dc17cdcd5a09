#!/usr/bin/env python3
"""Times the formula reader on every formula of formulas.txt (BM_FormulaParse
of bench-formula_parse: text in everyday notation to expression) and, in the
same run, sympy's parse_expr on the same texts with the transformations that
read the same notation (implicit multiplication and application, ^ as the
power), and prints both times per pass over the set and their ratio. The
target is at least 100 times faster than sympy.

Needs python3-sympy (Debian). Usage: formula_ratio.py [path of bench-formula_parse]
(default build/bin/bench-formula_parse)
"""
import json
import pathlib
import subprocess
import sys
import timeit

import sympy
from sympy.parsing.sympy_parser import (convert_xor, implicit_multiplication_application, parse_expr,
                                        standard_transformations)

ROUNDS = 3
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
HERE = pathlib.Path(__file__).resolve().parent
TRANSFORMATIONS = standard_transformations + (implicit_multiplication_application, convert_xor)


def formulas():
    lines = (HERE / "formulas.txt").read_text().splitlines()
    return [line for line in lines if line and not line.startswith("#")]


def ours_ns(binary):
    out = subprocess.run(
        [binary, "--benchmark_filter=^BM_FormulaParse$", "--benchmark_format=json",
         f"--benchmark_repetitions={ROUNDS}", "--benchmark_min_time=0.5"],
        check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return min(b["real_time"] * UNIT_NS[b["time_unit"]] for b in runs)


def sympy_ns(texts):
    # sympy caches results of operations; clear the cache before each pass so
    # that every pass reads afresh, as ours does.
    def one_pass():
        sympy.core.cache.clear_cache()
        for text in texts:
            parse_expr(text, transformations=TRANSFORMATIONS)
    return min(timeit.repeat(one_pass, repeat=ROUNDS, number=1)) * 1e9


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bin/bench-formula_parse"
    texts = formulas()
    ours = ours_ns(binary)
    peer = sympy_ns(texts)
    print(f"work: {len(texts)} formulas read from everyday notation")
    print(f"formula reader: {ours / 1e3:.1f} us per pass")
    print(f"sympy {sympy.__version__} parse_expr: {peer / 1e3:.1f} us per pass")
    print(f"ratio: {peer / ours:.1f} times faster than sympy")


if __name__ == "__main__":
    main()
