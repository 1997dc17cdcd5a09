// The vascular procedures of the Cardiovascular topic, as the dispatcher
// calls them: an adapter per key (the keyword dict of SI values in, the
// cleaned output dict or an error out), or, for the two keys whose inputs are
// all plain numbers, the body itself with one value per input. The bodies the
// adapters call, and the shared tube resistance, are declared beside them for
// the topic's own files and tests. Arguments are in working units (mmHg, L/min,
// mL, cm, mm, cm/s, cm^2, kPa, kg/m^3; viscosity in cP, heart rate in
// beats/min).
#pragma once

#include "procedures.h"  // AdapterInputs
#include "py/value.h"

namespace dwem {

// --- cardiovascular/vascular_resistance.cpp: systemic and pulmonary vascular
// resistance, beds in series or in parallel, and the radius-flow relation.

PyResult hp_systemic_vascular_resistance_adapter(const AdapterInputs& kwargs);
PyResult hp_pulmonary_vascular_resistance_adapter(const AdapterInputs& kwargs);
PyResult hp_vessels_series_parallel_body(const PyValue& R, const PyValue& arrangement);  // positional key
PyResult hp_radius_flow_ratio_body(const PyValue& r1, const PyValue& r2);                // positional key

PyResult hp_systemic_vascular_resistance_body(const PyValue& MAP, const PyValue& CVP, const PyValue& CO);
PyResult hp_pulmonary_vascular_resistance_body(const PyValue& mPAP, const PyValue& PCWP, const PyValue& CO);

// --- cardiovascular/vascular_poiseuille.cpp: Poiseuille flow and resistance,
// the Reynolds number of a vessel, and mean velocity by continuity.

PyResult hp_poiseuille_flow_adapter(const AdapterInputs& kwargs);
PyResult hp_poiseuille_resistance_adapter(const AdapterInputs& kwargs);
PyResult hp_vessel_reynolds_adapter(const AdapterInputs& kwargs);
PyResult hp_blood_velocity_area_adapter(const AdapterInputs& kwargs);

PyResult hp_poiseuille_flow_body(const PyValue& dP, const PyValue& eta, const PyValue& L, const PyValue& r);
PyResult hp_poiseuille_resistance_body(const PyValue& eta, const PyValue& L, const PyValue& r);
PyResult hp_vessel_reynolds_body(const PyValue& rho, const PyValue& v, const PyValue& D, const PyValue& eta);
// The resistance 8 eta L / (pi r^4) in Pa s/m^3 of a tube with eta in cP, L in
// cm and r in mm; checks nothing.
PyResult tube_resistance(const PyValue& eta, const PyValue& L, const PyValue& r);

// --- cardiovascular/vascular_wall.cpp: Laplace wall tension, compliance,
// pulse wave velocity and the Womersley number.

PyResult hp_laplace_wall_tension_adapter(const AdapterInputs& kwargs);
PyResult hp_vascular_compliance_adapter(const AdapterInputs& kwargs);
PyResult hp_moens_korteweg_adapter(const AdapterInputs& kwargs);
PyResult hp_womersley_number_adapter(const AdapterInputs& kwargs);

// h is None when the request does not give it.
PyResult hp_laplace_wall_tension_body(const PyValue& P, const PyValue& r, const PyValue& shape, const PyValue& h);
PyResult hp_moens_korteweg_body(const PyValue& E, const PyValue& h, const PyValue& D, const PyValue& rho);
PyResult hp_womersley_number_body(const PyValue& r, const PyValue& HR, const PyValue& rho, const PyValue& eta);

}  // namespace dwem
