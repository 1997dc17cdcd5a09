#!/usr/bin/env python3
"""Times a whole solve of the A-a gradient's worked example (BM_SolveAaGradient
of bench-solve_aa_gradient: request JSON text to answer JSON text, with the
unit reading, the procedure's second run and the answer writing) and, in the
same run, CPython running only the procedure's body on the same inputs in
mmHg: the same checks, the same arithmetic and the rounding to 12 digits. It
prints both times and their ratio; the target is a whole solve faster than
CPython's body alone.

Usage: solve_aa_gradient_ratio.py [path of bench-solve_aa_gradient]
       (default build/bin/bench-solve_aa_gradient)
"""
import json
import subprocess
import sys
import timeit

from procedure_peer import check_finite, require, check_positive, check_nonnegative, check_fraction, clean_outputs

ROUNDS = 5
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
PA_PER_MMHG = 133.322387415

# The worked example: FiO2=0.21, Patm='101325 Pa', PH2O='6266.15 Pa',
# PaCO2='5332.9 Pa', PaO2='11999 Pa', RQ=0.8, the pressures in mmHg as the
# adapter hands them to the body.
INPUTS = (0.21, 101325.0 / PA_PER_MMHG, 6266.15 / PA_PER_MMHG, 5332.9 / PA_PER_MMHG, 11999.0 / PA_PER_MMHG, 0.8)
EXPECTED = {"PAO2": 99.7299385182, "Aa_gradient": 9.7300500325, "a_A_ratio": 0.902436016937,
            "PF_ratio": 428.570897551}


def hp_aa_gradient_body(FiO2, Patm, PH2O, PaCO2, PaO2, RQ):
    FiO2 = check_fraction(FiO2, "FiO2", True, False)
    Patm = check_positive(Patm, "Patm")
    PH2O = check_nonnegative(PH2O, "PH2O")
    PaCO2 = check_nonnegative(PaCO2, "PaCO2")
    PaO2 = check_positive(PaO2, "PaO2")
    RQ = check_positive(RQ, "RQ")
    require(Patm > PH2O, "the barometric pressure must exceed the water vapour pressure")
    PiO2 = FiO2 * (Patm - PH2O)
    PAO2 = PiO2 - PaCO2 / RQ
    require(0 < PAO2, "the computed alveolar PO2 is not positive")
    return clean_outputs({"PAO2": PAO2, "Aa_gradient": PAO2 - PaO2, "a_A_ratio": PaO2 / PAO2,
                          "PF_ratio": PaO2 / FiO2})


def runtime_ns(binary):
    """The best of ROUNDS repetitions of BM_SolveAaGradient, in ns per solve."""
    out = subprocess.run(
        [binary, "--benchmark_filter=^BM_SolveAaGradient$", "--benchmark_format=json",
         f"--benchmark_repetitions={ROUNDS}", "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    if any(b.get("error_occurred") for b in runs):
        sys.exit("the benchmark reported an error: " + runs[0].get("error_message", ""))
    return min(b["real_time"] * UNIT_NS[b["time_unit"]] for b in runs)


def cpython_ns():
    """The best of ROUNDS timeit rounds of the body alone, in ns per call."""
    if hp_aa_gradient_body(*INPUTS) != EXPECTED:
        sys.exit("CPython's body does not give the worked example's answer")
    timer = timeit.Timer("body(*inputs)", globals={"body": hp_aa_gradient_body, "inputs": INPUTS})
    number, _ = timer.autorange()
    number *= 5
    return min(timer.repeat(repeat=ROUNDS, number=number)) / number * 1e9


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bin/bench-solve_aa_gradient"
    ours = runtime_ns(binary)
    python = cpython_ns()
    print("hp_aa_gradient, worked example")
    print(f"whole solve (request JSON to answer JSON): {ours:.0f} ns")
    print(f"CPython {sys.version.split()[0]}, body alone: {python:.0f} ns")
    print(f"ratio: {python / ours:.2f} (above 1: the whole solve is faster than CPython's body)")


if __name__ == "__main__":
    main()
