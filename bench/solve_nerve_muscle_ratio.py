#!/usr/bin/env python3
"""Times whole solves of the Nerve and muscle worked examples (the three
longest procedures first: the GHK voltage equation, the Nernst potential and
the maximal muscle power; then the others; BM_SolveNerveMuscle of
bench-solve_nerve_muscle:
request JSON text to answer JSON text, with the unit reading, the procedure's
second run and the answer writing) and, in the same run, CPython running only
each procedure's body on the same inputs in working units: the same checks,
the same arithmetic and the rounding to 12 digits. It prints a table of both
times and their ratio; the target is each whole solve faster than CPython's
body alone.

Usage: solve_nerve_muscle_ratio.py [path of bench-solve_nerve_muscle]
       (default build/bin/bench-solve_nerve_muscle)
"""
import json
import math
import subprocess
import sys

from procedure_peer import check_finite, require, check_positive, check_nonnegative, clean_outputs, cpython_ns

ROUNDS = 5
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

KELVIN_OFFSET = 273.15
GAS_CONSTANT = 8.314462618
FARADAY_CONSTANT = 96485.33212331001


def rt_over_f(T):
    return GAS_CONSTANT * (T + KELVIN_OFFSET) / FARADAY_CONSTANT * 1000.0


def hp_ghk_voltage_body(PK, PNa, PCl, K_o, K_i, Na_o, Na_i, Cl_o, Cl_i, T):
    PK = check_positive(PK, "PK")
    PNa = check_nonnegative(PNa, "PNa")
    PCl = check_nonnegative(PCl, "PCl")
    K_o, K_i, Na_o, Na_i, Cl_o, Cl_i = [check_positive(c, "concentrations")
                                        for c in (K_o, K_i, Na_o, Na_i, Cl_o, Cl_i)]
    T = check_finite(T, "T")
    require(-20 < T < 100, "temperature must be between -20 and 100 degC")
    num = PK * K_o + PNa * Na_o + PCl * Cl_i
    den = PK * K_i + PNa * Na_i + PCl * Cl_o
    rt = rt_over_f(T)
    return clean_outputs({"Vm": rt * math.log(num / den)})


def hp_nernst_potential_body(z, Cout, Cin, T):
    z = int(z)
    Cout = check_positive(Cout, "Cout")
    Cin = check_positive(Cin, "Cin")
    T = check_finite(T, "T")
    require(z != 0 and -3 <= z <= 3, "the valence must be a nonzero whole number from -3 to 3")
    require(-20 < T < 100, "temperature must be between -20 and 100 degC")
    E = rt_over_f(T) / z * math.log(Cout / Cin)
    return clean_outputs({"E": E, "RT_F": rt_over_f(T)})


def hp_muscle_max_power_body(F0, a, b):
    F0 = check_positive(F0, "F0")
    a = check_positive(a, "a")
    b = check_positive(b, "b")
    v_opt = b * (math.sqrt(1.0 + F0 / a) - 1.0)
    F_opt = (F0 * b - a * v_opt) / (v_opt + b)
    return clean_outputs({"v_opt": v_opt, "F_opt": F_opt, "P_max": F_opt * v_opt, "vmax": b * F0 / a})


def hp_chord_conductance_body(gK, gNa, gCl, EK, ENa, ECl):
    gK = check_nonnegative(gK, "gK")
    gNa = check_nonnegative(gNa, "gNa")
    gCl = check_nonnegative(gCl, "gCl")
    EK = check_finite(EK, "EK")
    ENa = check_finite(ENa, "ENa")
    ECl = check_finite(ECl, "ECl")
    G = gK + gNa + gCl
    require(0 < G, "at least one conductance must be positive")
    return clean_outputs({"Vm": (gK * EK + gNa * ENa + gCl * ECl) / G})


def hp_membrane_time_constant_body(Rm, Cm, t):
    Rm = check_positive(Rm, "Rm")
    Cm = check_positive(Cm, "Cm")
    tau = Rm * Cm * 0.001
    out = {"tau": tau}
    if t is not None:
        t = check_nonnegative(t, "t")
        out["fraction"] = -math.expm1(-t / tau)
    return clean_outputs(out)


def hp_membrane_charge_body(Cm, dV, area):
    Cm = check_positive(Cm, "Cm")
    dV = check_finite(dV, "dV")
    area = check_positive(area, "area")
    require(dV != 0, "the voltage change must not be zero")
    Q = Cm * 1e-06 * (area * 1e-08) * (dV * 0.001)
    return clean_outputs({"Q_pC": Q * 1000000000000.0, "ions": abs(Q) / 1.602176634e-19})


def hp_length_constant_body(Rm, Ri, d, x):
    Rm = check_positive(Rm, "Rm")
    Ri = check_positive(Ri, "Ri")
    d = check_positive(d, "d")
    L = math.sqrt(Rm * (d * 0.0001) / (4.0 * Ri))
    out = {"lambda": L * 10.0}
    if x is not None:
        x = check_nonnegative(x, "x")
        out["attenuation"] = math.exp(-(x / 10.0) / L)
    return clean_outputs(out)


def hp_ionic_current_body(g, Vm, E):
    g = check_nonnegative(g, "g")
    Vm = check_finite(Vm, "Vm")
    E = check_finite(E, "E")
    return clean_outputs({"I": g * (Vm - E), "driving_force": Vm - E})


def hp_strength_duration_body(rheobase, chronaxie, t):
    rheobase = check_positive(rheobase, "rheobase")
    chronaxie = check_positive(chronaxie, "chronaxie")
    t = check_positive(t, "t")
    I_lapicque = rheobase / -math.expm1(-t * math.log(2.0) / chronaxie)
    return clean_outputs({"I_lapicque": I_lapicque, "I_weiss": rheobase * (1.0 + chronaxie / t)})


def hp_nerve_conduction_velocity_body(distance, latency_proximal, latency_distal):
    distance = check_positive(distance, "distance")
    latency_proximal = check_positive(latency_proximal, "latency_proximal")
    latency_distal = check_nonnegative(latency_distal, "latency_distal")
    require(latency_distal < latency_proximal, "the proximal latency must exceed the distal latency")
    return clean_outputs({"NCV": distance / (latency_proximal - latency_distal)})


def hp_conduction_velocity_scaling_body(v1, d1, d2, fiber):
    v1 = check_positive(v1, "v1")
    d1 = check_positive(d1, "d1")
    d2 = check_positive(d2, "d2")
    require(fiber in ("myelinated", "unmyelinated"), "fiber must be myelinated or unmyelinated")
    ratio = d2 / d1 if fiber == "myelinated" else math.sqrt(d2 / d1)
    return clean_outputs({"v2": v1 * ratio, "ratio": ratio})


def hp_hill_force_velocity_body(F0, a, b, v):
    F0 = check_positive(F0, "F0")
    a = check_positive(a, "a")
    b = check_positive(b, "b")
    v = check_nonnegative(v, "v")
    vmax = b * F0 / a
    require(v <= vmax, "the shortening velocity cannot exceed vmax = b F0/a")
    F = (F0 * b - a * v) / (v + b)
    return clean_outputs({"F": F, "power": F * v, "vmax": vmax})


# Each key's body, its worked example as the adapter hands it over (numbers as
# floats, the valence an int, T the default 37.0 degC) and the answer.
CASES = [
    ("hp_ghk_voltage", hp_ghk_voltage_body, (1.0, 0.04, 0.45, 4.0, 140.0, 145.0, 12.0, 116.0, 4.2, 37.0),
     {"Vm": -74.8960368175}),
    ("hp_nernst_potential", hp_nernst_potential_body, (1, 4.0, 140.0, 37.0),
     {"E": -95.0225756641, "RT_F": 26.7266591121}),
    ("hp_muscle_max_power", hp_muscle_max_power_body, (100.0, 25.0, 0.3),
     {"v_opt": 0.37082039325, "F_opt": 30.9016994375, "P_max": 11.4589803375, "vmax": 1.2}),
    ("hp_chord_conductance", hp_chord_conductance_body, (1.0, 0.05, 0.3, -0.095 / 0.001, 0.067 / 0.001, -0.09 / 0.001),
     {"Vm": -87.8888888889}),
    ("hp_membrane_time_constant", hp_membrane_time_constant_body, (20000.0, 0.01 / 0.009999999999999998, 0.01 / 0.001),
     {"tau": 20.0, "fraction": 0.393469340287}),
    ("hp_membrane_charge", hp_membrane_charge_body, (0.01 / 0.009999999999999998, 0.1 / 0.001, 1e-09 / 1e-12),
     {"Q_pC": 1.0, "ions": 6241509.07446}),
    ("hp_length_constant", hp_length_constant_body, (20000.0, 100.0, 1e-05 / 1e-06, 0.001 / 0.001),
     {"lambda": 2.2360679775, "attenuation": 0.639407319162}),
    ("hp_ionic_current", hp_ionic_current_body, (1e-08 / 1e-09, -0.07 / 0.001, -0.095 / 0.001),
     {"I": 250.0, "driving_force": 25.0}),
    ("hp_strength_duration", hp_strength_duration_body, (1.0, 0.0005 / 0.001, 0.0005 / 0.001),
     {"I_lapicque": 2.0, "I_weiss": 2.0}),
    ("hp_nerve_conduction_velocity", hp_nerve_conduction_velocity_body, (0.25 / 0.001, 0.0085 / 0.001, 0.0035 / 0.001),
     {"NCV": 50.0}),
    ("hp_conduction_velocity_scaling", hp_conduction_velocity_scaling_body, (60.0, 1e-05 / 1e-06, 5e-06 / 1e-06,
                                                                             "myelinated"),
     {"v2": 30.0, "ratio": 0.5}),
    ("hp_hill_force_velocity", hp_hill_force_velocity_body, (100.0, 25.0, 0.3, 0.1),
     {"F": 68.75, "power": 6.875, "vmax": 1.2}),
]


def runtime_ns(binary, key):
    """The best of ROUNDS repetitions of BM_SolveNerveMuscle/key, in ns per solve."""
    out = subprocess.run(
        [binary, f"--benchmark_filter=^BM_SolveNerveMuscle/{key}$", "--benchmark_format=json",
         f"--benchmark_repetitions={ROUNDS}", "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    if not runs or any(b.get("error_occurred") for b in runs):
        sys.exit(f"{key}: the benchmark reported an error")
    return min(b["real_time"] * UNIT_NS[b["time_unit"]] for b in runs)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bin/bench-solve_nerve_muscle"
    print(f"worked example                  whole solve   CPython {sys.version.split()[0]} body   ratio")
    for key, body, inputs, expected in CASES:
        ours = runtime_ns(binary, key)
        python = cpython_ns(body, inputs, expected)
        print(f"{key:<32}{ours:>9.0f} ns{python:>15.0f} ns{python / ours:>10.2f}")
    print("(ratio above 1: the whole solve, request JSON to answer JSON, is faster than CPython's body alone)")


if __name__ == "__main__":
    main()
