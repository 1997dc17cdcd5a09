#!/usr/bin/env python3
"""The metabolism and body-composition procedures in plain Python, step for
step as the C++ bodies compute them, and the expected answers of the cases that
metabolism_*_test.cpp and body_composition_*_test.cpp pin: each case's SI
inputs (as the engine converts them: number times the unit's factor) through
the adapter's unit conversion, the body and clean_outputs.

Usage: metabolism_reference.py   (prints every case and its answer)

The tests do not run this file; they hold its answers as literals.
"""
import math

# --- The framework's checks and cleaning.


def check_finite(x, name):
    if isinstance(x, bool) or not isinstance(x, (int, float)) or not math.isfinite(x):
        raise ValueError(f"{name} must be a finite number")
    return float(x)


def require(condition, message):
    if not condition:
        raise ValueError(message)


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


ML_PER_MIN = 1.6666666666666667e-08
L_PER_H = 2.7777777777777776e-07
LITRE = 0.001
GRAM = 0.001
CM = 0.01
G_PER_ML = 1000.0000000000001

# --- Metabolism.


def hp_weir_energy_expenditure_adapter(kwargs):
    kw = to_working_units({"VO2": (ML_PER_MIN, 0.0), "VCO2": (ML_PER_MIN, 0.0)}, kwargs)
    VO2 = kw["VO2"]
    VCO2 = kw["VCO2"]
    VO2 = check_positive(VO2, "VO2")
    VCO2 = check_positive(VCO2, "VCO2")
    a = 3.941 * VO2
    a = a / 1000.0
    b = 1.106 * VCO2
    b = b / 1000.0
    s = a + b
    EE = s * 1440.0
    return clean_outputs({"RQ": VCO2 / VO2, "EE": EE, "EE_kJ": EE * 4.184})


def hp_met_energy_body(MET, weight, duration):
    MET = check_positive(MET, "MET")
    weight = check_positive(weight, "weight")
    duration = check_positive(duration, "duration")
    VO2 = MET * 3.5
    VO2 = VO2 * weight
    return clean_outputs({"VO2": VO2, "kcal_per_min": VO2 / 200.0, "kcal": (VO2 / 200.0) * duration})


def hp_met_energy_adapter(kwargs):
    kw = to_working_units({"weight": (1.0, 0.0), "duration": (60.0, 0.0)}, kwargs)
    return hp_met_energy_body(kw["MET"], kw["weight"], kw["duration"])


def hp_atwater_energy_body(carbohydrate, fat, protein, alcohol):
    carbohydrate = check_nonnegative(carbohydrate, "carbohydrate")
    fat = check_nonnegative(fat, "fat")
    protein = check_nonnegative(protein, "protein")
    alcohol = check_nonnegative(alcohol, "alcohol")
    E = 4.0 * carbohydrate
    E = E + 9.0 * fat
    E = E + 4.0 * protein
    E = E + 7.0 * alcohol
    require(0 < E, "at least one amount must be positive")
    return clean_outputs({"kcal": E, "kJ": E * 4.184})


def hp_atwater_energy_adapter(kwargs):
    spec = {name: (GRAM, 0.0) for name in ("carbohydrate", "fat", "protein", "alcohol")}
    kw = to_working_units(spec, kwargs)
    return hp_atwater_energy_body(kw["carbohydrate"], kw["fat"], kw["protein"], kw.get("alcohol", 0.0))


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


def hp_bmr_harris_benedict_adapter(kwargs):
    kw = to_working_units({"weight": (1.0, 0.0), "height": (CM, 0.0)}, kwargs)
    return hp_bmr_harris_benedict_body(kw["weight"], kw["height"], kw["age"], kw["sex"], kw["version"])


def hp_bmr_mifflin_st_jeor_body(weight, height, age, sex):
    W = check_positive(weight, "weight")
    H = check_positive(height, "height")
    A = check_finite(age, "age")
    female = is_female(sex)
    require(18 <= A, "the equation is for adults")
    s = -161.0 if female else 5.0
    REE = ((10.0 * W + 6.25 * H) - 5.0 * A) + s
    return clean_outputs({"REE": REE, "REE_kJ": REE * 4.184})


def hp_bmr_mifflin_st_jeor_adapter(kwargs):
    kw = to_working_units({"weight": (1.0, 0.0), "height": (CM, 0.0)}, kwargs)
    return hp_bmr_mifflin_st_jeor_body(kw["weight"], kw["height"], kw["age"], kw["sex"])


def hp_bmr_katch_mcardle_adapter(kwargs):
    kw = to_working_units({"weight": (1.0, 0.0)}, kwargs)
    weight = kw["weight"]
    body_fat = kw["body_fat"]
    W = check_positive(weight, "weight")
    f = check_fraction(body_fat, "body_fat", False, True)
    LBM = W * (1.0 - f)
    BMR = 370.0 + 21.6 * LBM
    return clean_outputs({"LBM": LBM, "BMR": BMR})


def hp_heart_rate_reserve_body(age, HR_rest, intensity):
    age = check_finite(age, "age")
    HR_rest = check_positive(HR_rest, "HR_rest")
    intensity = check_fraction(intensity, "intensity", False, False)
    require(5 <= age <= 100, "age must be between 5 and 100")
    HRmax = 220.0 - age
    require(HR_rest < HRmax, "the resting heart rate must be below the estimated maximum")
    t = 0.7 * age
    d = HRmax - HR_rest
    p = intensity * d
    return clean_outputs({"HRmax": HRmax, "HRmax_Tanaka": 208.0 - t, "HRR": HRmax - HR_rest, "target": HR_rest + p})


def hp_elimination_half_life_body(CL, Vd, t):
    CL = check_positive(CL, "CL")
    Vd = check_positive(Vd, "Vd")
    k = CL / Vd
    half_life = math.log(2.0) / k
    result = {"k": k, "half_life": half_life}
    if t is not None:
        minus_k = -k
        t = check_nonnegative(t, "t")
        result["fraction_remaining"] = math.exp(minus_k * t)
    return clean_outputs(result)


def hp_elimination_half_life_adapter(kwargs):
    kw = to_working_units({"CL": (L_PER_H, 0.0), "Vd": (LITRE, 0.0), "t": (3600.0, 0.0)}, kwargs)
    return hp_elimination_half_life_body(kw["CL"], kw["Vd"], kw.get("t", None))


# --- Body composition.


def hp_bmi_adapter(kwargs):
    kw = to_working_units({"weight": (1.0, 0.0), "height": (CM, 0.0)}, kwargs)
    weight = kw["weight"]
    height = kw["height"]
    weight = check_positive(weight, "weight")
    height = check_positive(height, "height")
    return clean_outputs({"BMI": weight / (height / 100.0) ** 2})


def hp_body_surface_area_adapter(kwargs):
    kw = to_working_units({"weight": (1.0, 0.0), "height": (CM, 0.0)}, kwargs)
    weight = kw["weight"]
    height = kw["height"]
    weight = check_positive(weight, "weight")
    height = check_positive(height, "height")
    dubois = (0.007184 * weight ** 0.425) * height ** 0.725
    mosteller = math.sqrt((height * weight) / 3600.0)
    haycock = (0.024265 * weight ** 0.5378) * height ** 0.3964
    gehan_george = (0.0235 * weight ** 0.51456) * height ** 0.42246
    return clean_outputs({"BSA_DuBois": dubois, "BSA_Mosteller": mosteller, "BSA_Haycock": haycock,
                          "BSA_GehanGeorge": gehan_george})


def hp_lean_body_mass_boer_body(weight, height, sex):
    W = check_positive(weight, "weight")
    H = check_positive(height, "height")
    female = is_female(sex)
    if female:
        LBM = (0.252 * W + 0.473 * H) - 48.3
    else:
        LBM = (0.407 * W + 0.267 * H) - 19.2
    require(0 < LBM < W, "the formula gives no valid lean mass for these values")
    return clean_outputs({"LBM": LBM, "fat_mass": W - LBM})


def hp_lean_body_mass_boer_adapter(kwargs):
    kw = to_working_units({"weight": (1.0, 0.0), "height": (CM, 0.0)}, kwargs)
    return hp_lean_body_mass_boer_body(kw["weight"], kw["height"], kw["sex"])


def hp_body_fat_from_density_adapter(kwargs):
    kw = to_working_units({"density": (G_PER_ML, 0.0)}, kwargs)
    density = kw["density"]
    D = check_finite(density, "density")
    require(0.9 < D < 1.2, "body density must be between 0.9 and 1.2 g/mL")
    return clean_outputs({"fat_Siri": 495.0 / D - 450.0, "fat_Brozek": 457.0 / D - 414.2})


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


def hp_hydrostatic_weighing_adapter(kwargs):
    spec = {"mass_air": (1.0, 0.0), "mass_water": (1.0, 0.0), "water_density": (G_PER_ML, 0.0),
            "RV": (LITRE, 0.0), "GI": (LITRE, 0.0)}
    kw = to_working_units(spec, kwargs)
    return hp_hydrostatic_weighing_body(kw["mass_air"], kw["mass_water"], kw["water_density"], kw["RV"],
                                        kw.get("GI", 0.1))


ADAPTERS = {
    "hp_weir_energy_expenditure": hp_weir_energy_expenditure_adapter,
    "hp_met_energy": hp_met_energy_adapter,
    "hp_atwater_energy": hp_atwater_energy_adapter,
    "hp_bmr_harris_benedict": hp_bmr_harris_benedict_adapter,
    "hp_bmr_mifflin_st_jeor": hp_bmr_mifflin_st_jeor_adapter,
    "hp_bmr_katch_mcardle": hp_bmr_katch_mcardle_adapter,
    "hp_heart_rate_reserve": lambda kw: hp_heart_rate_reserve_body(kw["age"], kw["HR_rest"], kw["intensity"]),
    "hp_elimination_half_life": hp_elimination_half_life_adapter,
    "hp_bmi": hp_bmi_adapter,
    "hp_body_surface_area": hp_body_surface_area_adapter,
    "hp_lean_body_mass_boer": hp_lean_body_mass_boer_adapter,
    "hp_body_fat_from_density": hp_body_fat_from_density_adapter,
    "hp_hydrostatic_weighing": hp_hydrostatic_weighing_adapter,
}

# The SI factor of each unit text the cases are written in, as the engine
# reads it (prefix times symbol, then left to right).
UNITS = {
    "mL/min": 1e-3 * 0.001 / 60, "m^3/s": 1.0, "kg": 1.0, "g": 0.001, "s": 1.0, "min": 60.0, "h": 3600.0,
    "m": 1.0, "cm": 1e-2 * 1.0, "L/h": 0.001 / 3600, "L": 0.001, "m^3": 1.0, "kg/m^3": 1.0,
    "g/mL": 0.001 / (1e-3 * 0.001),
}


def si(value):
    """A case value: a number as given, a text "number unit" in SI, a choice unchanged."""
    if isinstance(value, str):
        number, _, unit = value.partition(" ")
        if unit in UNITS:
            return float(number) * UNITS[unit] + 0.0
    return value


def answer(key, inputs):
    try:
        return ADAPTERS[key]({k: si(v) for k, v in inputs.items()})
    except ValueError as e:
        return str(e)


CASES = [
    # Energy expenditure.
    ("hp_weir_energy_expenditure", {"VO2": "4.16667e-06 m^3/s", "VCO2": "3.33333e-06 m^3/s"}),
    ("hp_weir_energy_expenditure", {"VO2": "250 mL/min", "VCO2": "200 mL/min"}),
    ("hp_weir_energy_expenditure", {"VO2": "300 mL/min", "VCO2": "270 mL/min"}),
    ("hp_weir_energy_expenditure", {"VO2": "251 mL/min", "VCO2": "200 mL/min"}),
    ("hp_weir_energy_expenditure", {"VO2": "200 mL/min", "VCO2": "250 mL/min"}),
    # EE_kJ from the unrounded EE: from the cleaned EE it would end in ...28.
    ("hp_weir_energy_expenditure", {"VO2": "3.16965e-06 m^3/s", "VCO2": "2.25462e-06 m^3/s"}),
    ("hp_weir_energy_expenditure", {"VO2": "0 mL/min", "VCO2": "200 mL/min"}),
    ("hp_weir_energy_expenditure", {"VO2": "0 mL/min", "VCO2": "0 mL/min"}),
    ("hp_weir_energy_expenditure", {"VO2": "250 mL/min", "VCO2": "-1 mL/min"}),
    ("hp_met_energy", {"MET": 8, "weight": "70 kg", "duration": "1800 s"}),
    ("hp_met_energy", {"MET": 8, "weight": "70 kg", "duration": "30 min"}),
    ("hp_met_energy", {"MET": 3.5, "weight": "60 kg", "duration": "60 min"}),
    ("hp_met_energy", {"MET": 4.89, "weight": "60 kg", "duration": "60 min"}),
    # kcal from the unrounded rate: from the cleaned kcal_per_min it would end in ...62.
    ("hp_met_energy", {"MET": 12.07, "weight": "72.9 kg", "duration": "6575 s"}),
    ("hp_met_energy", {"MET": 0, "weight": "70 kg", "duration": "30 min"}),
    ("hp_met_energy", {"MET": 8, "weight": "0 kg", "duration": "30 min"}),
    ("hp_met_energy", {"MET": 8, "weight": "70 kg", "duration": "0 min"}),
    ("hp_atwater_energy", {"carbohydrate": "0.3 kg", "fat": "0.07 kg", "protein": "0.08 kg"}),
    ("hp_atwater_energy", {"carbohydrate": "300 g", "fat": "70 g", "protein": "80 g"}),
    ("hp_atwater_energy", {"carbohydrate": "300 g", "fat": "70 g", "protein": "80 g", "alcohol": "20 g"}),
    ("hp_atwater_energy", {"carbohydrate": "300 g", "fat": "70 g", "protein": "80 g", "alcohol": "0 g"}),
    ("hp_atwater_energy", {"carbohydrate": "0 g", "fat": "0 g", "protein": "0 g"}),
    ("hp_atwater_energy", {"carbohydrate": "0 g", "fat": "0 g", "protein": "0 g", "alcohol": "10 g"}),
    ("hp_atwater_energy", {"carbohydrate": "300 g", "fat": "-1 g", "protein": "80 g"}),
    ("hp_atwater_energy", {"carbohydrate": "300 g", "fat": "70 g", "protein": "80 g", "alcohol": "-5 g"}),
    # Basal metabolic rate.
    ("hp_bmr_harris_benedict", {"weight": "70 kg", "height": "1.75 m", "age": 30, "sex": "male", "version": "original"}),
    ("hp_bmr_harris_benedict", {"weight": "70 kg", "height": "175 cm", "age": 30, "sex": "male", "version": "original"}),
    ("hp_bmr_harris_benedict", {"weight": "70 kg", "height": "175 cm", "age": 30, "sex": "male", "version": "revised"}),
    ("hp_bmr_harris_benedict", {"weight": "60 kg", "height": "165 cm", "age": 40, "sex": "female", "version": "original"}),
    ("hp_bmr_harris_benedict", {"weight": "60 kg", "height": "165 cm", "age": 40, "sex": "female", "version": "revised"}),
    ("hp_bmr_harris_benedict", {"weight": "70 kg", "height": "175 cm", "age": 18, "sex": "male", "version": "original"}),
    ("hp_bmr_harris_benedict", {"weight": "1 kg", "height": "1 cm", "age": 200, "sex": "female", "version": "original"}),
    ("hp_bmr_harris_benedict", {"weight": "80 kg", "height": "180 cm", "age": 50, "sex": "female", "version": "original"}),
    ("hp_bmr_harris_benedict", {"weight": "70 kg", "height": "175 cm", "age": 10, "sex": "male", "version": "original"}),
    ("hp_bmr_harris_benedict", {"weight": "0 kg", "height": "175 cm", "age": 10, "sex": "male", "version": "original"}),
    ("hp_bmr_mifflin_st_jeor", {"weight": "70 kg", "height": "1.75 m", "age": 30, "sex": "male"}),
    ("hp_bmr_mifflin_st_jeor", {"weight": "70 kg", "height": "175 cm", "age": 30, "sex": "male"}),
    ("hp_bmr_mifflin_st_jeor", {"weight": "60 kg", "height": "165 cm", "age": 40, "sex": "female"}),
    ("hp_bmr_mifflin_st_jeor", {"weight": "0 kg", "height": "175 cm", "age": 30, "sex": "male"}),
    ("hp_bmr_mifflin_st_jeor", {"weight": "70 kg", "height": "175 cm", "age": 17.5, "sex": "male"}),
    ("hp_bmr_katch_mcardle", {"weight": "70 kg", "body_fat": 0.2}),
    ("hp_bmr_katch_mcardle", {"weight": "80 kg", "body_fat": 0.25}),
    ("hp_bmr_katch_mcardle", {"weight": "70 kg", "body_fat": 0.37}),
    ("hp_bmr_katch_mcardle", {"weight": "80 kg", "body_fat": 0.443}),
    ("hp_bmr_katch_mcardle", {"weight": "70 kg", "body_fat": 0}),
    ("hp_bmr_katch_mcardle", {"weight": "70 kg", "body_fat": 1}),
    # Heart rate reserve.
    ("hp_heart_rate_reserve", {"age": 40, "HR_rest": 60, "intensity": 0.7}),
    ("hp_heart_rate_reserve", {"age": 55, "HR_rest": 65, "intensity": 0.6}),
    ("hp_heart_rate_reserve", {"age": 56, "HR_rest": 65, "intensity": 0.6}),
    ("hp_heart_rate_reserve", {"age": 55, "HR_rest": 65, "intensity": 0.92}),
    ("hp_heart_rate_reserve", {"age": 100, "HR_rest": 60, "intensity": 0.5}),
    ("hp_heart_rate_reserve", {"age": 5, "HR_rest": 60, "intensity": 0.5}),
    ("hp_heart_rate_reserve", {"age": 20, "HR_rest": 195, "intensity": 0.5}),
    ("hp_heart_rate_reserve", {"age": 40, "HR_rest": 60, "intensity": 0}),
    ("hp_heart_rate_reserve", {"age": 40, "HR_rest": 60, "intensity": 1}),
    ("hp_heart_rate_reserve", {"age": 40, "HR_rest": 179, "intensity": 0.5}),
    ("hp_heart_rate_reserve", {"age": 30, "HR_rest": 70, "intensity": 0.8}),
    ("hp_heart_rate_reserve", {"age": 40, "HR_rest": 60, "intensity": 1.5}),
    # Elimination half-life.
    ("hp_elimination_half_life", {"CL": "1.38889e-06 m^3/s", "Vd": "0.05 m^3", "t": "43200 s"}),
    ("hp_elimination_half_life", {"CL": "5 L/h", "Vd": "50 L", "t": "12 h"}),
    ("hp_elimination_half_life", {"CL": "3 L/h", "Vd": "40 L", "t": "24 h"}),
    ("hp_elimination_half_life", {"CL": "5 L/h", "Vd": "50 L"}),
    ("hp_elimination_half_life", {"CL": "5 L/h", "Vd": "50 L", "t": "0 h"}),
    ("hp_elimination_half_life", {"CL": "6 L/h", "Vd": "50 L", "t": "12 h"}),
    # The half-life from the unrounded k: from the cleaned k it would end in ...33.
    ("hp_elimination_half_life", {"CL": "4.17 L/h", "Vd": "18.2 L"}),
    ("hp_elimination_half_life", {"CL": "5 L/h", "Vd": "50 L", "t": "6.931471805599453 h"}),
    # Body mass index and surface area.
    ("hp_bmi", {"weight": "70 kg", "height": "1.75 m"}),
    ("hp_bmi", {"weight": "70 kg", "height": "175 cm"}),
    ("hp_bmi", {"weight": "95 kg", "height": "182 cm"}),
    ("hp_body_surface_area", {"weight": "70 kg", "height": "1.75 m"}),
    ("hp_body_surface_area", {"weight": "70 kg", "height": "175 cm"}),
    ("hp_body_surface_area", {"weight": "55 kg", "height": "160 cm"}),
    # Lean body mass.
    ("hp_lean_body_mass_boer", {"weight": "70 kg", "height": "1.75 m", "sex": "male"}),
    ("hp_lean_body_mass_boer", {"weight": "70 kg", "height": "175 cm", "sex": "male"}),
    ("hp_lean_body_mass_boer", {"weight": "60 kg", "height": "165 cm", "sex": "female"}),
    ("hp_lean_body_mass_boer", {"weight": "10 kg", "height": "50 cm", "sex": "male"}),
    ("hp_lean_body_mass_boer", {"weight": "30 kg", "height": "200 cm", "sex": "male"}),
    # Body density and fat.
    ("hp_body_fat_from_density", {"density": "1050 kg/m^3"}),
    ("hp_body_fat_from_density", {"density": "1.05 g/mL"}),
    ("hp_body_fat_from_density", {"density": "1.07 g/mL"}),
    ("hp_body_fat_from_density", {"density": "2 g/mL"}),
    ("hp_body_fat_from_density", {"density": "0.9 g/mL"}),
    ("hp_body_fat_from_density", {"density": "1.2 g/mL"}),
    ("hp_hydrostatic_weighing", {"mass_air": "70 kg", "mass_water": "3 kg", "water_density": "995.7 kg/m^3",
                                 "RV": "0.0012 m^3"}),
    ("hp_hydrostatic_weighing", {"mass_air": "70 kg", "mass_water": "3 kg", "water_density": "0.9957 g/mL",
                                 "RV": "1.2 L"}),
    ("hp_hydrostatic_weighing", {"mass_air": "80 kg", "mass_water": "3.5 kg", "water_density": "0.997 g/mL",
                                 "RV": "1.5 L"}),
    ("hp_hydrostatic_weighing", {"mass_air": "70 kg", "mass_water": "-5 kg", "water_density": "0.9957 g/mL",
                                 "RV": "1.2 L"}),
    ("hp_hydrostatic_weighing", {"mass_air": "70 kg", "mass_water": "3 kg", "water_density": "0.9957 g/mL",
                                 "RV": "0 L", "GI": "0 L"}),
    ("hp_hydrostatic_weighing", {"mass_air": "70 kg", "mass_water": "3 kg", "water_density": "1 g/mL",
                                 "RV": "1.2 L"}),
    ("hp_hydrostatic_weighing", {"mass_air": "70 kg", "mass_water": "3 kg", "water_density": "0.9957 g/mL",
                                 "RV": "10 L"}),
    ("hp_hydrostatic_weighing", {"mass_air": "70 kg", "mass_water": "3 kg", "water_density": "0.9957 g/mL",
                                 "RV": "70 L"}),
    ("hp_hydrostatic_weighing", {"mass_air": "70 kg", "mass_water": "3 kg", "water_density": "0.95 g/mL",
                                 "RV": "1.2 L"}),
    ("hp_hydrostatic_weighing", {"mass_air": "70 kg", "mass_water": "70 kg", "water_density": "0.9957 g/mL",
                                 "RV": "1.2 L"}),
    # A volume that overflows to infinity gives the density 0.0.
    ("hp_hydrostatic_weighing", {"mass_air": "1e308 kg", "mass_water": "-1e308 kg", "water_density": "1 g/mL",
                                 "RV": "1.2 L"}),
]


def main():
    for key, inputs in CASES:
        print(key, inputs)
        print("   ", answer(key, inputs))


if __name__ == "__main__":
    main()
