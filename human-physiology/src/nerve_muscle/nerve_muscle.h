// The 12 procedures of the Nerve and muscle topic, as the dispatcher calls
// them: an adapter per key (the keyword dict of SI values in, the cleaned
// output dict or an error out). The bodies the adapters call are declared
// beside them for the topic's own tests, with their arguments in working units
// (mV, ms, mm, um, nS, uF/cm^2, um^2, degC; N and m/s for muscle; ion
// concentrations in mM and permeabilities or conductances as plain numbers).
#pragma once

#include "procedures.h"  // AdapterInputs
#include "py/value.h"

namespace dwem {

// --- nerve_muscle/potentials.cpp: equilibrium and resting membrane potentials.

PyResult hp_nernst_potential_adapter(const AdapterInputs& kwargs);
PyResult hp_ghk_voltage_adapter(const AdapterInputs& kwargs);
PyResult hp_chord_conductance_adapter(const AdapterInputs& kwargs);

PyResult hp_nernst_potential_body(const PyValue& z, const PyValue& Cout, const PyValue& Cin, const PyValue& T);
PyResult hp_ghk_voltage_body(const PyValue& PK, const PyValue& PNa, const PyValue& PCl, const PyValue& K_o,
                             const PyValue& K_i, const PyValue& Na_o, const PyValue& Na_i, const PyValue& Cl_o,
                             const PyValue& Cl_i, const PyValue& T);
PyResult hp_chord_conductance_body(const PyValue& gK, const PyValue& gNa, const PyValue& gCl, const PyValue& EK,
                                   const PyValue& ENa, const PyValue& ECl);
// RT/F in mV at a temperature in degC; checks nothing.
PyResult rt_over_f(const PyValue& T);

// --- nerve_muscle/passive_membrane.cpp: membrane charging, the charge behind
// a potential change, the cable's length constant and an ion's ohmic current.

PyResult hp_membrane_time_constant_adapter(const AdapterInputs& kwargs);
PyResult hp_membrane_charge_adapter(const AdapterInputs& kwargs);
PyResult hp_length_constant_adapter(const AdapterInputs& kwargs);
PyResult hp_ionic_current_adapter(const AdapterInputs& kwargs);

// t is None when the request does not give it.
PyResult hp_membrane_time_constant_body(const PyValue& Rm, const PyValue& Cm, const PyValue& t);
PyResult hp_membrane_charge_body(const PyValue& Cm, const PyValue& dV, const PyValue& area);
// x is None when the request does not give it.
PyResult hp_length_constant_body(const PyValue& Rm, const PyValue& Ri, const PyValue& d, const PyValue& x);
PyResult hp_ionic_current_body(const PyValue& g, const PyValue& Vm, const PyValue& E);

// --- nerve_muscle/excitation_conduction.cpp: the strength-duration curve and
// the conduction velocity of nerve fibres.

PyResult hp_strength_duration_adapter(const AdapterInputs& kwargs);
PyResult hp_nerve_conduction_velocity_adapter(const AdapterInputs& kwargs);
PyResult hp_conduction_velocity_scaling_adapter(const AdapterInputs& kwargs);

PyResult hp_strength_duration_body(const PyValue& rheobase, const PyValue& chronaxie, const PyValue& t);
PyResult hp_nerve_conduction_velocity_body(const PyValue& distance, const PyValue& latency_proximal,
                                           const PyValue& latency_distal);
PyResult hp_conduction_velocity_scaling_body(const PyValue& v1, const PyValue& d1, const PyValue& d2,
                                             const PyValue& fiber);

// --- nerve_muscle/muscle_mechanics.cpp: Hill's force-velocity relation and
// the maximal power it allows.

PyResult hp_hill_force_velocity_adapter(const AdapterInputs& kwargs);
PyResult hp_muscle_max_power_adapter(const AdapterInputs& kwargs);

PyResult hp_hill_force_velocity_body(const PyValue& F0, const PyValue& a, const PyValue& b, const PyValue& v);
PyResult hp_muscle_max_power_body(const PyValue& F0, const PyValue& a, const PyValue& b);

}  // namespace dwem
