#!/usr/bin/env python3
"""Times the alveolar-gas expression FiO2 * (Patm - PH2O) - PaCO2 / RQ on the
runtime's values (BM_Expression of bench-py_arith) and in CPython, in the same
run, and prints both times per expression and their ratio.

Usage: cpython_ratio.py [path of bench-py_arith] (default build/bin/bench-py_arith)
"""
import json
import subprocess
import sys
import timeit

EXPRESSION = "FiO2 * (Patm - PH2O) - PaCO2 / RQ"
INPUTS = "FiO2 = 0.21; Patm = 760.0; PH2O = 47.0; PaCO2 = 40.0; RQ = 0.8"
ROUNDS = 5
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def runtime_ns(binary):
    """The best of ROUNDS repetitions of BM_Expression, in ns per expression."""
    out = subprocess.run(
        [binary, "--benchmark_filter=^BM_Expression$", "--benchmark_format=json",
         f"--benchmark_repetitions={ROUNDS}", "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return min(b["real_time"] * UNIT_NS[b["time_unit"]] for b in runs)


def cpython_ns():
    """The best of ROUNDS timeit rounds; the inputs are locals of the timed function, as in a procedure."""
    timer = timeit.Timer(EXPRESSION, setup=INPUTS)
    number, _ = timer.autorange()
    number *= 5
    return min(timer.repeat(repeat=ROUNDS, number=number)) / number * 1e9


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bin/bench-py_arith"
    ours = runtime_ns(binary)
    python = cpython_ns()
    print(f"expression: {EXPRESSION} ({INPUTS})")
    print(f"runtime: {ours:.2f} ns per expression")
    print(f"CPython {sys.version.split()[0]}: {python:.2f} ns per expression")
    print(f"ratio: {python / ours:.1f} times faster than CPython")


if __name__ == "__main__":
    main()
