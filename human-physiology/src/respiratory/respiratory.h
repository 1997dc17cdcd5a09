// The 27 procedures of the Respiratory topic, as the dispatcher calls them:
// an adapter per key (the keyword dict of SI values in, the cleaned output
// dict or an error out), or, for the two keys whose inputs are all plain
// numbers, the body itself with one value per input. The bodies the adapters
// call, and the two shared helpers, are declared beside them for the topic's
// own files and tests. Arguments are in working units (mmHg, mL, L, L/min,
// degC, mmol/L; saturations as fractions).
#pragma once

#include "procedures.h"  // AdapterInputs
#include "py/value.h"

namespace dwem {

// --- respiratory/oxygen.cpp: oxygen dissociation curve, oxygen content,
// delivery, consumption and shunt, alveolar gas equation and A-a gradient.

PyResult hp_hill_fit_adapter(const AdapterInputs& kwargs);
PyResult hp_hill_po2_adapter(const AdapterInputs& kwargs);
PyResult hp_hill_saturation_adapter(const AdapterInputs& kwargs);
PyResult hp_severinghaus_po2_body(const PyValue& SO2);  // positional key
PyResult hp_severinghaus_saturation_adapter(const AdapterInputs& kwargs);
PyResult hp_virtual_po2_adapter(const AdapterInputs& kwargs);

PyResult hp_hill_fit_body(const PyValue& P1, const PyValue& S1, const PyValue& P2, const PyValue& S2);
PyResult hp_hill_po2_body(const PyValue& SO2, const PyValue& P50, const PyValue& n);
PyResult hp_hill_saturation_body(const PyValue& PO2, const PyValue& P50, const PyValue& n);
PyResult hp_virtual_po2_body(const PyValue& PO2, const PyValue& T, const PyValue& pH, const PyValue& PCO2);
// The Severinghaus saturation (a fraction) at a PO2 in mmHg; checks nothing.
PyResult severinghaus_so2(const PyValue& P);

PyResult hp_oxygen_consumption_adapter(const AdapterInputs& kwargs);
PyResult hp_oxygen_content_adapter(const AdapterInputs& kwargs);
PyResult hp_oxygen_delivery_adapter(const AdapterInputs& kwargs);
PyResult hp_shunt_fraction_body(const PyValue& CcO2, const PyValue& CaO2, const PyValue& CvO2);  // positional key

PyResult hp_oxygen_content_body(const PyValue& Hb, const PyValue& SaO2, const PyValue& PaO2);
PyResult hp_oxygen_delivery_body(const PyValue& CO, const PyValue& Hb, const PyValue& SaO2, const PyValue& PaO2);
PyResult hp_oxygen_consumption_body(const PyValue& CO, const PyValue& Hb, const PyValue& SaO2, const PyValue& SvO2,
                                    const PyValue& PaO2, const PyValue& PvO2);
// Oxygen content in mL O2/dL (Hb in g/dL, saturation a fraction, PO2 in mmHg); checks nothing.
PyResult o2_content(const PyValue& Hb, const PyValue& saturation, const PyValue& PO2);

PyResult hp_alveolar_gas_equation_adapter(const AdapterInputs& kwargs);
PyResult hp_aa_gradient_adapter(const AdapterInputs& kwargs);

PyResult hp_alveolar_gas_equation_body(const PyValue& FiO2, const PyValue& Patm, const PyValue& PH2O,
                                       const PyValue& PaCO2, const PyValue& RQ);
PyResult hp_aa_gradient_body(const PyValue& FiO2, const PyValue& Patm, const PyValue& PH2O, const PyValue& PaCO2,
                             const PyValue& PaO2, const PyValue& RQ);

// --- respiratory/acid_base_ventilation.cpp: acid-base and anion gap,
// ventilation, dead space and lung volumes.

PyResult hp_bicarbonate_from_ph_adapter(const AdapterInputs& kwargs);
PyResult hp_pco2_from_ph_adapter(const AdapterInputs& kwargs);
PyResult hp_ph_henderson_hasselbalch_adapter(const AdapterInputs& kwargs);
PyResult hp_anion_gap_adapter(const AdapterInputs& kwargs);

PyResult hp_anion_gap_body(const PyValue& Na, const PyValue& Cl, const PyValue& HCO3, const PyValue& albumin);

PyResult hp_alveolar_ventilation_co2_adapter(const AdapterInputs& kwargs);
PyResult hp_bohr_dead_space_adapter(const AdapterInputs& kwargs);
PyResult hp_fev1_fvc_ratio_adapter(const AdapterInputs& kwargs);
PyResult hp_lung_capacities_adapter(const AdapterInputs& kwargs);
PyResult hp_minute_ventilation_adapter(const AdapterInputs& kwargs);

PyResult hp_bohr_dead_space_body(const PyValue& PaCO2, const PyValue& PECO2, const PyValue& VT);
PyResult hp_lung_capacities_body(const PyValue& TV, const PyValue& IRV, const PyValue& ERV, const PyValue& RV);
PyResult hp_minute_ventilation_body(const PyValue& VT, const PyValue& RR, const PyValue& VD);

// --- respiratory/mechanics_gases.cpp: lung mechanics, gas volumes, altitude,
// diffusion and alveolar pressure.

PyResult hp_respiratory_mechanics_adapter(const AdapterInputs& kwargs);
PyResult hp_respiratory_time_constant_adapter(const AdapterInputs& kwargs);

PyResult hp_respiratory_mechanics_body(const PyValue& VT, const PyValue& Ppeak, const PyValue& Pplat,
                                       const PyValue& PEEP, const PyValue& flow);
// t is None when the request does not give it.
PyResult hp_respiratory_time_constant_body(const PyValue& R, const PyValue& C, const PyValue& t);

PyResult hp_alveolar_laplace_pressure_adapter(const AdapterInputs& kwargs);
PyResult hp_barometric_altitude_adapter(const AdapterInputs& kwargs);
PyResult hp_fick_diffusion_adapter(const AdapterInputs& kwargs);
PyResult hp_gas_volume_conversion_adapter(const AdapterInputs& kwargs);

PyResult hp_fick_diffusion_body(const PyValue& D, const PyValue& A, const PyValue& dC, const PyValue& T);
PyResult hp_gas_volume_conversion_body(const PyValue& V, const PyValue& T, const PyValue& Patm, const PyValue& PH2O);

}  // namespace dwem
