#!/usr/bin/env python3
"""Times whole solves of the worked examples of the three longest vascular
procedures (BM_SolvePoiseuilleFlow, BM_SolveVesselsSeriesParallel and
BM_SolveLaplaceWallTension of bench-solve_cardio_vascular: request JSON text
to answer JSON text, with the unit reading, the procedure's second run and the
answer writing) and, in the same run, CPython running only each procedure's
body on the same inputs in working units: the same checks, the same
arithmetic and the rounding to 12 digits. It prints a table of both times and
their ratio; the target is every whole solve faster than CPython's body alone.

Usage: solve_cardio_vascular_ratio.py [path of bench-solve_cardio_vascular]
       (default build/bin/bench-solve_cardio_vascular)
"""
import json
import subprocess
import sys

from procedure_peer import check_finite, require, check_positive, clean_outputs, cpython_ns

ROUNDS = 5
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
PA_PER_MMHG = 133.322387415
PROCEDURE_PI = 3.141592653589793


def check_number_list(xs, name, low, high):
    if not isinstance(xs, (list, tuple)):
        raise ValueError(f"{name} must be a list of numbers")
    xs = [check_finite(x, name) for x in xs]
    require(low <= len(xs) <= high, f"{name} needs between {low} and {high} entries")
    return xs


def tube_resistance(eta, L, r):
    return ((8.0 * (eta * 0.001)) * (L * 0.01)) / (PROCEDURE_PI * (r * 0.001) ** 4)


def hp_poiseuille_flow_body(dP, eta, L, r):
    dP = check_positive(dP, "dP")
    eta = check_positive(eta, "eta")
    L = check_positive(L, "L")
    r = check_positive(r, "r")
    dP_Pa = dP * PA_PER_MMHG
    R = tube_resistance(eta, L, r)
    Q_SI = dP_Pa / R
    r_m = r * 0.001
    return clean_outputs({"Q": Q_SI * 1000000.0, "Q_mL_min": Q_SI * 60000000.0,
                          "v_mean": (Q_SI / ((PROCEDURE_PI * r_m) * r_m)) * 100.0,
                          "tau_wall": (((4.0 * eta) * 0.001) * Q_SI) / (PROCEDURE_PI * r_m ** 3)})


def hp_vessels_series_parallel_body(R, arrangement):
    R = check_number_list(R, "R", 1, 10)
    for r in R:
        require(0 < r, "every resistance must be positive")
    require(arrangement in ("series", "parallel"), "arrangement must be series or parallel")
    if arrangement == "series":
        R_total = sum(R)
    else:
        R_total = 1.0 / sum([1.0 / r for r in R])
    return clean_outputs({"R_total": R_total, "G_total": 1.0 / R_total})


def hp_laplace_wall_tension_body(P, r, shape, h=None):
    P = check_positive(P, "P")
    r = check_positive(r, "r")
    require(shape in ("cylinder", "sphere"), "shape must be cylinder or sphere")
    f = 1.0 if shape == "cylinder" else 0.5
    T = (((P * PA_PER_MMHG) * r) / 100.0) * f
    out = {"T": T}
    if h is not None:
        h = check_positive(h, "h")
        out["stress"] = (T / (h / 1000.0)) / 1000.0
    return clean_outputs(out)


# benchmark, key, body, its inputs in working units as the adapter hands them over, expected outputs
CASES = [
    ("BM_SolvePoiseuilleFlow", "hp_poiseuille_flow", hp_poiseuille_flow_body,
     (1333.22387415 / PA_PER_MMHG, 3.5, 0.1 / 0.01, 0.002 / 0.001),
     {"Q": 23.9339790207, "Q_mL_min": 1436.03874124, "v_mean": 190.46055345, "tau_wall": 13.3322387415}),
    ("BM_SolveVesselsSeriesParallel", "hp_vessels_series_parallel", hp_vessels_series_parallel_body,
     ([2.0, 3.0, 6.0], "parallel"), {"R_total": 1.0, "G_total": 1.0}),
    ("BM_SolveLaplaceWallTension", "hp_laplace_wall_tension", hp_laplace_wall_tension_body,
     (13332.238741500001 / PA_PER_MMHG, 0.015 / 0.01, "cylinder", 0.002 / 0.001),
     {"T": 199.983581123, "stress": 99.9917905613}),
]


def runtime_ns(binary):
    """The best of ROUNDS repetitions of each benchmark, in ns per solve."""
    names = "|".join(case[0] for case in CASES)
    out = subprocess.run(
        [binary, f"--benchmark_filter=^({names})$", "--benchmark_format=json",
         f"--benchmark_repetitions={ROUNDS}", "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True).stdout
    best = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        if b.get("error_occurred"):
            sys.exit("the benchmark reported an error: " + b.get("error_message", ""))
        ns = b["real_time"] * UNIT_NS[b["time_unit"]]
        name = b["run_name"]
        best[name] = min(best.get(name, ns), ns)
    return best


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bin/bench-solve_cardio_vascular"
    ours = runtime_ns(binary)
    print(f"worked examples; whole solve (request JSON to answer JSON) against CPython {sys.version.split()[0]} "
          "running the body alone")
    print(f"{'key':<30} {'whole solve ns':>15} {'CPython body ns':>16} {'ratio':>7}")
    for name, key, body, inputs, expected in CASES:
        python = cpython_ns(body, inputs, expected)
        print(f"{key:<30} {ours[name]:>15.0f} {python:>16.0f} {python / ours[name]:>7.2f}")
    print("ratio above 1: the whole solve is faster than CPython's body")


if __name__ == "__main__":
    main()
