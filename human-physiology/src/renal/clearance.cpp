// Renal procedures that compare a urine value with its plasma value: the
// clearance U V/P with the excretion rate, osmolar and free water clearance,
// fractional excretion, tubular reabsorption or secretion; and the flows and
// loads built on them: renal plasma and blood flow from PAH clearance, the
// filtration fraction and the glucose titration curve.
//
// Every step is one runtime operation, in the order and grouping of the
// procedure's definition: the order decides the last bits before the 12-digit
// rounding. A concentration in mg/dL times a flow in mL/min is a hundredth of
// a mg/min, hence the divisions by 100.0.
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "renal/renal.h"

namespace dwem {

// --- Clearance, free water and tubular handling.

PyResult hp_renal_clearance_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_renal_clearance">(hp_renal_clearance_body, kwargs);
}

PyResult hp_renal_clearance_body(const PyValue& U_in, const PyValue& V_in, const PyValue& P_in) {
  DWEM_ASSIGN(const PyValue U, check_nonnegative(U_in, "U"));
  DWEM_ASSIGN(const PyValue V, check_positive(V_in, "V"));
  DWEM_ASSIGN(const PyValue P, check_positive(P_in, "P"));
  DWEM_ASSIGN(const PyValue cleared, py_mul(U, V));
  DWEM_ASSIGN(const PyValue C, py_truediv(cleared, P));
  // The product is formed again for the excretion rate.
  DWEM_ASSIGN(const PyValue excreted, py_mul(U, V));
  DWEM_ASSIGN(const PyValue excretion, py_truediv(excreted, py_float_new(100.0)));
  return cleaned({{"C", C}, {"excretion", excretion}});
}

PyResult hp_free_water_clearance_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_free_water_clearance">(hp_free_water_clearance_body, kwargs);
}

PyResult hp_free_water_clearance_body(const PyValue& V_in, const PyValue& Uosm_in, const PyValue& Posm_in) {
  DWEM_ASSIGN(const PyValue V, check_positive(V_in, "V"));
  DWEM_ASSIGN(const PyValue Uosm, check_positive(Uosm_in, "Uosm"));
  DWEM_ASSIGN(const PyValue Posm, check_positive(Posm_in, "Posm"));
  DWEM_ASSIGN(const PyValue osmoles, py_mul(Uosm, V));
  DWEM_ASSIGN(const PyValue Cosm, py_truediv(osmoles, Posm));
  // V - Cosm, not V (1 - Uosm/Posm): negative when the urine is concentrated.
  DWEM_ASSIGN(const PyValue CH2O, py_sub(V, Cosm));
  return cleaned({{"Cosm", Cosm}, {"CH2O", CH2O}});
}

PyResult hp_fractional_excretion_body(const PyValue& Ux_in, const PyValue& Px_in, const PyValue& Ucr_in,
                                      const PyValue& Pcr_in) {
  DWEM_ASSIGN(const PyValue Ux, check_nonnegative(Ux_in, "Ux"));
  DWEM_ASSIGN(const PyValue Px, check_positive(Px_in, "Px"));
  DWEM_ASSIGN(const PyValue Ucr, check_positive(Ucr_in, "Ucr"));
  DWEM_ASSIGN(const PyValue Pcr, check_positive(Pcr_in, "Pcr"));
  DWEM_ASSIGN(const PyValue numerator, py_mul(Ux, Pcr));
  // Two tiny positive factors can underflow to 0.0: the division then fails
  // with ZeroDivision, which is no answer rather than a rejection.
  DWEM_ASSIGN(const PyValue denominator, py_mul(Px, Ucr));
  DWEM_ASSIGN(const PyValue FE, py_truediv(numerator, denominator));
  DWEM_ASSIGN(const PyValue FE_percent, py_mul(py_float_new(100.0), FE));
  return cleaned({{"FE", FE}, {"FE_percent", FE_percent}});
}

PyResult hp_tubular_handling_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_tubular_handling">(hp_tubular_handling_body, kwargs);
}

PyResult hp_tubular_handling_body(const PyValue& GFR_in, const PyValue& Px_in, const PyValue& Ux_in,
                                  const PyValue& V_in) {
  DWEM_ASSIGN(const PyValue GFR, check_positive(GFR_in, "GFR"));
  DWEM_ASSIGN(const PyValue Px, check_nonnegative(Px_in, "Px"));
  DWEM_ASSIGN(const PyValue Ux, check_nonnegative(Ux_in, "Ux"));
  DWEM_ASSIGN(const PyValue V, check_positive(V_in, "V"));
  const PyValue per_hundred = py_float_new(100.0);
  DWEM_ASSIGN(const PyValue plasma_product, py_mul(GFR, Px));
  DWEM_ASSIGN(const PyValue filtered, py_truediv(plasma_product, per_hundred));
  DWEM_ASSIGN(const PyValue urine_product, py_mul(Ux, V));
  DWEM_ASSIGN(const PyValue excreted, py_truediv(urine_product, per_hundred));
  // Positive for net reabsorption, negative for net secretion.
  DWEM_ASSIGN(const PyValue reabsorbed, py_sub(filtered, excreted));
  return cleaned({{"filtered_load", filtered}, {"excreted", excreted}, {"reabsorbed", reabsorbed}});
}

// --- Renal plasma flow, filtration fraction and glucose titration.

PyResult hp_pah_renal_flow_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_pah_renal_flow">(hp_pah_renal_flow_body, kwargs);
}

PyResult hp_pah_renal_flow_body(const PyValue& U_PAH_in, const PyValue& V_in, const PyValue& P_PAH_in,
                                const PyValue& Hct_in, const PyValue& E_in) {
  DWEM_ASSIGN(const PyValue U_PAH, check_positive(U_PAH_in, "U_PAH"));
  DWEM_ASSIGN(const PyValue V, check_positive(V_in, "V"));
  DWEM_ASSIGN(const PyValue P_PAH, check_positive(P_PAH_in, "P_PAH"));
  DWEM_ASSIGN(const PyValue Hct, check_fraction(Hct_in, "Hct", false, true));
  DWEM_ASSIGN(const PyValue E, check_fraction(E_in, "E", true, false));
  DWEM_ASSIGN(const PyValue excreted, py_mul(U_PAH, V));
  DWEM_ASSIGN(const PyValue eRPF, py_truediv(excreted, P_PAH));
  DWEM_ASSIGN(const PyValue RPF, py_truediv(eRPF, E));
  DWEM_ASSIGN(const PyValue plasmacrit, py_sub(py_float_new(1.0), Hct));
  DWEM_ASSIGN(const PyValue RBF, py_truediv(RPF, plasmacrit));
  return cleaned({{"eRPF", eRPF}, {"RPF", RPF}, {"RBF", RBF}});
}

PyResult hp_filtration_fraction_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_filtration_fraction">(kwargs));
  const auto& [GFR_in, RPF_in] = in;
  DWEM_ASSIGN(const PyValue GFR, check_positive(GFR_in, "GFR"));
  DWEM_ASSIGN(const PyValue RPF, check_positive(RPF_in, "RPF"));
  DWEM_ASSIGN(const bool smaller, py_lt(GFR, RPF));
  DWEM_TRY(require(smaller, "GFR must be smaller than the renal plasma flow"));
  DWEM_ASSIGN(const PyValue FF, py_truediv(GFR, RPF));
  // The percentage from GFR itself, not from FF.
  DWEM_ASSIGN(const PyValue hundredfold, py_mul(py_float_new(100.0), GFR));
  DWEM_ASSIGN(const PyValue FF_percent, py_truediv(hundredfold, RPF));
  return cleaned({{"FF", FF}, {"FF_percent", FF_percent}});
}

PyResult hp_glucose_titration_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_glucose_titration">(hp_glucose_titration_body, kwargs);
}

PyResult hp_glucose_titration_body(const PyValue& GFR_in, const PyValue& Pglucose_in, const PyValue& Tm_in) {
  DWEM_ASSIGN(const PyValue GFR, check_positive(GFR_in, "GFR"));
  DWEM_ASSIGN(const PyValue Pglucose, check_nonnegative(Pglucose_in, "Pglucose"));
  DWEM_ASSIGN(const PyValue Tm, check_positive(Tm_in, "Tm"));
  DWEM_ASSIGN(const PyValue product, py_mul(GFR, Pglucose));
  DWEM_ASSIGN(const PyValue filtered_load, py_truediv(product, py_float_new(100.0)));
  // min(filtered_load, Tm): a load equal to Tm is reabsorbed whole.
  DWEM_ASSIGN(const PyValue reabsorbed, py_min_max(filtered_load, Tm, false));
  DWEM_ASSIGN(const PyValue excreted, py_sub(filtered_load, reabsorbed));
  DWEM_ASSIGN(const PyValue per_flow, py_truediv(Tm, GFR));
  DWEM_ASSIGN(const PyValue threshold, py_mul(per_flow, py_float_new(100.0)));
  return cleaned(
      {{"filtered_load", filtered_load}, {"reabsorbed", reabsorbed}, {"excreted", excreted}, {"threshold", threshold}});
}

}  // namespace dwem
