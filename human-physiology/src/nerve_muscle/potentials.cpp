// Membrane potentials of the Nerve and muscle topic: the Nernst equilibrium
// potential of one ion, the resting potential by the Goldman-Hodgkin-Katz
// voltage equation and by the chord conductance equation, and RT/F, which the
// first two share.
//
// Every step is one runtime operation, in the order and grouping of the
// procedure's definition: the order decides the last bits before the 12-digit
// rounding, so a reviewer should find the same steps here as there.
#include <initializer_list>
#include <string_view>

#include "framework/procedure_code.h"
#include "nerve_muscle/nerve_muscle.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/math.h"

namespace dwem {
namespace {

// -20 < T < 100 (degC) with the integer bounds; the upper test runs only when
// the lower one holds.
Status require_temperature_range(const PyValue& T) {
  DWEM_ASSIGN(const PyValue lowest, py_neg(py_int_new(20)));
  DWEM_ASSIGN(const bool in_range, all_hold({{py_lt, lowest, T}, {py_lt, T, py_int_new(100)}}));
  return require(in_range, "temperature must be between -20 and 100 degC");
}

}  // namespace

PyResult rt_over_f(const PyValue& T) {
  DWEM_ASSIGN(const PyValue kelvin_offset, const_kelvin_offset());
  DWEM_ASSIGN(const PyValue T_K, py_add(T, kelvin_offset));
  DWEM_ASSIGN(const PyValue gas_constant, const_gas_constant());
  DWEM_ASSIGN(const PyValue RT, py_mul(gas_constant, T_K));
  DWEM_ASSIGN(const PyValue faraday, const_faraday_constant());
  DWEM_ASSIGN(const PyValue RT_F_volts, py_truediv(RT, faraday));
  return py_mul(RT_F_volts, py_float_new(1000.0));
}

// --- Nernst equilibrium potential.

PyResult hp_nernst_potential_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_nernst_potential">(hp_nernst_potential_body, kwargs);
}

PyResult hp_nernst_potential_body(const PyValue& z_in, const PyValue& Cout_in, const PyValue& Cin_in,
                                  const PyValue& T_in) {
  // int() first: its error, if any, comes before every check.
  DWEM_ASSIGN(const PyValue z, py_int(z_in));
  DWEM_ASSIGN(const PyValue Cout, check_positive(Cout_in, "Cout"));
  DWEM_ASSIGN(const PyValue Cin, check_positive(Cin_in, "Cin"));
  DWEM_ASSIGN(const PyValue T, check_finite(T_in, "T"));
  // z != 0 and -3 <= z <= 3
  bool valence_ok = !py_eq(z, py_int_new(0));
  if (valence_ok) {
    DWEM_ASSIGN(const PyValue lowest, py_neg(py_int_new(3)));
    DWEM_ASSIGN(valence_ok, all_hold({{py_le, lowest, z}, {py_le, z, py_int_new(3)}}));
  }
  DWEM_TRY(require(valence_ok, "the valence must be a nonzero whole number from -3 to 3"));
  DWEM_TRY(require_temperature_range(T));

  DWEM_ASSIGN(const PyValue rt, rt_over_f(T));
  DWEM_ASSIGN(const PyValue rt_per_z, py_truediv(rt, z));
  DWEM_ASSIGN(const PyValue ratio, py_truediv(Cout, Cin));
  DWEM_ASSIGN(const PyValue log_ratio, math_call("log", ratio));
  DWEM_ASSIGN(const PyValue E, py_mul(rt_per_z, log_ratio));
  DWEM_ASSIGN(const PyValue RT_F, rt_over_f(T));
  return cleaned({{"E", E}, {"RT_F", RT_F}});
}

// --- Goldman-Hodgkin-Katz voltage equation.

PyResult hp_ghk_voltage_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_ghk_voltage">(hp_ghk_voltage_body, kwargs);
}

PyResult hp_ghk_voltage_body(const PyValue& PK_in, const PyValue& PNa_in, const PyValue& PCl_in,
                             const PyValue& K_o_in, const PyValue& K_i_in, const PyValue& Na_o_in,
                             const PyValue& Na_i_in, const PyValue& Cl_o_in, const PyValue& Cl_i_in,
                             const PyValue& T_in) {
  DWEM_ASSIGN(const PyValue PK, check_positive(PK_in, "PK"));
  DWEM_ASSIGN(const PyValue PNa, check_nonnegative(PNa_in, "PNa"));
  DWEM_ASSIGN(const PyValue PCl, check_nonnegative(PCl_in, "PCl"));
  // The six concentrations share one name, so the message does not say which failed.
  DWEM_ASSIGN(const PyValue K_o, check_positive(K_o_in, "concentrations"));
  DWEM_ASSIGN(const PyValue K_i, check_positive(K_i_in, "concentrations"));
  DWEM_ASSIGN(const PyValue Na_o, check_positive(Na_o_in, "concentrations"));
  DWEM_ASSIGN(const PyValue Na_i, check_positive(Na_i_in, "concentrations"));
  DWEM_ASSIGN(const PyValue Cl_o, check_positive(Cl_o_in, "concentrations"));
  DWEM_ASSIGN(const PyValue Cl_i, check_positive(Cl_i_in, "concentrations"));
  DWEM_ASSIGN(const PyValue T, check_finite(T_in, "T"));
  DWEM_TRY(require_temperature_range(T));

  // Chloride is an anion: its inside concentration goes above the line, its outside one below.
  DWEM_ASSIGN(const PyValue K_out_term, py_mul(PK, K_o));
  DWEM_ASSIGN(const PyValue Na_out_term, py_mul(PNa, Na_o));
  DWEM_ASSIGN(const PyValue cations_out, py_add(K_out_term, Na_out_term));
  DWEM_ASSIGN(const PyValue Cl_in_term, py_mul(PCl, Cl_i));
  DWEM_ASSIGN(const PyValue num, py_add(cations_out, Cl_in_term));
  DWEM_ASSIGN(const PyValue K_in_term, py_mul(PK, K_i));
  DWEM_ASSIGN(const PyValue Na_in_term, py_mul(PNa, Na_i));
  DWEM_ASSIGN(const PyValue cations_in, py_add(K_in_term, Na_in_term));
  DWEM_ASSIGN(const PyValue Cl_out_term, py_mul(PCl, Cl_o));
  DWEM_ASSIGN(const PyValue den, py_add(cations_in, Cl_out_term));
  DWEM_ASSIGN(const PyValue rt, rt_over_f(T));
  DWEM_ASSIGN(const PyValue ratio, py_truediv(num, den));
  DWEM_ASSIGN(const PyValue log_ratio, math_call("log", ratio));
  DWEM_ASSIGN(const PyValue Vm, py_mul(rt, log_ratio));
  return cleaned({{"Vm", Vm}});
}

// --- Chord conductance equation.

PyResult hp_chord_conductance_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_chord_conductance">(hp_chord_conductance_body, kwargs);
}

PyResult hp_chord_conductance_body(const PyValue& gK_in, const PyValue& gNa_in, const PyValue& gCl_in,
                                   const PyValue& EK_in, const PyValue& ENa_in, const PyValue& ECl_in) {
  DWEM_ASSIGN(const PyValue gK, check_nonnegative(gK_in, "gK"));
  DWEM_ASSIGN(const PyValue gNa, check_nonnegative(gNa_in, "gNa"));
  DWEM_ASSIGN(const PyValue gCl, check_nonnegative(gCl_in, "gCl"));
  DWEM_ASSIGN(const PyValue EK, check_finite(EK_in, "EK"));
  DWEM_ASSIGN(const PyValue ENa, check_finite(ENa_in, "ENa"));
  DWEM_ASSIGN(const PyValue ECl, check_finite(ECl_in, "ECl"));
  DWEM_ASSIGN(const PyValue cations, py_add(gK, gNa));
  DWEM_ASSIGN(const PyValue G, py_add(cations, gCl));
  // Each conductance is zero or more already: this refuses only all three zero.
  DWEM_ASSIGN(const bool conducting, py_lt(py_int_new(0), G));
  DWEM_TRY(require(conducting, "at least one conductance must be positive"));

  DWEM_ASSIGN(const PyValue K_term, py_mul(gK, EK));
  DWEM_ASSIGN(const PyValue Na_term, py_mul(gNa, ENa));
  DWEM_ASSIGN(const PyValue cation_terms, py_add(K_term, Na_term));
  DWEM_ASSIGN(const PyValue Cl_term, py_mul(gCl, ECl));
  DWEM_ASSIGN(const PyValue num, py_add(cation_terms, Cl_term));
  DWEM_ASSIGN(const PyValue Vm, py_truediv(num, G));
  return cleaned({{"Vm", Vm}});
}

}  // namespace dwem
