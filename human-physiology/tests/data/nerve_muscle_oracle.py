#!/usr/bin/env python3
"""The Nerve and muscle procedures in CPython, step by step in their defined
order of operations: the oracle the expected values of the nerve_muscle tests
were computed with (the tests never run it). Each key's function takes the
keyword dict in SI units, as the dispatcher builds it, converts it to working
units and calls the body; run() gives the cleaned dict, "REJ: message" for a
refusal or "ERR: kind" for any other error.

Usage: python3 -c "from nerve_muscle_oracle import *; print(run(nernst, dict(z=1, Cout=4.0, Cin=140.0)))"
"""
import math

KELVIN_OFFSET = 273.15
GAS_CONSTANT = 8.314462618
FARADAY_CONSTANT = 96485.33212331001
ELEMENTARY_CHARGE = 1.602176634e-19


def check_finite(x, name):
    if isinstance(x, bool) or not isinstance(x, (int, float)) or not math.isfinite(x):
        raise ValueError(f"{name} must be a finite number")
    return float(x)


def require(c, m):
    if not c:
        raise ValueError(str(m))


def check_positive(x, name):
    x = check_finite(x, name)
    require(0 < x, f"{name} must be positive")
    return x


def check_nonnegative(x, name):
    x = check_finite(x, name)
    require(0 <= x, f"{name} must be zero or positive")
    return x


def clean(v):
    if isinstance(v, float):
        return float(format(v, ".12g")) + 0.0
    if isinstance(v, dict):
        return {k: clean(x) for k, x in v.items()}
    return v


def to_working(kw, spec):
    out = dict(kw)
    for name, (scale, offset) in spec.items():
        v = kw.get(name)
        if v is not None and not isinstance(v, (bool, str)):
            out[name] = (v - offset) / scale
    return out


def rt_over_f(T):
    s = T + KELVIN_OFFSET
    p = GAS_CONSTANT * s
    q = p / FARADAY_CONSTANT
    return q * 1000.0


def nernst_body(z, Cout, Cin, T):
    z = int(z)
    Cout = check_positive(Cout, "Cout")
    Cin = check_positive(Cin, "Cin")
    T = check_finite(T, "T")
    require(z != 0 and -3 <= z <= 3, "the valence must be a nonzero whole number from -3 to 3")
    require(-20 < T < 100, "temperature must be between -20 and 100 degC")
    rt = rt_over_f(T)
    a = rt / z
    ratio = Cout / Cin
    l = math.log(ratio)
    E = a * l
    RT_F = rt_over_f(T)
    return clean({"E": E, "RT_F": RT_F})


def nernst(kw):
    kw = to_working(kw, {"T": (1.0, 273.15)})
    return nernst_body(kw["z"], kw["Cout"], kw["Cin"], kw.get("T", 37.0))


def ghk_body(PK, PNa, PCl, K_o, K_i, Na_o, Na_i, Cl_o, Cl_i, T):
    PK = check_positive(PK, "PK")
    PNa = check_nonnegative(PNa, "PNa")
    PCl = check_nonnegative(PCl, "PCl")
    c = [check_positive(x, "concentrations") for x in (K_o, K_i, Na_o, Na_i, Cl_o, Cl_i)]
    K_o, K_i, Na_o, Na_i, Cl_o, Cl_i = c
    T = check_finite(T, "T")
    require(-20 < T < 100, "temperature must be between -20 and 100 degC")
    num = (PK * K_o + PNa * Na_o) + PCl * Cl_i
    den = (PK * K_i + PNa * Na_i) + PCl * Cl_o
    rt = rt_over_f(T)
    ratio = num / den
    l = math.log(ratio)
    return clean({"Vm": rt * l})


def ghk(kw):
    kw = to_working(kw, {"T": (1.0, 273.15)})
    names = ["PK", "PNa", "PCl", "K_o", "K_i", "Na_o", "Na_i", "Cl_o", "Cl_i"]
    return ghk_body(*[kw[n] for n in names], kw.get("T", 37.0))


def chord_body(gK, gNa, gCl, EK, ENa, ECl):
    gK = check_nonnegative(gK, "gK")
    gNa = check_nonnegative(gNa, "gNa")
    gCl = check_nonnegative(gCl, "gCl")
    EK = check_finite(EK, "EK")
    ENa = check_finite(ENa, "ENa")
    ECl = check_finite(ECl, "ECl")
    G = (gK + gNa) + gCl
    require(0 < G, "at least one conductance must be positive")
    num = (gK * EK + gNa * ENa) + gCl * ECl
    return clean({"Vm": num / G})


def chord(kw):
    kw = to_working(kw, {"EK": (0.001, 0.0), "ENa": (0.001, 0.0), "ECl": (0.001, 0.0)})
    return chord_body(*[kw[n] for n in ["gK", "gNa", "gCl", "EK", "ENa", "ECl"]])


def tau_body(Rm, Cm, t):
    Rm = check_positive(Rm, "Rm")
    Cm = check_positive(Cm, "Cm")
    tau = (Rm * Cm) * 0.001
    out = {"tau": tau}
    if t is not None:
        t = check_nonnegative(t, "t")
        out["fraction"] = -math.expm1((-t) / tau)
    return clean(out)


def tau(kw):
    kw = to_working(kw, {"Cm": (0.009999999999999998, 0.0), "t": (0.001, 0.0)})
    return tau_body(kw["Rm"], kw["Cm"], kw.get("t", None))


def charge_body(Cm, dV, area):
    Cm = check_positive(Cm, "Cm")
    dV = check_finite(dV, "dV")
    area = check_positive(area, "area")
    require(dV != 0, "the voltage change must not be zero")
    Q = ((Cm * 1e-06) * (area * 1e-08)) * (dV * 0.001)
    return clean({"Q_pC": Q * 1000000000000.0, "ions": abs(Q) / ELEMENTARY_CHARGE})


def charge(kw):
    kw = to_working(kw, {"Cm": (0.009999999999999998, 0.0), "dV": (0.001, 0.0), "area": (1e-12, 0.0)})
    return charge_body(kw["Cm"], kw["dV"], kw["area"])


def length_body(Rm, Ri, d, x):
    Rm = check_positive(Rm, "Rm")
    Ri = check_positive(Ri, "Ri")
    d = check_positive(d, "d")
    L = math.sqrt((Rm * (d * 0.0001)) / (4.0 * Ri))
    out = {"lambda": L * 10.0}
    if x is not None:
        x = check_nonnegative(x, "x")
        out["attenuation"] = math.exp((-(x / 10.0)) / L)
    return clean(out)


def length(kw):
    kw = to_working(kw, {"d": (1e-06, 0.0), "x": (0.001, 0.0)})
    return length_body(kw["Rm"], kw["Ri"], kw["d"], kw.get("x", None))


def ionic_body(g, Vm, E):
    g = check_nonnegative(g, "g")
    Vm = check_finite(Vm, "Vm")
    E = check_finite(E, "E")
    I = g * (Vm - E)
    return clean({"I": I, "driving_force": Vm - E})


def ionic(kw):
    kw = to_working(kw, {"g": (1e-09, 0.0), "Vm": (0.001, 0.0), "E": (0.001, 0.0)})
    return ionic_body(kw["g"], kw["Vm"], kw["E"])


def sd_body(rheobase, chronaxie, t):
    rheobase = check_positive(rheobase, "rheobase")
    chronaxie = check_positive(chronaxie, "chronaxie")
    t = check_positive(t, "t")
    a = -t
    b = a * math.log(2.0)
    c = b / chronaxie
    e = math.expm1(c)
    I_l = rheobase / (-e)
    I_w = rheobase * (1.0 + chronaxie / t)
    return clean({"I_lapicque": I_l, "I_weiss": I_w})


def sd(kw):
    kw = to_working(kw, {"chronaxie": (0.001, 0.0), "t": (0.001, 0.0)})
    return sd_body(kw["rheobase"], kw["chronaxie"], kw["t"])


def ncv_body(distance, lp, ld):
    distance = check_positive(distance, "distance")
    lp = check_positive(lp, "latency_proximal")
    ld = check_nonnegative(ld, "latency_distal")
    require(ld < lp, "the proximal latency must exceed the distal latency")
    return clean({"NCV": distance / (lp - ld)})


def ncv(kw):
    kw = to_working(kw, {"distance": (0.001, 0.0), "latency_proximal": (0.001, 0.0), "latency_distal": (0.001, 0.0)})
    return ncv_body(kw["distance"], kw["latency_proximal"], kw["latency_distal"])


def scaling_body(v1, d1, d2, fiber):
    v1 = check_positive(v1, "v1")
    d1 = check_positive(d1, "d1")
    d2 = check_positive(d2, "d2")
    require(fiber in ("myelinated", "unmyelinated"), "fiber must be myelinated or unmyelinated")
    if fiber == "myelinated":
        ratio = d2 / d1
    else:
        ratio = math.sqrt(d2 / d1)
    return clean({"v2": v1 * ratio, "ratio": ratio})


def scaling(kw):
    kw = to_working(kw, {"v1": (1.0, 0.0), "d1": (1e-06, 0.0), "d2": (1e-06, 0.0)})
    return scaling_body(kw["v1"], kw["d1"], kw["d2"], kw["fiber"])


def hill_body(F0, a, b, v):
    F0 = check_positive(F0, "F0")
    a = check_positive(a, "a")
    b = check_positive(b, "b")
    v = check_nonnegative(v, "v")
    vmax = (b * F0) / a
    require(v <= vmax, "the shortening velocity cannot exceed vmax = b F0/a")
    F = ((F0 * b) - (a * v)) / (v + b)
    return clean({"F": F, "power": F * v, "vmax": vmax})


def hill(kw):
    kw = to_working(kw, {"F0": (1.0, 0.0), "a": (1.0, 0.0), "b": (1.0, 0.0), "v": (1.0, 0.0)})
    return hill_body(kw["F0"], kw["a"], kw["b"], kw["v"])


def maxp_body(F0, a, b):
    F0 = check_positive(F0, "F0")
    a = check_positive(a, "a")
    b = check_positive(b, "b")
    q = F0 / a
    s = 1.0 + q
    r = math.sqrt(s)
    d = r - 1.0
    v_opt = b * d
    F_opt = ((F0 * b) - (a * v_opt)) / (v_opt + b)
    return clean({"v_opt": v_opt, "F_opt": F_opt, "P_max": F_opt * v_opt, "vmax": (b * F0) / a})


def maxp(kw):
    kw = to_working(kw, {"F0": (1.0, 0.0), "a": (1.0, 0.0), "b": (1.0, 0.0)})
    return maxp_body(kw["F0"], kw["a"], kw["b"])


def run(f, kw):
    try:
        return f(kw)
    except ValueError as e:
        return "REJ: " + str(e)
    except Exception as e:
        return "ERR: " + type(e).__name__
