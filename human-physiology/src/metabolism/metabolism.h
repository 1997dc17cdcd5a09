// The 8 procedures of the Metabolism topic, as the dispatcher calls them: an
// adapter per key (the keyword dict of SI values in, the cleaned output dict
// or an error out), or, for the heart rate reserve, whose inputs are all plain
// numbers, the body itself with one value per input. The bodies the adapters
// call are declared beside them for the topic's own files and tests.
// Arguments are in working units (mL/min, kg, cm, g, min, L/h, L, h; ages in
// years, fractions as fractions).
#pragma once

#include "procedures.h"  // AdapterInputs
#include "py/value.h"

namespace dwem {

// --- metabolism/energy_expenditure.cpp: indirect calorimetry (Weir), the
// energy of an activity from METs, food energy by the Atwater factors.

PyResult hp_weir_energy_expenditure_adapter(const AdapterInputs& kwargs);  // holds its body
PyResult hp_met_energy_adapter(const AdapterInputs& kwargs);
PyResult hp_atwater_energy_adapter(const AdapterInputs& kwargs);

PyResult hp_met_energy_body(const PyValue& MET, const PyValue& weight, const PyValue& duration);
PyResult hp_atwater_energy_body(const PyValue& carbohydrate, const PyValue& fat, const PyValue& protein,
                                const PyValue& alcohol);

// --- metabolism/basal_metabolic_rate.cpp: Harris-Benedict (1919 and 1984),
// Mifflin-St Jeor and Katch-McArdle.

PyResult hp_bmr_harris_benedict_adapter(const AdapterInputs& kwargs);
PyResult hp_bmr_mifflin_st_jeor_adapter(const AdapterInputs& kwargs);
PyResult hp_bmr_katch_mcardle_adapter(const AdapterInputs& kwargs);  // holds its body

PyResult hp_bmr_harris_benedict_body(const PyValue& weight, const PyValue& height, const PyValue& age,
                                     const PyValue& sex, const PyValue& version);
PyResult hp_bmr_mifflin_st_jeor_body(const PyValue& weight, const PyValue& height, const PyValue& age,
                                     const PyValue& sex);

// --- metabolism/heart_rate_elimination.cpp: maximal heart rate and the
// Karvonen target; first-order elimination.

PyResult hp_heart_rate_reserve_body(const PyValue& age, const PyValue& HR_rest,
                                    const PyValue& intensity);  // positional key

PyResult hp_elimination_half_life_adapter(const AdapterInputs& kwargs);
// t is None when the request does not give it.
PyResult hp_elimination_half_life_body(const PyValue& CL, const PyValue& Vd, const PyValue& t);

}  // namespace dwem
