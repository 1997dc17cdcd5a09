// Renal procedures that turn creatinine (and cystatin C) into a clearance or
// a filtration rate: the measured clearance of a timed urine collection, the
// Cockcroft-Gault estimate and the race-free 2021 CKD-EPI equations.
//
// Every coefficient is a float literal of its procedure; a negative exponent
// is the stored positive float negated at run time, which is exactly the
// double nearest the negative value. The running products of the CKD-EPI
// equations are formed factor by factor in the order of their definition.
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
namespace {

// 18 <= age <= 120 with the integer bounds, as Python chains it.
Status require_ckd_epi_age(const PyValue& age) {
  DWEM_ASSIGN(const bool adult, all_hold({{py_le, py_int_new(18), age}, {py_le, age, py_int_new(120)}}));
  return require(adult, "the CKD-EPI equation applies to ages 18 to 120");
}

// running * x ** exponent, the power formed first: one factor of a running
// product (p1, p2, ... below).
PyResult times_power(const PyValue& running, const PyValue& x, const PyValue& exponent) {
  DWEM_ASSIGN(const PyValue power, py_pow(x, exponent));
  return py_mul(running, power);
}

}  // namespace

PyResult hp_creatinine_clearance_timed_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_creatinine_clearance_timed">(hp_creatinine_clearance_timed_body, kwargs);
}

PyResult hp_creatinine_clearance_timed_body(const PyValue& Ucr_in, const PyValue& Vurine_in, const PyValue& hours_in,
                                            const PyValue& Pcr_in, const PyValue& BSA_in) {
  DWEM_ASSIGN(const PyValue Ucr, check_positive(Ucr_in, "Ucr"));
  DWEM_ASSIGN(const PyValue Vurine, check_positive(Vurine_in, "Vurine"));
  DWEM_ASSIGN(const PyValue hours, check_positive(hours_in, "hours"));
  DWEM_ASSIGN(const PyValue Pcr, check_positive(Pcr_in, "Pcr"));
  DWEM_ASSIGN(const PyValue BSA, check_positive(BSA_in, "BSA"));
  DWEM_ASSIGN(const PyValue minutes, py_mul(hours, py_float_new(60.0)));
  DWEM_ASSIGN(const PyValue urine_flow, py_truediv(Vurine, minutes));
  DWEM_ASSIGN(const PyValue excreted, py_mul(Ucr, urine_flow));
  DWEM_ASSIGN(const PyValue CrCl, py_truediv(excreted, Pcr));
  // Normalized in every case: without a BSA the standard 1.73 m^2 makes it equal CrCl.
  DWEM_ASSIGN(const PyValue scaled, py_mul(CrCl, py_float_new(1.73)));
  DWEM_ASSIGN(const PyValue CrCl_normalized, py_truediv(scaled, BSA));
  return cleaned({{"urine_flow", urine_flow}, {"CrCl", CrCl}, {"CrCl_normalized", CrCl_normalized}});
}

PyResult hp_cockcroft_gault_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_cockcroft_gault">(hp_cockcroft_gault_body, kwargs);
}

PyResult hp_cockcroft_gault_body(const PyValue& age_in, const PyValue& weight_in, const PyValue& Scr_in,
                                 const PyValue& sex) {
  DWEM_ASSIGN(const PyValue age, check_finite(age_in, "age"));
  DWEM_ASSIGN(const PyValue weight, check_positive(weight_in, "weight"));
  DWEM_ASSIGN(const PyValue Scr, check_positive(Scr_in, "Scr"));
  DWEM_ASSIGN(const bool female, is_female(sex));
  DWEM_ASSIGN(const bool in_range, all_hold({{py_le, py_int_new(18), age}, {py_lt, age, py_int_new(140)}}));
  DWEM_TRY(require(in_range, "age must be at least 18 and below 140"));
  const PyValue f = py_float_new(female ? 0.85 : 1.0);
  DWEM_ASSIGN(const PyValue years_left, py_sub(py_float_new(140.0), age));
  DWEM_ASSIGN(const PyValue numerator, py_mul(years_left, weight));
  DWEM_ASSIGN(const PyValue denominator, py_mul(py_float_new(72.0), Scr));
  DWEM_ASSIGN(const PyValue quotient, py_truediv(numerator, denominator));
  DWEM_ASSIGN(const PyValue CrCl, py_mul(quotient, f));  // for a man too, by 1.0
  return cleaned({{"CrCl", CrCl}});
}

PyResult hp_egfr_ckd_epi_2021_body(const PyValue& Scr_in, const PyValue& age_in, const PyValue& sex) {
  DWEM_ASSIGN(const PyValue Scr, check_positive(Scr_in, "Scr"));
  DWEM_ASSIGN(const PyValue age, check_finite(age_in, "age"));
  DWEM_ASSIGN(const bool female, is_female(sex));
  DWEM_TRY(require_ckd_epi_age(age));
  const PyValue kappa = py_float_new(female ? 0.7 : 0.9);
  DWEM_ASSIGN(const PyValue alpha, py_neg(py_float_new(female ? 0.241 : 0.302)));
  const PyValue one = py_float_new(1.0);
  DWEM_ASSIGN(const PyValue r, py_truediv(Scr, kappa));
  DWEM_ASSIGN(const PyValue low, py_min_max(r, one, false));
  DWEM_ASSIGN(const PyValue p1, times_power(py_float_new(142.0), low, alpha));
  DWEM_ASSIGN(const PyValue high, py_min_max(r, one, true));
  DWEM_ASSIGN(const PyValue high_exponent, py_neg(py_float_new(1.2)));
  DWEM_ASSIGN(const PyValue p2, times_power(p1, high, high_exponent));
  DWEM_ASSIGN(const PyValue p3, times_power(p2, py_float_new(0.9938), age));
  DWEM_ASSIGN(const PyValue eGFR, py_mul(p3, py_float_new(female ? 1.012 : 1.0)));
  return cleaned({{"eGFR", eGFR}});
}

PyResult hp_egfr_ckd_epi_2021_cys_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_egfr_ckd_epi_2021_cys">(hp_egfr_ckd_epi_2021_cys_body, kwargs);
}

PyResult hp_egfr_ckd_epi_2021_cys_body(const PyValue& Scr_in, const PyValue& Scys_in, const PyValue& age_in,
                                       const PyValue& sex) {
  DWEM_ASSIGN(const PyValue Scr, check_positive(Scr_in, "Scr"));
  DWEM_ASSIGN(const PyValue Scys, check_positive(Scys_in, "Scys"));
  DWEM_ASSIGN(const PyValue age, check_finite(age_in, "age"));
  DWEM_ASSIGN(const bool female, is_female(sex));
  DWEM_TRY(require_ckd_epi_age(age));
  const PyValue kappa = py_float_new(female ? 0.7 : 0.9);
  DWEM_ASSIGN(const PyValue alpha, py_neg(py_float_new(female ? 0.219 : 0.144)));
  const PyValue one = py_float_new(1.0);
  DWEM_ASSIGN(const PyValue r, py_truediv(Scr, kappa));
  DWEM_ASSIGN(const PyValue s, py_truediv(Scys, py_float_new(0.8)));

  DWEM_ASSIGN(const PyValue r_low, py_min_max(r, one, false));
  DWEM_ASSIGN(const PyValue p1, times_power(py_float_new(135.0), r_low, alpha));
  DWEM_ASSIGN(const PyValue r_high, py_min_max(r, one, true));
  DWEM_ASSIGN(const PyValue r_high_exponent, py_neg(py_float_new(0.544)));
  DWEM_ASSIGN(const PyValue p2, times_power(p1, r_high, r_high_exponent));
  DWEM_ASSIGN(const PyValue s_low, py_min_max(s, one, false));
  DWEM_ASSIGN(const PyValue s_low_exponent, py_neg(py_float_new(0.323)));
  DWEM_ASSIGN(const PyValue p3, times_power(p2, s_low, s_low_exponent));
  DWEM_ASSIGN(const PyValue s_high, py_min_max(s, one, true));
  DWEM_ASSIGN(const PyValue s_high_exponent, py_neg(py_float_new(0.778)));
  DWEM_ASSIGN(const PyValue p4, times_power(p3, s_high, s_high_exponent));
  DWEM_ASSIGN(const PyValue p5, times_power(p4, py_float_new(0.9961), age));
  DWEM_ASSIGN(const PyValue eGFR, py_mul(p5, py_float_new(female ? 0.963 : 1.0)));
  return cleaned({{"eGFR", eGFR}});
}

}  // namespace dwem
