// Metabolism procedures of exercise and clearance kinetics: the age-predicted
// maximal heart rate (Fox and Tanaka), the heart rate reserve and the
// Karvonen target; first-order elimination from one compartment (rate
// constant, half-life and the fraction left after a time).
//
// Every step is one runtime operation, in the order and grouping of the
// procedure's definition: the order decides the last bits before the 12-digit
// rounding.
#include "framework/procedure_code.h"
#include "metabolism/metabolism.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/math.h"

namespace dwem {

// --- Heart rate reserve (positional: all inputs are plain numbers).

PyResult hp_heart_rate_reserve_body(const PyValue& age_in, const PyValue& HR_rest_in, const PyValue& intensity_in) {
  DWEM_ASSIGN(const PyValue age, check_finite(age_in, "age"));
  DWEM_ASSIGN(const PyValue HR_rest, check_positive(HR_rest_in, "HR_rest"));
  DWEM_ASSIGN(const PyValue intensity, check_fraction(intensity_in, "intensity", false, false));
  DWEM_ASSIGN(const bool in_range, all_hold({{py_le, py_int_new(5), age}, {py_le, age, py_int_new(100)}}));
  DWEM_TRY(require(in_range, "age must be between 5 and 100"));
  DWEM_ASSIGN(const PyValue HRmax, py_sub(py_float_new(220.0), age));
  // Against the Fox maximum only, which the target is built on.
  DWEM_ASSIGN(const bool below_max, py_lt(HR_rest, HRmax));
  DWEM_TRY(require(below_max, "the resting heart rate must be below the estimated maximum"));

  DWEM_ASSIGN(const PyValue tanaka_age_term, py_mul(py_float_new(0.7), age));
  DWEM_ASSIGN(const PyValue HRmax_Tanaka, py_sub(py_float_new(208.0), tanaka_age_term));
  DWEM_ASSIGN(const PyValue HRR, py_sub(HRmax, HR_rest));
  DWEM_ASSIGN(const PyValue reserve, py_sub(HRmax, HR_rest));
  DWEM_ASSIGN(const PyValue above_rest, py_mul(intensity, reserve));
  DWEM_ASSIGN(const PyValue target, py_add(HR_rest, above_rest));
  return cleaned({{"HRmax", HRmax}, {"HRmax_Tanaka", HRmax_Tanaka}, {"HRR", HRR}, {"target", target}});
}

// --- First-order elimination.

PyResult hp_elimination_half_life_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_elimination_half_life">(hp_elimination_half_life_body, kwargs);
}

PyResult hp_elimination_half_life_body(const PyValue& CL_in, const PyValue& Vd_in, const PyValue& t_in) {
  DWEM_ASSIGN(const PyValue CL, check_positive(CL_in, "CL"));
  DWEM_ASSIGN(const PyValue Vd, check_positive(Vd_in, "Vd"));
  DWEM_ASSIGN(const PyValue k, py_truediv(CL, Vd));  // per hour
  // ln 2 computed, not a literal. A k that underflows to 0.0 fails here
  // with ZeroDivision: no answer rather than a rejection.
  DWEM_ASSIGN(const PyValue ln2, math_call("log", py_float_new(2.0)));
  DWEM_ASSIGN(const PyValue half_life, py_truediv(ln2, k));
  if (py_is(t_in, py_none())) return cleaned({{"k", k}, {"half_life", half_life}});  // a t of 0.0 counts as given
  DWEM_ASSIGN(const PyValue minus_k, py_neg(k));
  DWEM_ASSIGN(const PyValue t, check_nonnegative(t_in, "t"));
  DWEM_ASSIGN(const PyValue exponent, py_mul(minus_k, t));
  DWEM_ASSIGN(const PyValue fraction_remaining, math_call("exp", exponent));
  return cleaned({{"k", k}, {"half_life", half_life}, {"fraction_remaining", fraction_remaining}});
}

}  // namespace dwem
