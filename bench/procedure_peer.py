"""The Python side of the whole-solve benchmarks: the procedure framework's
checks and the 12-digit output cleaning as CPython runs them, and the timing
of a procedure body alone, shared by the bench/solve_*_ratio.py scripts.
"""
import math
import sys
import timeit

ROUNDS = 5


def check_finite(x, name):
    if isinstance(x, bool) or not isinstance(x, (int, float)) or not math.isfinite(x):
        raise ValueError(f"{name} must be a finite number")
    return float(x)


def require(condition, message):
    if not condition:
        raise ValueError(str(message))


def check_positive(x, name):
    x = check_finite(x, name)
    require(0 < x, f"{name} must be positive")
    return x


def check_nonnegative(x, name):
    x = check_finite(x, name)
    require(0 <= x, f"{name} must be zero or positive")
    return x


def check_fraction(x, name, open_at_0, open_at_1):
    x = check_finite(x, name)
    ok = (0 < x if open_at_0 else 0 <= x) and (x < 1 if open_at_1 else x <= 1)
    require(ok, f"{name} must be a fraction between 0 and 1")
    return x


def clean_outputs(value):
    if isinstance(value, float):
        return float(format(value, ".12g")) + 0.0
    if isinstance(value, dict):
        return {k: clean_outputs(v) for k, v in value.items()}
    return value


def cpython_ns(body, inputs, expected):
    """The best of ROUNDS timeit rounds of the body alone, in ns per call."""
    if body(*inputs) != expected:
        sys.exit(f"CPython's {body.__name__} does not give the worked example's answer")
    timer = timeit.Timer("body(*inputs)", globals={"body": body, "inputs": inputs})
    number, _ = timer.autorange()
    number *= 5
    return min(timer.repeat(repeat=ROUNDS, number=number)) / number * 1e9
