#!/usr/bin/env python3
"""Times whole solves of the worked examples of the three longest Renal and
Body fluids procedures (BM_SolveRenal/<key> of bench-solve_renal: request JSON
text to answer JSON text, with the unit reading, the procedure's second run
and the answer writing) and, in the same run, CPython running only each
procedure's body on the same inputs in working units: the same checks, the
same arithmetic and the rounding to 12 digits. It prints the times and their
ratios; the target is every whole solve faster than CPython's body alone.

Usage: solve_renal_ratio.py [path of bench-solve_renal]
       (default build/bin/bench-solve_renal)
"""
import json
import math
import subprocess
import sys

from procedure_peer import check_finite, require, check_positive, check_nonnegative, check_fraction, clean_outputs, cpython_ns

ROUNDS = 5
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
GAS_CONSTANT = 8.314462618
KELVIN_OFFSET = 273.15
FARADAY_CONSTANT = 96485.33212331001


def is_female(sex):
    require(sex in ("female", "male"), "sex must be female or male")
    return sex == "female"


def hp_egfr_ckd_epi_2021_cys_body(Scr, Scys, age, sex):
    Scr = check_positive(Scr, "Scr")
    Scys = check_positive(Scys, "Scys")
    age = check_finite(age, "age")
    female = is_female(sex)
    require(18 <= age <= 120, "the CKD-EPI equation applies to ages 18 to 120")
    if female:
        kappa, alpha = 0.7, -0.219
    else:
        kappa, alpha = 0.9, -0.144
    r = Scr / kappa
    s = Scys / 0.8
    eGFR = 135.0 * min(r, 1.0) ** alpha
    eGFR = eGFR * max(r, 1.0) ** -0.544
    eGFR = eGFR * min(s, 1.0) ** -0.323
    eGFR = eGFR * max(s, 1.0) ** -0.778
    eGFR = eGFR * 0.9961 ** age
    eGFR = eGFR * (0.963 if female else 1.0)
    return clean_outputs({"eGFR": eGFR})


def hp_gibbs_donnan_body(A, c, T):
    A = check_positive(A, "A")
    c = check_positive(c, "c")
    T = check_finite(T, "T")
    require(-20 < T < 100, "temperature must be between -20 and 100 degC")
    m = -A
    s = A * A
    q = (4.0 * c) * c
    d = s + q
    w = math.sqrt(d)
    Cl_in = (m + w) / 2.0
    Na_in = Cl_in + A
    result = {"Na_in": Na_in, "Cl_in": Cl_in}
    result["r"] = Na_in / c
    g = -GAS_CONSTANT
    t = T + KELVIN_OFFSET
    u = g * t
    v = u / FARADAY_CONSTANT
    x = Na_in / c
    lx = math.log(x)
    result["V_mV"] = (v * lx) * 1000.0
    result["osmotic_excess"] = (Na_in + Cl_in) - (2.0 * c)
    return clean_outputs(result)


def hp_fluid_shift_body(TBW, Posm, V_added, C_added, ICF_fraction):
    TBW = check_positive(TBW, "TBW")
    Posm = check_positive(Posm, "Posm")
    V_added = check_positive(V_added, "V_added")
    C_added = check_nonnegative(C_added, "C_added")
    ICF_fraction = check_fraction(ICF_fraction, "ICF_fraction", True, True)
    ICF = ICF_fraction * TBW
    total = (TBW * Posm) + (V_added * C_added)
    osm_final = total / (TBW + V_added)
    ICF_final = (ICF * Posm) / osm_final
    ECF_final = (TBW + V_added) - ICF_final
    return clean_outputs({"osm_final": osm_final, "ICF": ICF_final, "ECF": ECF_final})


# The worked examples in working units, as the adapters hand them to the bodies.
CASES = [
    ("hp_egfr_ckd_epi_2021_cys", hp_egfr_ckd_epi_2021_cys_body, (1.0, 0.001 / 0.001, 50.0, "male"),
     {"eGFR": 88.1439905436}),
    ("hp_gibbs_donnan", hp_gibbs_donnan_body, (20.0, 150.0, 37.0),
     {"Na_in": 160.332963784, "Cl_in": 140.332963784, "r": 1.06888642522, "V_mV": -1.78046007183,
      "osmotic_excess": 0.665927567458}),
    ("hp_fluid_shift", hp_fluid_shift_body, (0.042 / 0.001, 290.0, 0.002 / 0.001, 0.0, 2.0 / 3.0),
     {"osm_final": 276.818181818, "ICF": 29.3333333333, "ECF": 14.6666666667}),
]


def runtime_ns(binary, key):
    """The best of ROUNDS repetitions of BM_SolveRenal/<key>, in ns per solve."""
    out = subprocess.run(
        [binary, f"--benchmark_filter=^BM_SolveRenal/{key}$", "--benchmark_format=json",
         f"--benchmark_repetitions={ROUNDS}", "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs:
        sys.exit(f"no benchmark BM_SolveRenal/{key}")
    if any(b.get("error_occurred") for b in runs):
        sys.exit("the benchmark reported an error: " + runs[0].get("error_message", ""))
    return min(b["real_time"] * UNIT_NS[b["time_unit"]] for b in runs)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bin/bench-solve_renal"
    print(f"worked examples; CPython {sys.version.split()[0]} runs the body alone")
    print(f"{'key':<28}{'whole solve (ns)':>18}{'CPython body (ns)':>19}{'ratio':>8}")
    for key, body, inputs, expected in CASES:
        ours = runtime_ns(binary, key)
        python = cpython_ns(body, inputs, expected)
        print(f"{key:<28}{ours:>18.0f}{python:>19.0f}{python / ours:>8.2f}")
    print("ratio above 1: the whole solve is faster than CPython's body")


if __name__ == "__main__":
    main()
