// The 12 procedures of the Renal topic and the 6 of the Body fluids topic, as
// the dispatcher calls them: an adapter per key (the keyword dict of SI values
// in, the cleaned output dict or an error out), or, for the two keys whose
// inputs are all plain numbers or choices, the body itself with one value per
// input. The bodies the adapters call are declared beside them for the tests.
// Arguments are in working units: flows in mL/min, masses per minute in
// mg/min, urine volumes in mL, body water in L, times in h, height in cm,
// weight in kg, temperatures in degC, concentrations as the inputs name them.
#pragma once

#include "procedures.h"  // AdapterInputs
#include "py/value.h"

namespace dwem {

// === Renal

// --- renal/clearance.cpp: clearances, tubular handling, renal plasma and
// blood flow, filtration fraction and the glucose titration curve.

PyResult hp_renal_clearance_adapter(const AdapterInputs& kwargs);
PyResult hp_free_water_clearance_adapter(const AdapterInputs& kwargs);
PyResult hp_fractional_excretion_body(const PyValue& Ux, const PyValue& Px, const PyValue& Ucr,
                                      const PyValue& Pcr);  // positional key
PyResult hp_tubular_handling_adapter(const AdapterInputs& kwargs);

PyResult hp_renal_clearance_body(const PyValue& U, const PyValue& V, const PyValue& P);
PyResult hp_free_water_clearance_body(const PyValue& V, const PyValue& Uosm, const PyValue& Posm);
PyResult hp_tubular_handling_body(const PyValue& GFR, const PyValue& Px, const PyValue& Ux, const PyValue& V);

PyResult hp_pah_renal_flow_adapter(const AdapterInputs& kwargs);
PyResult hp_filtration_fraction_adapter(const AdapterInputs& kwargs);
PyResult hp_glucose_titration_adapter(const AdapterInputs& kwargs);

PyResult hp_pah_renal_flow_body(const PyValue& U_PAH, const PyValue& V, const PyValue& P_PAH, const PyValue& Hct,
                                const PyValue& E);
PyResult hp_glucose_titration_body(const PyValue& GFR, const PyValue& Pglucose, const PyValue& Tm);

// --- renal/gfr.cpp: creatinine clearance and estimated GFR.

PyResult hp_creatinine_clearance_timed_adapter(const AdapterInputs& kwargs);
PyResult hp_cockcroft_gault_adapter(const AdapterInputs& kwargs);
PyResult hp_egfr_ckd_epi_2021_body(const PyValue& Scr, const PyValue& age, const PyValue& sex);  // positional key
PyResult hp_egfr_ckd_epi_2021_cys_adapter(const AdapterInputs& kwargs);

PyResult hp_creatinine_clearance_timed_body(const PyValue& Ucr, const PyValue& Vurine, const PyValue& hours,
                                            const PyValue& Pcr, const PyValue& BSA);
PyResult hp_cockcroft_gault_body(const PyValue& age, const PyValue& weight, const PyValue& Scr, const PyValue& sex);
PyResult hp_egfr_ckd_epi_2021_cys_body(const PyValue& Scr, const PyValue& Scys, const PyValue& age,
                                       const PyValue& sex);

// --- renal/osmolality.cpp: calculated and effective plasma osmolality.

PyResult hp_plasma_osmolality_adapter(const AdapterInputs& kwargs);
// measured is None when the request does not give it.
PyResult hp_plasma_osmolality_body(const PyValue& Na, const PyValue& glucose, const PyValue& BUN,
                                   const PyValue& measured);

// === Body fluids

// --- renal/osmotic.cpp: osmolarity of a solution, osmotic pressure and
// the Gibbs-Donnan equilibrium.

PyResult hp_solution_osmolarity_adapter(const AdapterInputs& kwargs);
PyResult hp_osmotic_pressure_adapter(const AdapterInputs& kwargs);
PyResult hp_gibbs_donnan_adapter(const AdapterInputs& kwargs);

// i is the particle count as delivered (an int from a request); any other
// value is tested for being a whole number.
PyResult hp_solution_osmolarity_body(const PyValue& conc, const PyValue& molar_mass, const PyValue& i,
                                     const PyValue& phi);
PyResult hp_gibbs_donnan_body(const PyValue& A, const PyValue& c, const PyValue& T);

// --- renal/body_water.cpp: total body water, fluid compartments and
// the two-compartment fluid shift.

PyResult hp_watson_total_body_water_adapter(const AdapterInputs& kwargs);
PyResult hp_body_fluid_compartments_adapter(const AdapterInputs& kwargs);
PyResult hp_fluid_shift_adapter(const AdapterInputs& kwargs);

PyResult hp_watson_total_body_water_body(const PyValue& age, const PyValue& height, const PyValue& weight,
                                         const PyValue& sex);
PyResult hp_fluid_shift_body(const PyValue& TBW, const PyValue& Posm, const PyValue& V_added, const PyValue& C_added,
                             const PyValue& ICF_fraction);

}  // namespace dwem
