#!/usr/bin/env python3
"""Times a whole solve of the worked examples of three of the longest
Metabolism and Body composition procedures (BM_Solve/<key> of
bench-solve_metabolism: request JSON text to answer JSON text, with the unit
reading, the procedure's second run and the answer writing) and, in the same
run, CPython running only each procedure's body on the same inputs in working
units: the same checks, the same arithmetic and the rounding to 12 digits. It
prints a table of both times and their ratio, beside the time of our adapter
alone (BM_Adapter/<key>: the procedure run once on the SI keyword dict, without
the solve layer); the target is every whole solve faster than CPython's body
alone.

Usage: solve_metabolism_ratio.py [path of bench-solve_metabolism]
       (default build/bin/bench-solve_metabolism)
"""
import json
import math
import subprocess
import sys

from procedure_peer import check_finite, require, check_positive, check_nonnegative, clean_outputs, cpython_ns

ROUNDS = 5
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
G_PER_ML = 1000.0000000000001  # the SI size of 1 g/mL, 0.001 / 1e-06


def is_female(sex):
    require(sex in ("female", "male"), "sex must be female or male")
    return sex == "female"


def hp_hydrostatic_weighing_body(mass_air, mass_water, water_density, RV, GI):
    ma = check_positive(mass_air, "mass_air")
    mw = check_finite(mass_water, "mass_water")
    rho = check_positive(water_density, "water_density")
    RV = check_nonnegative(RV, "RV")
    GI = check_nonnegative(GI, "GI")
    require(mw < ma and 0.95 < rho <= 1.0, "underwater mass below the mass in air; water density 0.95-1.0 g/mL")
    V = (ma - mw) / rho - RV - GI
    require(0 < V, "the computed body volume is not positive")
    Db = ma / V
    require(0.9 < Db < 1.2, "the computed density is outside 0.9-1.2 g/mL")
    return clean_outputs({"volume": V, "density": Db, "fat_Siri": 495.0 / Db - 450.0})


def hp_body_surface_area_body(weight, height):
    weight = check_positive(weight, "weight")
    height = check_positive(height, "height")
    dubois = (0.007184 * weight ** 0.425) * height ** 0.725
    mosteller = math.sqrt((height * weight) / 3600.0)
    haycock = (0.024265 * weight ** 0.5378) * height ** 0.3964
    gehan_george = (0.0235 * weight ** 0.51456) * height ** 0.42246
    return clean_outputs({"BSA_DuBois": dubois, "BSA_Mosteller": mosteller, "BSA_Haycock": haycock,
                          "BSA_GehanGeorge": gehan_george})


HARRIS_BENEDICT = {
    ("original", False): (66.473, 13.7516, 5.0033, 6.755),
    ("original", True): (655.0955, 9.5634, 1.8496, 4.6756),
    ("revised", False): (88.362, 13.397, 4.799, 5.677),
    ("revised", True): (447.593, 9.247, 3.098, 4.33),
}


def hp_bmr_harris_benedict_body(weight, height, age, sex, version):
    W = check_positive(weight, "weight")
    H = check_positive(height, "height")
    A = check_finite(age, "age")
    female = is_female(sex)
    require(version in ("original", "revised"), "version must be original (1919) or revised (1984)")
    require(18 <= A, "the equations are for adults")
    c0, cW, cH, cA = HARRIS_BENEDICT[("original" if version == "original" else "revised", female)]
    BMR = ((c0 + cW * W) + cH * H) - cA * A
    return clean_outputs({"BMR": BMR, "BMR_kJ": BMR * 4.184})


# The worked examples in the working units the adapters hand the bodies, and
# the answers both sides give.
CASES = [
    ("hp_hydrostatic_weighing", hp_hydrostatic_weighing_body, (70.0, 3.0, 995.7 / G_PER_ML, 0.0012 / 0.001, 0.1),
     {"volume": 65.98934418, "density": 1.06077732503, "fat_Siri": 16.6389338441}),
    ("hp_body_surface_area", hp_body_surface_area_body, (70.0, 1.75 / 0.01),
     {"BSA_DuBois": 1.84814301812, "BSA_Mosteller": 1.84466196843, "BSA_Haycock": 1.84677634904,
      "BSA_GehanGeorge": 1.85385329752}),
    ("hp_bmr_harris_benedict", hp_bmr_harris_benedict_body, (70.0, 1.75 / 0.01, 30.0, "male", "original"),
     {"BMR": 1702.0125, "BMR_kJ": 7121.2203}),
]


def runtime_ns(binary):
    """The best of ROUNDS repetitions of each BM_Solve/<key> and BM_Adapter/<key>, in ns per run."""
    out = subprocess.run(
        [binary, "--benchmark_filter=^BM_(Solve|Adapter)/", "--benchmark_format=json",
         f"--benchmark_repetitions={ROUNDS}", "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True).stdout
    best = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: " + b.get("error_message", "error"))
        name = b["name"].split("_repeats")[0]
        ns = b["real_time"] * UNIT_NS[b["time_unit"]]
        best[name] = min(ns, best.get(name, ns))
    return best


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bin/bench-solve_metabolism"
    ours = runtime_ns(binary)
    print(f"worked examples; CPython {sys.version.split()[0]}")
    print(f"{'key':26} {'whole solve (ns)':>17} {'CPython body (ns)':>18} {'ratio':>6} {'our adapter (ns)':>17}")
    for key, body, inputs, expected in CASES:
        python = cpython_ns(body, inputs, expected)
        solve = ours[f"BM_Solve/{key}"]
        print(f"{key:26} {solve:17.0f} {python:18.0f} {python / solve:6.2f} {ours[f'BM_Adapter/{key}']:17.0f}")
    print("ratio above 1: the whole solve is faster than CPython's body alone")


if __name__ == "__main__":
    main()
