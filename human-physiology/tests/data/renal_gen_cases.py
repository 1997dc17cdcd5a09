#!/usr/bin/env python3
"""Writes two tables for the tests of the Renal and Body fluids keys, with
CPython's answers computed here in each procedure's own operation order and
rounded as clean_outputs rounds. The C++ tests read the files; they never run
Python.

renal_dispatch_cases.txt: requests through the dispatcher (SI inputs).
  Each line: key | inputs | expected
  inputs    symbol=value separated by blanks: a float as repr() writes it,
            an int as i:2, a text as s:male
  expected  "solved name=value ... residual=value" (a non-finite output as
            null), "rejected: message" or "no answer"

renal_documented_questions.txt: every documented question of the keys (from
the topic files of the pack), with the answer its reading must give.
  Each line: question | expected
  expected  "SOLVED value=primary name=value ...", "INVALID_INPUT: message"
            (the capability's name, the procedure's message and a full stop),
            or the bare outcome

renal_worked_examples.txt: each key's worked example as the model document
gives it (values in SI, as texts), with the answer a solve of it gives.
  Each line: key | inputs as a JSON object | expected (as above)

Usage: python3 renal_gen_cases.py   (writes both files beside this script)
"""
import json
import math
import os

GAS_CONSTANT = 8.314462618
KELVIN_OFFSET = 273.15
FARADAY_CONSTANT = 96485.33212331001
PA_PER_MMHG = 133.322387415
INF = float("inf")

# Working units: (scale, offset), working value = (SI - offset) / scale.
ML_MIN = (1.6666666666666667e-08, 0.0)
MG_MIN = (1.6666666666666667e-08, 0.0)
ML = (1e-06, 0.0)
LITRE = (0.001, 0.0)
HOUR = (3600.0, 0.0)
M2 = (1.0, 0.0)
KG = (1.0, 0.0)
CM = (0.01, 0.0)
MMOL_L = (1.0, 0.0)
G_L = (1.0, 0.0)
MG_L = (0.001, 0.0)
G_MOL = (0.001, 0.0)
DEGC = (1.0, 273.15)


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


def is_female(sex):
    require(sex in ("female", "male"), "sex must be female or male")
    return sex == "female"


def clean_outputs(value):
    if isinstance(value, float):
        return float(format(value, ".12g")) + 0.0
    if isinstance(value, dict):
        return {k: clean_outputs(v) for k, v in value.items()}
    return value


def to_working_units(spec, kwargs):
    kw = dict(kwargs)
    for symbol, (scale, offset) in spec.items():
        if symbol in kw and kw[symbol] is not None and not isinstance(kw[symbol], (bool, str)):
            kw[symbol] = (kw[symbol] - offset) / scale
    return kw


# --- Clearance, free water and tubular handling.

def hp_renal_clearance_body(U, V, P):
    U = check_nonnegative(U, "U")
    V = check_positive(V, "V")
    P = check_positive(P, "P")
    C = (U * V) / P
    excretion = (U * V) / 100.0
    return clean_outputs({"C": C, "excretion": excretion})


def hp_renal_clearance_adapter(kwargs):
    kw = to_working_units({"V": ML_MIN}, kwargs)
    return hp_renal_clearance_body(kw["U"], kw["V"], kw["P"])


def hp_free_water_clearance_body(V, Uosm, Posm):
    V = check_positive(V, "V")
    Uosm = check_positive(Uosm, "Uosm")
    Posm = check_positive(Posm, "Posm")
    Cosm = (Uosm * V) / Posm
    CH2O = V - Cosm
    return clean_outputs({"Cosm": Cosm, "CH2O": CH2O})


def hp_free_water_clearance_adapter(kwargs):
    kw = to_working_units({"V": ML_MIN}, kwargs)
    return hp_free_water_clearance_body(kw["V"], kw["Uosm"], kw["Posm"])


def hp_fractional_excretion_body(Ux, Px, Ucr, Pcr):
    Ux = check_nonnegative(Ux, "Ux")
    Px = check_positive(Px, "Px")
    Ucr = check_positive(Ucr, "Ucr")
    Pcr = check_positive(Pcr, "Pcr")
    FE = (Ux * Pcr) / (Px * Ucr)
    FE_percent = 100.0 * FE
    return clean_outputs({"FE": FE, "FE_percent": FE_percent})


def hp_tubular_handling_body(GFR, Px, Ux, V):
    GFR = check_positive(GFR, "GFR")
    Px = check_nonnegative(Px, "Px")
    Ux = check_nonnegative(Ux, "Ux")
    V = check_positive(V, "V")
    filtered = (GFR * Px) / 100.0
    excreted = (Ux * V) / 100.0
    reabsorbed = filtered - excreted
    return clean_outputs({"filtered_load": filtered, "excreted": excreted, "reabsorbed": reabsorbed})


def hp_tubular_handling_adapter(kwargs):
    kw = to_working_units({"GFR": ML_MIN, "V": ML_MIN}, kwargs)
    return hp_tubular_handling_body(kw["GFR"], kw["Px"], kw["Ux"], kw["V"])


# --- Renal plasma flow, filtration fraction, glucose titration.

def hp_pah_renal_flow_body(U_PAH, V, P_PAH, Hct, E):
    U_PAH = check_positive(U_PAH, "U_PAH")
    V = check_positive(V, "V")
    P_PAH = check_positive(P_PAH, "P_PAH")
    Hct = check_fraction(Hct, "Hct", False, True)
    E = check_fraction(E, "E", True, False)
    eRPF = (U_PAH * V) / P_PAH
    RPF = eRPF / E
    RBF = RPF / (1.0 - Hct)
    return clean_outputs({"eRPF": eRPF, "RPF": RPF, "RBF": RBF})


def hp_pah_renal_flow_adapter(kwargs):
    kw = to_working_units({"V": ML_MIN}, kwargs)
    return hp_pah_renal_flow_body(kw["U_PAH"], kw["V"], kw["P_PAH"], kw["Hct"], kw.get("E", 1.0))


def hp_filtration_fraction_adapter(kwargs):
    kw = to_working_units({"GFR": ML_MIN, "RPF": ML_MIN}, kwargs)
    GFR = kw["GFR"]
    RPF = kw["RPF"]
    GFR = check_positive(GFR, "GFR")
    RPF = check_positive(RPF, "RPF")
    require(GFR < RPF, "GFR must be smaller than the renal plasma flow")
    FF = GFR / RPF
    FF_percent = (100.0 * GFR) / RPF
    return clean_outputs({"FF": FF, "FF_percent": FF_percent})


def hp_glucose_titration_body(GFR, Pglucose, Tm):
    GFR = check_positive(GFR, "GFR")
    Pglucose = check_nonnegative(Pglucose, "Pglucose")
    Tm = check_positive(Tm, "Tm")
    filtered_load = (GFR * Pglucose) / 100.0
    reabsorbed = min(filtered_load, Tm)
    excreted = filtered_load - reabsorbed
    threshold = (Tm / GFR) * 100.0
    return clean_outputs({"filtered_load": filtered_load, "reabsorbed": reabsorbed, "excreted": excreted,
                          "threshold": threshold})


def hp_glucose_titration_adapter(kwargs):
    kw = to_working_units({"GFR": ML_MIN, "Tm": MG_MIN}, kwargs)
    return hp_glucose_titration_body(kw["GFR"], kw["Pglucose"], kw["Tm"])


# --- Creatinine clearance and estimated GFR.

def hp_creatinine_clearance_timed_body(Ucr, Vurine, hours, Pcr, BSA):
    Ucr = check_positive(Ucr, "Ucr")
    Vurine = check_positive(Vurine, "Vurine")
    hours = check_positive(hours, "hours")
    Pcr = check_positive(Pcr, "Pcr")
    BSA = check_positive(BSA, "BSA")
    urine_flow = Vurine / (hours * 60.0)
    CrCl = (Ucr * urine_flow) / Pcr
    CrCl_normalized = (CrCl * 1.73) / BSA
    return clean_outputs({"urine_flow": urine_flow, "CrCl": CrCl, "CrCl_normalized": CrCl_normalized})


def hp_creatinine_clearance_timed_adapter(kwargs):
    kw = to_working_units({"Vurine": ML, "hours": HOUR, "BSA": M2}, kwargs)
    return hp_creatinine_clearance_timed_body(kw["Ucr"], kw["Vurine"], kw["hours"], kw["Pcr"], kw.get("BSA", 1.73))


def hp_cockcroft_gault_body(age, weight, Scr, sex):
    age = check_finite(age, "age")
    weight = check_positive(weight, "weight")
    Scr = check_positive(Scr, "Scr")
    female = is_female(sex)
    require(18 <= age < 140, "age must be at least 18 and below 140")
    f = 0.85 if female else 1.0
    CrCl = (((140.0 - age) * weight) / (72.0 * Scr)) * f
    return clean_outputs({"CrCl": CrCl})


def hp_cockcroft_gault_adapter(kwargs):
    kw = to_working_units({"weight": KG}, kwargs)
    return hp_cockcroft_gault_body(kw["age"], kw["weight"], kw["Scr"], kw["sex"])


def hp_egfr_ckd_epi_2021_body(Scr, age, sex):
    Scr = check_positive(Scr, "Scr")
    age = check_finite(age, "age")
    female = is_female(sex)
    require(18 <= age <= 120, "the CKD-EPI equation applies to ages 18 to 120")
    if female:
        kappa, alpha = 0.7, -0.241
    else:
        kappa, alpha = 0.9, -0.302
    r = Scr / kappa
    g = 1.012 if female else 1.0
    eGFR = (((142.0 * min(r, 1.0) ** alpha) * max(r, 1.0) ** -1.2) * 0.9938 ** age) * g
    return clean_outputs({"eGFR": eGFR})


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
    g = 0.963 if female else 1.0
    eGFR = 135.0 * min(r, 1.0) ** alpha
    eGFR = eGFR * max(r, 1.0) ** -0.544
    eGFR = eGFR * min(s, 1.0) ** -0.323
    eGFR = eGFR * max(s, 1.0) ** -0.778
    eGFR = eGFR * 0.9961 ** age
    eGFR = eGFR * g
    return clean_outputs({"eGFR": eGFR})


def hp_egfr_ckd_epi_2021_cys_adapter(kwargs):
    kw = to_working_units({"Scys": MG_L}, kwargs)
    return hp_egfr_ckd_epi_2021_cys_body(kw["Scr"], kw["Scys"], kw["age"], kw["sex"])


# --- Osmolality and osmolarity.

def hp_plasma_osmolality_body(Na, glucose, BUN, measured):
    Na = check_positive(Na, "Na")
    glucose = check_nonnegative(glucose, "glucose")
    BUN = check_nonnegative(BUN, "BUN")
    calculated = (2.0 * Na + glucose / 18.0) + BUN / 2.8
    result = {"calculated": calculated, "effective": 2.0 * Na + glucose / 18.0}
    if measured is not None:
        measured = check_positive(measured, "measured")
        result["osmolal_gap"] = measured - calculated
    return clean_outputs(result)


def hp_plasma_osmolality_adapter(kwargs):
    kw = to_working_units({"Na": MMOL_L}, kwargs)
    return hp_plasma_osmolality_body(kw["Na"], kw["glucose"], kw["BUN"], kw.get("measured", None))


def hp_solution_osmolarity_body(conc, molar_mass, i, phi):
    conc = check_positive(conc, "conc")
    molar_mass = check_positive(molar_mass, "molar_mass")
    whole = isinstance(i, (int, float)) and not isinstance(i, bool) and float(i) == int(i)
    k = int(i) if whole else None
    require(k is not None and 1 <= k <= 6, "i must be a whole number of particles from 1 to 6")
    i = k
    phi = check_positive(phi, "phi")
    molarity = conc / molar_mass * 1000.0
    return clean_outputs({"molarity": molarity, "osmolarity": (molarity * i) * phi})


def hp_solution_osmolarity_adapter(kwargs):
    kw = to_working_units({"conc": G_L, "molar_mass": G_MOL}, kwargs)
    return hp_solution_osmolarity_body(kw["conc"], kw["molar_mass"], kw["i"], kw.get("phi", 1.0))


# --- Osmotic pressure and the Gibbs-Donnan equilibrium.

def require_temperature(T):
    require(-20 < T < 100, "temperature must be between -20 and 100 degC")


def hp_osmotic_pressure_adapter(kwargs):
    kw = to_working_units({"T": DEGC}, kwargs)
    osm = kw["osm"]
    T = kw.get("T", 37.0)
    osm = check_nonnegative(osm, "osm")
    T = check_finite(T, "T")
    require_temperature(T)
    pi = (osm * GAS_CONSTANT) * (T + KELVIN_OFFSET)
    return clean_outputs({"pi": pi, "pi_mmHg": pi / PA_PER_MMHG, "pi_atm": pi / 101325.0})


def hp_gibbs_donnan_body(A, c, T):
    A = check_positive(A, "A")
    c = check_positive(c, "c")
    T = check_finite(T, "T")
    require_temperature(T)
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


def hp_gibbs_donnan_adapter(kwargs):
    kw = to_working_units({"c": MMOL_L, "T": DEGC}, kwargs)
    return hp_gibbs_donnan_body(kw["A"], kw["c"], kw.get("T", 37.0))


# --- Body water, compartments and fluid shifts.

def hp_watson_total_body_water_body(age, height, weight, sex):
    age = check_finite(age, "age")
    height = check_positive(height, "height")
    weight = check_positive(weight, "weight")
    female = is_female(sex)
    require(18 <= age, "the Watson equations are for adults")
    if female:
        TBW = (-2.097 + 0.1069 * height) + 0.2466 * weight
    else:
        TBW = ((2.447 - 0.09516 * age) + 0.1074 * height) + 0.3362 * weight
    return clean_outputs({"TBW": TBW})


def hp_watson_total_body_water_adapter(kwargs):
    kw = to_working_units({"height": CM, "weight": KG}, kwargs)
    return hp_watson_total_body_water_body(kw["age"], kw["height"], kw["weight"], kw["sex"])


def hp_body_fluid_compartments_adapter(kwargs):
    kw = to_working_units({"weight": KG}, kwargs)
    weight = kw["weight"]
    TBW_fraction = kw.get("TBW_fraction", 0.6)
    weight = check_positive(weight, "weight")
    TBW_fraction = check_fraction(TBW_fraction, "TBW_fraction", True, False)
    TBW = TBW_fraction * weight
    ECF = TBW / 3.0
    return clean_outputs({"TBW": TBW, "ICF": (2.0 * TBW) / 3.0, "ECF": ECF, "ISF": 0.75 * ECF,
                          "plasma": 0.25 * ECF})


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


def hp_fluid_shift_adapter(kwargs):
    kw = to_working_units({"TBW": LITRE, "V_added": LITRE}, kwargs)
    default = 2.0 / 3.0
    return hp_fluid_shift_body(kw["TBW"], kw["Posm"], kw["V_added"], kw["C_added"],
                               kw.get("ICF_fraction", default))


ADAPTERS = {
    "hp_renal_clearance": hp_renal_clearance_adapter,
    "hp_free_water_clearance": hp_free_water_clearance_adapter,
    "hp_tubular_handling": hp_tubular_handling_adapter,
    "hp_pah_renal_flow": hp_pah_renal_flow_adapter,
    "hp_filtration_fraction": hp_filtration_fraction_adapter,
    "hp_glucose_titration": hp_glucose_titration_adapter,
    "hp_creatinine_clearance_timed": hp_creatinine_clearance_timed_adapter,
    "hp_cockcroft_gault": hp_cockcroft_gault_adapter,
    "hp_egfr_ckd_epi_2021_cys": hp_egfr_ckd_epi_2021_cys_adapter,
    "hp_plasma_osmolality": hp_plasma_osmolality_adapter,
    "hp_solution_osmolarity": hp_solution_osmolarity_adapter,
    "hp_osmotic_pressure": hp_osmotic_pressure_adapter,
    "hp_gibbs_donnan": hp_gibbs_donnan_adapter,
    "hp_watson_total_body_water": hp_watson_total_body_water_adapter,
    "hp_body_fluid_compartments": hp_body_fluid_compartments_adapter,
    "hp_fluid_shift": hp_fluid_shift_adapter,
}
POSITIONAL = {
    "hp_fractional_excretion": (hp_fractional_excretion_body, ("Ux", "Px", "Ucr", "Pcr")),
    "hp_egfr_ckd_epi_2021": (hp_egfr_ckd_epi_2021_body, ("Scr", "age", "sex")),
}
# Each adapter key's inputs in pack order: the dispatcher hands over the present ones in this order.
PACK_ORDER = {
    "hp_renal_clearance": ("U", "V", "P"),
    "hp_free_water_clearance": ("V", "Uosm", "Posm"),
    "hp_tubular_handling": ("GFR", "Px", "Ux", "V"),
    "hp_pah_renal_flow": ("U_PAH", "V", "P_PAH", "Hct", "E"),
    "hp_filtration_fraction": ("GFR", "RPF"),
    "hp_glucose_titration": ("GFR", "Pglucose", "Tm"),
    "hp_creatinine_clearance_timed": ("Ucr", "Vurine", "hours", "Pcr", "BSA"),
    "hp_cockcroft_gault": ("age", "weight", "Scr", "sex"),
    "hp_egfr_ckd_epi_2021_cys": ("Scr", "Scys", "age", "sex"),
    "hp_plasma_osmolality": ("Na", "glucose", "BUN", "measured"),
    "hp_solution_osmolarity": ("conc", "molar_mass", "i", "phi"),
    "hp_osmotic_pressure": ("osm", "T"),
    "hp_gibbs_donnan": ("A", "c", "T"),
    "hp_watson_total_body_water": ("age", "height", "weight", "sex"),
    "hp_body_fluid_compartments": ("weight", "TBW_fraction"),
    "hp_fluid_shift": ("TBW", "Posm", "V_added", "C_added", "ICF_fraction"),
}


def run(key, inputs):
    """The procedure once, as the dispatcher calls it: the result dict or the error."""
    if key in POSITIONAL:
        body, order = POSITIONAL[key]
        if any(symbol not in inputs for symbol in order):
            raise LookupError("a positional input is missing")
        return body(*(inputs[symbol] for symbol in order))
    kwargs = {symbol: inputs[symbol] for symbol in PACK_ORDER[key] if symbol in inputs}
    return ADAPTERS[key](kwargs)


def value_difference(a, b):
    if a == b:
        return 0.0
    d = abs(a - b)
    if d != d:
        return INF
    return d / max(abs(a), abs(b))


def outcome(key, inputs):
    try:
        first = run(key, inputs)
    except ValueError as e:
        return "rejected: " + str(e)
    except Exception:
        return "no answer"
    second = run(key, dict(inputs))  # deterministic: the same inputs give the same dict
    worst = 0.0
    for k, v in second.items():
        worst = max(worst, value_difference(first[k], v))
    parts = ["solved"]
    for k, v in first.items():
        parts.append(f"{k}={repr(v) if math.isfinite(v) else 'null'}")
    parts.append(f"residual={worst!r}")
    return " ".join(parts)


def mL_min(x): return x * 1.6666666666666667e-08
def mg_min(x): return x * 1.6666666666666667e-08
def mL(x): return x * 1e-06
def litre(x): return x * 0.001
def hours(x): return x * 3600.0
def cm(x): return x * 0.01
def mg_L(x): return x * 0.001
def g_mol(x): return x * 0.001
def degC(x): return x + 273.15


NAN = float("nan")

CASES = [
    # --- hp_renal_clearance
    ("hp_renal_clearance", {"U": 30.0, "V": 1.6666666666666667e-08, "P": 0.25}),  # worked example
    ("hp_renal_clearance", {"U": 30.0, "V": mL_min(1), "P": 0.25}),
    ("hp_renal_clearance", {"U": 100.0, "V": mL_min(1.5), "P": 1.2}),
    ("hp_renal_clearance", {"U": 0.0, "V": mL_min(1), "P": 0.25}),
    ("hp_renal_clearance", {"U": -1.0, "V": mL_min(1), "P": 0.25}),
    ("hp_renal_clearance", {"U": 30.0, "V": mL_min(1), "P": 0.0}),
    ("hp_renal_clearance", {"U": 30.0, "V": 0.0, "P": 0.0}),
    ("hp_renal_clearance", {"U": NAN, "V": 0.0, "P": 0.0}),
    ("hp_renal_clearance", {"U": 30.0, "V": INF, "P": 0.25}),
    ("hp_renal_clearance", {"U": 1e300, "V": mL_min(1e10), "P": 1e-300}),
    # --- hp_free_water_clearance
    ("hp_free_water_clearance", {"V": 3.3333333333333334e-08, "Uosm": 150.0, "Posm": 300.0}),  # worked example
    ("hp_free_water_clearance", {"V": mL_min(2), "Uosm": 150.0, "Posm": 300.0}),
    ("hp_free_water_clearance", {"V": mL_min(1), "Uosm": 900.0, "Posm": 300.0}),
    ("hp_free_water_clearance", {"V": mL_min(1.7), "Uosm": 290.0, "Posm": 290.0}),
    ("hp_free_water_clearance", {"V": mL_min(1.3), "Uosm": 50.0, "Posm": 287.0}),
    ("hp_free_water_clearance", {"V": mL_min(2), "Uosm": 150.0, "Posm": 0.0}),
    ("hp_free_water_clearance", {"V": mL_min(2), "Uosm": 0.0, "Posm": 0.0}),
    ("hp_free_water_clearance", {"V": -mL_min(2), "Uosm": 0.0, "Posm": 0.0}),
    ("hp_free_water_clearance", {"V": mL_min(2), "Uosm": 150.0, "Posm": -INF}),
    # --- hp_fractional_excretion (positional)
    ("hp_fractional_excretion", {"Ux": 40.0, "Px": 140.0, "Ucr": 100.0, "Pcr": 1.0}),
    ("hp_fractional_excretion", {"Ux": 2.0, "Px": 140.0, "Ucr": 120.0, "Pcr": 1.5}),
    ("hp_fractional_excretion", {"Ux": 0.0, "Px": 140.0, "Ucr": 100.0, "Pcr": 1.0}),
    ("hp_fractional_excretion", {"Ux": 40.0, "Px": 0.0, "Ucr": 100.0, "Pcr": 1.0}),
    ("hp_fractional_excretion", {"Ux": -1.0, "Px": 0.0, "Ucr": 100.0, "Pcr": 1.0}),
    ("hp_fractional_excretion", {"Ux": 40.0, "Px": 140.0, "Ucr": 0.0, "Pcr": 1.0}),
    ("hp_fractional_excretion", {"Ux": 40.0, "Px": 140.0, "Ucr": 100.0, "Pcr": -1.0}),
    ("hp_fractional_excretion", {"Ux": 40.0, "Px": 140.0, "Ucr": NAN, "Pcr": 1.0}),
    # The denominator underflows to zero: ZeroDivision, no answer.
    ("hp_fractional_excretion", {"Ux": 1.0, "Px": 1e-200, "Ucr": 1e-200, "Pcr": 1.0}),
    # Both products infinite: a NaN fraction fails the self-check.
    ("hp_fractional_excretion", {"Ux": 1e200, "Px": 1e200, "Ucr": 1e200, "Pcr": 1e200}),
    ("hp_fractional_excretion", {"Ux": 1e200, "Px": 1.0, "Ucr": 1.0, "Pcr": 1e200}),
    # A missing input: the positional call gives no answer.
    ("hp_fractional_excretion", {"Px": 140.0, "Ucr": 100.0, "Pcr": 1.0}),
    # --- hp_tubular_handling
    ("hp_tubular_handling", {"GFR": 2e-06, "Px": 100.0, "Ux": 0.0, "V": 1.6666666666666667e-08}),  # worked example
    ("hp_tubular_handling", {"GFR": mL_min(120), "Px": 100.0, "Ux": 0.0, "V": mL_min(1)}),
    ("hp_tubular_handling", {"GFR": mL_min(125), "Px": 15.0, "Ux": 600.0, "V": mL_min(1)}),
    ("hp_tubular_handling", {"GFR": mL_min(125), "Px": 1.0, "Ux": 600.0, "V": mL_min(1)}),
    ("hp_tubular_handling", {"GFR": mL_min(125), "Px": 0.0, "Ux": 0.0, "V": mL_min(1)}),
    ("hp_tubular_handling", {"GFR": 0.0, "Px": 100.0, "Ux": 0.0, "V": mL_min(1)}),
    ("hp_tubular_handling", {"GFR": mL_min(120), "Px": -1.0, "Ux": -1.0, "V": 0.0}),
    ("hp_tubular_handling", {"GFR": mL_min(120), "Px": 1.0, "Ux": -1.0, "V": 0.0}),
    ("hp_tubular_handling", {"GFR": mL_min(120), "Px": 1.0, "Ux": 1.0, "V": 0.0}),
    # Both loads infinite: reabsorbed is NaN and fails the self-check.
    ("hp_tubular_handling", {"GFR": 1e300, "Px": 1e300, "Ux": 1e300, "V": 1e300}),
    ("hp_tubular_handling", {"Px": 100.0, "Ux": 0.0, "V": mL_min(1)}),
    # --- hp_pah_renal_flow
    ("hp_pah_renal_flow", {"U_PAH": 600.0, "V": 1.6666666666666667e-08, "P_PAH": 1.0, "Hct": 0.45, "E": 0.9}),
    ("hp_pah_renal_flow", {"U_PAH": 600.0, "V": mL_min(1), "P_PAH": 1.0, "Hct": 0.45, "E": 0.9}),
    ("hp_pah_renal_flow", {"U_PAH": 650.0, "V": mL_min(1), "P_PAH": 1.0, "Hct": 0.35}),
    ("hp_pah_renal_flow", {"U_PAH": 600.0, "V": mL_min(1), "P_PAH": 1.0, "Hct": 0.0, "E": 0.9}),
    ("hp_pah_renal_flow", {"U_PAH": 600.0, "V": mL_min(1), "P_PAH": 1.0, "Hct": 0.45, "E": 1.0}),
    ("hp_pah_renal_flow", {"U_PAH": 600.0, "V": mL_min(1), "P_PAH": 1.0, "Hct": 1.0}),
    ("hp_pah_renal_flow", {"U_PAH": 600.0, "V": mL_min(1), "P_PAH": 1.0, "Hct": -0.1}),
    ("hp_pah_renal_flow", {"U_PAH": 600.0, "V": mL_min(1), "P_PAH": 1.0, "Hct": 0.45, "E": 0.0}),
    ("hp_pah_renal_flow", {"U_PAH": 600.0, "V": mL_min(1), "P_PAH": 1.0, "Hct": 0.45, "E": 1.01}),
    ("hp_pah_renal_flow", {"U_PAH": 0.0, "V": mL_min(1), "P_PAH": 1.0, "Hct": 2.0}),
    ("hp_pah_renal_flow", {"U_PAH": 600.0, "V": 0.0, "P_PAH": 0.0, "Hct": 2.0}),
    ("hp_pah_renal_flow", {"U_PAH": 600.0, "V": mL_min(1), "P_PAH": 0.0, "Hct": 2.0}),
    ("hp_pah_renal_flow", {"U_PAH": 600.0, "V": mL_min(1), "P_PAH": 1.0, "Hct": NAN}),
    ("hp_pah_renal_flow", {"U_PAH": 600.0, "V": mL_min(1), "P_PAH": 1.0, "Hct": 0.45, "E": INF}),
    # --- hp_filtration_fraction
    ("hp_filtration_fraction", {"GFR": 2e-06, "RPF": 1e-05}),  # worked example
    ("hp_filtration_fraction", {"GFR": mL_min(120), "RPF": mL_min(600)}),
    ("hp_filtration_fraction", {"GFR": mL_min(100), "RPF": mL_min(400)}),
    ("hp_filtration_fraction", {"GFR": mL_min(127), "RPF": mL_min(613)}),
    ("hp_filtration_fraction", {"GFR": mL_min(700), "RPF": mL_min(600)}),
    ("hp_filtration_fraction", {"GFR": mL_min(600), "RPF": mL_min(600)}),
    ("hp_filtration_fraction", {"GFR": 0.0, "RPF": mL_min(600)}),
    ("hp_filtration_fraction", {"GFR": mL_min(120), "RPF": 0.0}),
    ("hp_filtration_fraction", {"GFR": mL_min(120), "RPF": NAN}),
    # --- hp_glucose_titration
    ("hp_glucose_titration", {"GFR": 2.0833333333333334e-06, "Pglucose": 400.0, "Tm": 6.25e-06}),  # worked example
    ("hp_glucose_titration", {"GFR": mL_min(125), "Pglucose": 400.0, "Tm": mg_min(375)}),
    ("hp_glucose_titration", {"GFR": mL_min(120), "Pglucose": 100.0, "Tm": mg_min(375)}),
    ("hp_glucose_titration", {"GFR": mL_min(125), "Pglucose": 300.0, "Tm": mg_min(375)}),
    ("hp_glucose_titration", {"GFR": mL_min(125), "Pglucose": 0.0, "Tm": mg_min(375)}),
    ("hp_glucose_titration", {"GFR": mL_min(125), "Pglucose": 400.0, "Tm": 0.0}),
    ("hp_glucose_titration", {"GFR": 0.0, "Pglucose": -1.0, "Tm": 0.0}),
    ("hp_glucose_titration", {"GFR": mL_min(125), "Pglucose": -1.0, "Tm": 0.0}),
    ("hp_glucose_titration", {"GFR": mL_min(125), "Pglucose": INF, "Tm": mg_min(375)}),
    # --- hp_creatinine_clearance_timed
    ("hp_creatinine_clearance_timed", {"Ucr": 100.0, "Vurine": 0.00144, "hours": 86400.0, "Pcr": 1.0}),
    ("hp_creatinine_clearance_timed", {"Ucr": 100.0, "Vurine": mL(1440), "hours": hours(24), "Pcr": 1.0}),
    ("hp_creatinine_clearance_timed",
     {"Ucr": 80.0, "Vurine": mL(1800), "hours": hours(24), "Pcr": 1.2, "BSA": 2.0}),
    ("hp_creatinine_clearance_timed",
     {"Ucr": 100.0, "Vurine": mL(1440), "hours": hours(24), "Pcr": 1.0, "BSA": 1.73}),
    ("hp_creatinine_clearance_timed", {"Ucr": 100.0, "Vurine": mL(1440), "hours": 0.0, "Pcr": 1.0}),
    ("hp_creatinine_clearance_timed",
     {"Ucr": 100.0, "Vurine": mL(1440), "hours": hours(24), "Pcr": 1.0, "BSA": 0.0}),
    ("hp_creatinine_clearance_timed", {"Ucr": 0.0, "Vurine": 0.0, "hours": 0.0, "Pcr": 0.0, "BSA": 0.0}),
    ("hp_creatinine_clearance_timed", {"Ucr": 100.0, "Vurine": 0.0, "hours": 0.0, "Pcr": 0.0}),
    ("hp_creatinine_clearance_timed", {"Ucr": 100.0, "Vurine": mL(1440), "hours": hours(24), "Pcr": 0.0}),
    ("hp_creatinine_clearance_timed",
     {"Ucr": 100.0, "Vurine": mL(1440), "hours": hours(24), "Pcr": 1.0, "BSA": NAN}),
    ("hp_creatinine_clearance_timed", {"Vurine": mL(1440), "hours": hours(24), "Pcr": 1.0}),
    # --- hp_cockcroft_gault
    ("hp_cockcroft_gault", {"age": 60.0, "weight": 72.0, "Scr": 1.0, "sex": "male"}),
    ("hp_cockcroft_gault", {"age": 70.0, "weight": 60.0, "Scr": 1.2, "sex": "female"}),
    ("hp_cockcroft_gault", {"age": 18.0, "weight": 72.0, "Scr": 1.0, "sex": "male"}),
    ("hp_cockcroft_gault", {"age": 139.0, "weight": 72.0, "Scr": 1.0, "sex": "male"}),
    ("hp_cockcroft_gault", {"age": 17.9, "weight": 72.0, "Scr": 1.0, "sex": "male"}),
    ("hp_cockcroft_gault", {"age": 140.0, "weight": 72.0, "Scr": 1.0, "sex": "male"}),
    ("hp_cockcroft_gault", {"age": -5.0, "weight": 72.0, "Scr": 1.0, "sex": "female"}),
    ("hp_cockcroft_gault", {"age": 60.0, "weight": 72.0, "Scr": 0.0, "sex": "male"}),
    ("hp_cockcroft_gault", {"age": 10.0, "weight": 72.0, "Scr": 0.0, "sex": "male"}),
    ("hp_cockcroft_gault", {"age": 60.0, "weight": 0.0, "Scr": 0.0, "sex": "male"}),
    ("hp_cockcroft_gault", {"age": INF, "weight": 0.0, "Scr": 0.0, "sex": "male"}),
    ("hp_cockcroft_gault", {"age": 10.0, "weight": 72.0, "Scr": 1.0, "sex": "Male"}),
    ("hp_cockcroft_gault", {"age": 60.0, "weight": 72.0, "Scr": 1.0, "sex": "other"}),
    # --- hp_egfr_ckd_epi_2021 (positional)
    ("hp_egfr_ckd_epi_2021", {"Scr": 1.0, "age": 50.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 0.8, "age": 65.0, "sex": "female"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 0.6, "age": 30.0, "sex": "female"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 0.9, "age": 50.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 0.7, "age": 50.0, "sex": "female"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 0.5, "age": 50.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 2.0, "age": 50.0, "sex": "female"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 1.0, "age": 18.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 1.0, "age": 120.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 1.0, "age": 10.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 1.0, "age": 121.0, "sex": "female"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 0.0, "age": 10.0, "sex": "other"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 1.0, "age": NAN, "sex": "other"}),
    ("hp_egfr_ckd_epi_2021", {"Scr": 1.0, "age": 10.0, "sex": "other"}),
    ("hp_egfr_ckd_epi_2021", {"age": 50.0, "sex": "male"}),
    # --- hp_egfr_ckd_epi_2021_cys
    ("hp_egfr_ckd_epi_2021_cys", {"Scr": 1.0, "Scys": 0.001, "age": 50.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021_cys", {"Scr": 0.8, "Scys": mg_L(0.9), "age": 65.0, "sex": "female"}),
    ("hp_egfr_ckd_epi_2021_cys", {"Scr": 0.6, "Scys": mg_L(0.6), "age": 30.0, "sex": "female"}),
    ("hp_egfr_ckd_epi_2021_cys", {"Scr": 2.5, "Scys": mg_L(2.0), "age": 75.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021_cys", {"Scr": 1.0, "Scys": mg_L(1), "age": 18.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021_cys", {"Scr": 1.0, "Scys": mg_L(1), "age": 120.0, "sex": "female"}),
    ("hp_egfr_ckd_epi_2021_cys", {"Scr": 1.0, "Scys": mg_L(1), "age": 121.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021_cys", {"Scr": 1.0, "Scys": 0.0, "age": 50.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021_cys", {"Scr": 1.0, "Scys": 0.0, "age": 10.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021_cys", {"Scr": -1.0, "Scys": 0.0, "age": 10.0, "sex": "male"}),
    ("hp_egfr_ckd_epi_2021_cys", {"Scr": 1.0, "Scys": mg_L(1), "age": 10.0, "sex": "x"}),
    # --- hp_plasma_osmolality
    ("hp_plasma_osmolality", {"Na": 140.0, "glucose": 90.0, "BUN": 14.0}),
    ("hp_plasma_osmolality", {"Na": 135.0, "glucose": 180.0, "BUN": 28.0, "measured": 300.0}),
    ("hp_plasma_osmolality", {"Na": 140.0, "glucose": 90.0, "BUN": 14.0, "measured": 280.0}),
    ("hp_plasma_osmolality", {"Na": 141.3, "glucose": 97.0, "BUN": 11.0, "measured": 295.5}),
    ("hp_plasma_osmolality", {"Na": 140.0, "glucose": 0.0, "BUN": 0.0}),
    ("hp_plasma_osmolality", {"Na": 0.0, "glucose": 90.0, "BUN": 14.0}),
    ("hp_plasma_osmolality", {"Na": 140.0, "glucose": -1.0, "BUN": -1.0}),
    ("hp_plasma_osmolality", {"Na": 140.0, "glucose": 90.0, "BUN": -1.0}),
    ("hp_plasma_osmolality", {"Na": 140.0, "glucose": 90.0, "BUN": 14.0, "measured": 0.0}),
    ("hp_plasma_osmolality", {"Na": 140.0, "glucose": 90.0, "BUN": 14.0, "measured": INF}),
    ("hp_plasma_osmolality", {"Na": NAN, "glucose": 90.0, "BUN": 14.0}),
    # --- hp_solution_osmolarity
    ("hp_solution_osmolarity", {"conc": 9.0, "molar_mass": 0.05844, "i": 2}),  # worked example
    ("hp_solution_osmolarity", {"conc": 9.0, "molar_mass": g_mol(58.44), "i": 2}),
    ("hp_solution_osmolarity", {"conc": 50.0, "molar_mass": g_mol(180.156), "i": 1}),
    ("hp_solution_osmolarity", {"conc": 9.0, "molar_mass": g_mol(58.44), "i": 2, "phi": 0.93}),
    ("hp_solution_osmolarity", {"conc": 11.1, "molar_mass": g_mol(110.98), "i": 3, "phi": 0.86}),
    ("hp_solution_osmolarity", {"conc": 1.0, "molar_mass": g_mol(1.0), "i": 6}),
    ("hp_solution_osmolarity", {"conc": 9.0, "molar_mass": 0.0, "i": 2}),
    ("hp_solution_osmolarity", {"conc": 0.0, "molar_mass": 0.0, "i": 0}),
    ("hp_solution_osmolarity", {"conc": 9.0, "molar_mass": g_mol(58.44), "i": 0}),
    ("hp_solution_osmolarity", {"conc": 9.0, "molar_mass": g_mol(58.44), "i": 7}),
    ("hp_solution_osmolarity", {"conc": 9.0, "molar_mass": g_mol(58.44), "i": 2, "phi": 0.0}),
    ("hp_solution_osmolarity", {"conc": 9.0, "molar_mass": g_mol(58.44), "i": 0, "phi": 0.0}),
    ("hp_solution_osmolarity", {"conc": 9.0, "molar_mass": g_mol(58.44), "i": 2, "phi": NAN}),
    # --- hp_osmotic_pressure
    ("hp_osmotic_pressure", {"osm": 300.0}),
    ("hp_osmotic_pressure", {"osm": 10.0, "T": degC(25)}),
    ("hp_osmotic_pressure", {"osm": 1.0}),
    ("hp_osmotic_pressure", {"osm": 0.0}),
    ("hp_osmotic_pressure", {"osm": 300.0, "T": 310.15}),
    ("hp_osmotic_pressure", {"osm": -5.0}),
    ("hp_osmotic_pressure", {"osm": 300.0, "T": degC(100)}),
    ("hp_osmotic_pressure", {"osm": 300.0, "T": degC(-20)}),
    ("hp_osmotic_pressure", {"osm": 300.0, "T": degC(99.9)}),
    ("hp_osmotic_pressure", {"osm": 300.0, "T": degC(-19.9)}),
    ("hp_osmotic_pressure", {"osm": -5.0, "T": degC(200)}),
    ("hp_osmotic_pressure", {"osm": 300.0, "T": INF}),
    ("hp_osmotic_pressure", {"osm": NAN}),
    # --- hp_gibbs_donnan
    ("hp_gibbs_donnan", {"A": 20.0, "c": 150.0}),
    ("hp_gibbs_donnan", {"A": 10.0, "c": 100.0, "T": degC(25)}),
    ("hp_gibbs_donnan", {"A": 20.0, "c": 150.0, "T": 310.15}),
    ("hp_gibbs_donnan", {"A": 150.0, "c": 20.0}),
    # 4.0 * c * c is lost beside A * A: Cl_in is exactly 0.0 and Na_in is A.
    ("hp_gibbs_donnan", {"A": 1e9, "c": 1.0}),
    ("hp_gibbs_donnan", {"A": 0.0, "c": 150.0}),
    ("hp_gibbs_donnan", {"A": 20.0, "c": 0.0}),
    ("hp_gibbs_donnan", {"A": -1.0, "c": 0.0, "T": degC(150)}),
    ("hp_gibbs_donnan", {"A": 20.0, "c": 150.0, "T": degC(100)}),
    ("hp_gibbs_donnan", {"A": 20.0, "c": 150.0, "T": degC(-20)}),
    ("hp_gibbs_donnan", {"A": 20.0, "c": 150.0, "T": degC(-19.9)}),
    ("hp_gibbs_donnan", {"A": 20.0, "c": 150.0, "T": NAN}),
    ("hp_gibbs_donnan", {"A": INF, "c": 150.0}),
    ("hp_gibbs_donnan", {"c": 150.0}),
    # --- hp_watson_total_body_water
    ("hp_watson_total_body_water", {"age": 40.0, "height": 1.75, "weight": 70.0, "sex": "male"}),
    ("hp_watson_total_body_water", {"age": 40.0, "height": cm(175), "weight": 70.0, "sex": "male"}),
    ("hp_watson_total_body_water", {"age": 40.0, "height": cm(165), "weight": 60.0, "sex": "female"}),
    ("hp_watson_total_body_water", {"age": 41.0, "height": cm(165), "weight": 60.0, "sex": "female"}),
    ("hp_watson_total_body_water", {"age": 41.0, "height": cm(175), "weight": 70.0, "sex": "male"}),
    ("hp_watson_total_body_water", {"age": 18.0, "height": cm(175), "weight": 70.0, "sex": "male"}),
    ("hp_watson_total_body_water", {"age": 150.0, "height": cm(175), "weight": 70.0, "sex": "male"}),
    ("hp_watson_total_body_water", {"age": 40.0, "height": cm(10), "weight": 1.0, "sex": "female"}),
    ("hp_watson_total_body_water", {"age": 17.9, "height": cm(175), "weight": 70.0, "sex": "male"}),
    ("hp_watson_total_body_water", {"age": 10.0, "height": cm(140), "weight": 35.0, "sex": "male"}),
    ("hp_watson_total_body_water", {"age": -3.0, "height": cm(140), "weight": 35.0, "sex": "female"}),
    ("hp_watson_total_body_water", {"age": 40.0, "height": 0.0, "weight": 70.0, "sex": "unknown"}),
    ("hp_watson_total_body_water", {"age": 40.0, "height": cm(175), "weight": 70.0, "sex": "unknown"}),
    ("hp_watson_total_body_water", {"age": 10.0, "height": cm(175), "weight": 0.0, "sex": "unknown"}),
    ("hp_watson_total_body_water", {"age": NAN, "height": 0.0, "weight": 0.0, "sex": "unknown"}),
    # --- hp_body_fluid_compartments
    ("hp_body_fluid_compartments", {"weight": 70.0}),
    ("hp_body_fluid_compartments", {"weight": 60.0, "TBW_fraction": 0.5}),
    ("hp_body_fluid_compartments", {"weight": 70.0, "TBW_fraction": 1.0}),
    ("hp_body_fluid_compartments", {"weight": 83.7, "TBW_fraction": 0.55}),
    ("hp_body_fluid_compartments", {"weight": 70.0, "TBW_fraction": 0.0}),
    ("hp_body_fluid_compartments", {"weight": 70.0, "TBW_fraction": -0.5}),
    ("hp_body_fluid_compartments", {"weight": 70.0, "TBW_fraction": 1.2}),
    ("hp_body_fluid_compartments", {"weight": 0.0}),
    ("hp_body_fluid_compartments", {"weight": 0.0, "TBW_fraction": 2.0}),
    ("hp_body_fluid_compartments", {"weight": 70.0, "TBW_fraction": INF}),
    # --- hp_fluid_shift
    ("hp_fluid_shift", {"TBW": 0.042, "Posm": 290.0, "V_added": 0.002, "C_added": 0.0}),  # worked example
    ("hp_fluid_shift", {"TBW": litre(42), "Posm": 290.0, "V_added": litre(2), "C_added": 0.0}),
    ("hp_fluid_shift", {"TBW": litre(42), "Posm": 290.0, "V_added": litre(1), "C_added": 600.0}),
    ("hp_fluid_shift", {"TBW": litre(42), "Posm": 290.0, "V_added": litre(2), "C_added": 290.0}),
    ("hp_fluid_shift",
     {"TBW": litre(42), "Posm": 290.0, "V_added": litre(2), "C_added": 0.0, "ICF_fraction": 0.6666666666666666}),
    ("hp_fluid_shift", {"TBW": litre(42), "Posm": 290.0, "V_added": litre(2), "C_added": 0.0, "ICF_fraction": 0.5}),
    ("hp_fluid_shift", {"TBW": litre(42), "Posm": 290.0, "V_added": 0.0, "C_added": 0.0}),
    ("hp_fluid_shift", {"TBW": litre(42), "Posm": 290.0, "V_added": litre(2), "C_added": 0.0, "ICF_fraction": 0.0}),
    ("hp_fluid_shift", {"TBW": litre(42), "Posm": 290.0, "V_added": litre(2), "C_added": 0.0, "ICF_fraction": 1.0}),
    ("hp_fluid_shift", {"TBW": 0.0, "Posm": 0.0, "V_added": 0.0, "C_added": -1.0}),
    ("hp_fluid_shift", {"TBW": litre(42), "Posm": 0.0, "V_added": 0.0, "C_added": -1.0}),
    ("hp_fluid_shift", {"TBW": litre(42), "Posm": 290.0, "V_added": litre(2), "C_added": -1.0, "ICF_fraction": 2.0}),
    ("hp_fluid_shift", {"TBW": litre(42), "Posm": 290.0, "V_added": litre(2), "C_added": NAN}),
    # Both solute amounts underflow: osm_final is 0.0 and the ICF division fails, no answer.
    ("hp_fluid_shift", {"TBW": 1e-200, "Posm": 1e-200, "V_added": 1e-200, "C_added": 0.0}),
]


def input_text(value):
    if isinstance(value, str):
        return "s:" + value
    if isinstance(value, int):
        return f"i:{value}"
    return repr(value)


HERE = os.path.dirname(os.path.abspath(__file__))
TOPIC_FILES = ["../../data/renal/renal.json", "../../data/body_fluids/body_fluids.json"]
MODEL_FILES = ["../../model/renal.json", "../../model/body_fluids.json"]

# A documented value's unit, as the engine reads it into SI: value * factor + offset.
UNITS = {
    "mL/min": (1.6666666666666667e-08, 0.0), "mg/min": (1.6666666666666667e-08, 0.0), "mL": (1e-06, 0.0),
    "L": (0.001, 0.0), "h": (3600.0, 0.0), "m^2": (1.0, 0.0), "kg": (1.0, 0.0), "cm": (0.01, 0.0),
    "mg/L": (0.001, 0.0), "g/L": (1.0, 0.0), "g/mol": (0.001, 0.0), "mmol/L": (1.0, 0.0), "degC": (1.0, 273.15),
}


def question_inputs(procedure, question):
    """The inputs a documented question writes, in SI: "symbol = value [unit]" items after the colon."""
    declared = {i["symbol"]: i for i in procedure["inputs"]}
    inputs = {}
    for item in question.split(": ", 1)[1].split(", "):
        if " = " not in item:
            continue
        symbol, written = item.split(" = ")
        number, _, unit = written.partition(" ")
        spec = declared[symbol]
        if spec["type"] == "choice":
            inputs[symbol] = written
        elif spec["type"] == "integer":
            inputs[symbol] = int(number)
        else:
            factor, offset = UNITS[unit] if unit else (1.0, 0.0)
            inputs[symbol] = float(number) * factor + offset
    return inputs


def example_inputs(procedure, example):
    """The worked example's SI texts as the procedure receives them."""
    declared = {i["symbol"]: i for i in procedure["inputs"]}
    inputs = {}
    for symbol, (text, _unit) in example.items():
        kind = declared[symbol]["type"]
        inputs[symbol] = text if kind == "choice" else int(text) if kind == "integer" else float(text)
    return inputs


def answer_text(procedure, inputs):
    got = outcome(procedure["key"], inputs)
    if got.startswith("rejected: "):
        return f"INVALID_INPUT: {procedure['name']}: {got[len('rejected: '):]}."
    values = dict(part.split("=") for part in got.split()[1:])
    assert values.pop("residual") == "0.0", question
    outputs = " ".join(f"{k}={v}" for k, v in values.items())
    return f"SOLVED value={values[procedure['primary']]} {outputs}"


def documented_answer(procedure, question, recorded):
    if recorded in ("NEEDS_INPUT", "UNRECOGNIZED_FORMAT"):
        return recorded
    return answer_text(procedure, question_inputs(procedure, question))


def main():
    with open(os.path.join(HERE, "renal_dispatch_cases.txt"), "w") as out:
        out.write("# Generated by renal_gen_cases.py: key | SI inputs | CPython's outcome.\n")
        written = set()
        for key, inputs in CASES:
            fields = " ".join(f"{k}={input_text(v)}" for k, v in inputs.items())
            line = f"{key} | {fields} | {outcome(key, inputs)}"
            if line not in written:
                written.add(line)
                out.write(line + "\n")
    with open(os.path.join(HERE, "renal_documented_questions.txt"), "w") as out:
        out.write("# Generated by renal_gen_cases.py: documented question | the answer its reading gives.\n")
        for path in TOPIC_FILES:
            with open(os.path.join(HERE, path)) as f:
                topic = json.load(f)
            procedures = {p["key"]: p for p in topic["procedures"]}
            for p in topic["procedures"]:
                recorded = {f["q"]: f["outcome"] for f in topic["forms"]}
                for q in p["questions"]:
                    out.write(f"{q} | {documented_answer(p, q, recorded[q])}\n")
    procedures = {}
    for path in TOPIC_FILES:
        with open(os.path.join(HERE, path)) as f:
            procedures.update({p["key"]: p for p in json.load(f)["procedures"]})
    with open(os.path.join(HERE, "renal_worked_examples.txt"), "w") as out:
        out.write("# Generated by renal_gen_cases.py: key | worked example (SI texts) | the answer a solve gives.\n")
        for path in MODEL_FILES:
            with open(os.path.join(HERE, path)) as f:
                for entry in json.load(f):
                    p = procedures[entry["key"]]
                    request = json.dumps({k: v[0] for k, v in entry["example"].items()})
                    out.write(f"{p['key']} | {request} | {answer_text(p, example_inputs(p, entry['example']))}\n")


if __name__ == "__main__":
    main()
