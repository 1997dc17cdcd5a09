#!/usr/bin/env python3
"""Times whole solves of three heart procedures' worked examples (BM_Solve of
bench-solve_cardio_cardiac: request JSON text to answer JSON text, with the
unit reading, the procedure's second run and the answer writing) and, in the
same run, CPython running only each procedure's body on the same inputs in
working units: the same checks, the same arithmetic and the rounding to 12
digits. It prints a table of both times and their ratio; the target is every
whole solve faster than CPython's body alone.

Usage: solve_cardio_cardiac_ratio.py [path of bench-solve_cardio_cardiac]
       (default build/bin/bench-solve_cardio_cardiac)
"""
import json
import math
import subprocess
import sys

from procedure_peer import check_finite, require, check_positive, check_nonnegative, check_fraction, clean_outputs, cpython_ns

ROUNDS = 5
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
PA_PER_MMHG = 133.322387415
HB_O2_CAPACITY = 1.34
O2_SOLUBILITY = 0.003


def o2_content(Hb, S, PO2):
    return HB_O2_CAPACITY * Hb * S + O2_SOLUBILITY * PO2


def hp_fick_saturations_body(VO2, Hb, SaO2, SvO2, PaO2, PvO2):
    VO2 = check_positive(VO2, "VO2")
    Hb = check_positive(Hb, "Hb")
    PaO2 = check_nonnegative(PaO2, "PaO2")
    PvO2 = check_nonnegative(PvO2, "PvO2")
    SaO2 = check_fraction(SaO2, "SaO2", False, False)
    SvO2 = check_fraction(SvO2, "SvO2", False, False)
    CaO2 = o2_content(Hb, SaO2, PaO2)
    CvO2 = o2_content(Hb, SvO2, PvO2)
    require(CvO2 < CaO2, "the venous oxygen content must be below the arterial")
    return clean_outputs({"CO": VO2 / ((CaO2 - CvO2) * 10.0), "CaO2": CaO2, "CvO2": CvO2})


def hp_starling_filtration_body(Pc, Pi, pic, pii, Kf, sigma):
    Pc = check_finite(Pc, "Pc")
    Pi = check_finite(Pi, "Pi")
    pic = check_nonnegative(pic, "pic")
    pii = check_nonnegative(pii, "pii")
    Kf = check_positive(Kf, "Kf")
    sigma = check_fraction(sigma, "sigma", False, False)
    NFP = (Pc - Pi) - sigma * (pic - pii)
    return clean_outputs({"NFP": NFP, "Jv": Kf * NFP})


def hp_qt_correction_body(QT, HR):
    QT = check_positive(QT, "QT")
    HR = check_positive(HR, "HR")
    RR = 60.0 / HR
    return clean_outputs({"RR": RR, "QTc_Bazett": QT / math.sqrt(RR), "QTc_Fridericia": QT / RR ** (1.0 / 3.0),
                          "QTc_Framingham": QT + 154.0 * (1.0 - RR)})


def mmHg(x):
    """A pressure as the adapter hands it to the body: read into Pa, then back."""
    return x * PA_PER_MMHG / PA_PER_MMHG


# (benchmark, body, inputs in working units, expected answer)
CASES = [
    ("fick_saturations", hp_fick_saturations_body,
     (250.0 * 1.6666666666666667e-08 / 1.6666666666666667e-08, 15.0, 0.98, 0.75, mmHg(95.0), mmHg(40.0)),
     {"CO": 5.22138680033, "CaO2": 19.983, "CvO2": 15.195}),
    ("starling_filtration", hp_starling_filtration_body,
     (mmHg(35.0), mmHg(0.0), mmHg(28.0), mmHg(3.0), 0.5, 1.0), {"NFP": 10.0, "Jv": 5.0}),
    ("qt_correction", hp_qt_correction_body, (400.0 * 0.001 / 0.001, 75.0),
     {"RR": 0.8, "QTc_Bazett": 447.2135955, "QTc_Fridericia": 430.886938006, "QTc_Framingham": 430.8}),
]


def runtime_ns(binary, name):
    """The best of ROUNDS repetitions of BM_Solve/name, in ns per solve."""
    out = subprocess.run(
        [binary, f"--benchmark_filter=^BM_Solve/{name}$", "--benchmark_format=json",
         f"--benchmark_repetitions={ROUNDS}", "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs or any(b.get("error_occurred") for b in runs):
        sys.exit(f"the benchmark {name} reported an error or did not run")
    return min(b["real_time"] * UNIT_NS[b["time_unit"]] for b in runs)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bin/bench-solve_cardio_cardiac"
    print(f"| worked example | whole solve (ns) | CPython {sys.version.split()[0]} body alone (ns) | ratio |")
    print("|---|---|---|---|")
    for name, body, inputs, expected in CASES:
        ours = runtime_ns(binary, name)
        python = cpython_ns(body, inputs, expected)
        print(f"| hp_{name} | {ours:.0f} | {python:.0f} | {python / ours:.2f} |")
    print("ratio above 1: the whole solve is faster than CPython's body")


if __name__ == "__main__":
    main()
