// The 5 procedures of the Body composition topic, as the dispatcher calls
// them: an adapter per key (the keyword dict of SI values in, the cleaned
// output dict or an error out). The bodies the adapters call are declared
// beside them for the topic's own files and tests. Arguments are in working
// units (kg, cm, L, g/mL).
#pragma once

#include "procedures.h"  // AdapterInputs
#include "py/value.h"

namespace dwem {

// --- body_composition/anthropometry.cpp: body mass index, body surface
// area, lean body mass (Boer).

PyResult hp_bmi_adapter(const AdapterInputs& kwargs);                // holds its body
PyResult hp_body_surface_area_adapter(const AdapterInputs& kwargs);  // holds its body
PyResult hp_lean_body_mass_boer_adapter(const AdapterInputs& kwargs);

PyResult hp_lean_body_mass_boer_body(const PyValue& weight, const PyValue& height, const PyValue& sex);

// --- body_composition/densitometry.cpp: body fat from body density (Siri and
// Brozek), body density by hydrostatic weighing.

PyResult hp_body_fat_from_density_adapter(const AdapterInputs& kwargs);  // holds its body
PyResult hp_hydrostatic_weighing_adapter(const AdapterInputs& kwargs);

PyResult hp_hydrostatic_weighing_body(const PyValue& mass_air, const PyValue& mass_water, const PyValue& water_density,
                                      const PyValue& RV, const PyValue& GI);

}  // namespace dwem
