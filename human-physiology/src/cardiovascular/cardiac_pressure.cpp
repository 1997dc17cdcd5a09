// Pressures of the circulation: the mean arterial and pulse pressures, the
// hydrostatic pressure of a column of blood, the Bernoulli pressure drop
// across a narrowing (in full and by the simplified 4 v^2 rule), and the
// Starling forces with the filtration rate of a capillary bed.
//
// Every body is written as its steps are defined, one runtime operation per
// step and in the same order: each float operation rounds once, so the order
// decides the last bits before the outputs are rounded to 12 digits.
#include "cardiovascular/cardiac.h"
#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"

namespace dwem {
namespace {

PyValue real(double d) { return py_float_new(d); }  // a literal with a point

}  // namespace

PyResult hp_mean_arterial_pressure_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_mean_arterial_pressure">(kwargs));
  const auto& [SBP_in, DBP_in] = in;
  DWEM_ASSIGN(const PyValue SBP, check_positive(SBP_in, "SBP"));
  DWEM_ASSIGN(const PyValue DBP, check_positive(DBP_in, "DBP"));
  DWEM_ASSIGN(const bool systolic_above, py_lt(DBP, SBP));
  DWEM_TRY(require(systolic_above, "the systolic pressure must exceed the diastolic"));
  DWEM_ASSIGN(const PyValue span, py_sub(SBP, DBP));
  DWEM_ASSIGN(const PyValue third, py_truediv(span, real(3.0)));
  DWEM_ASSIGN(const PyValue MAP, py_add(DBP, third));
  DWEM_ASSIGN(const PyValue PP, py_sub(SBP, DBP));
  return cleaned({{"MAP", MAP}, {"PP", PP}});
}

PyResult hp_hydrostatic_pressure_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_hydrostatic_pressure">(kwargs));
  const auto& [h_in, rho_in] = in;
  // Any finite height: a negative one is the upper point, a lower pressure.
  DWEM_ASSIGN(const PyValue h, check_finite(h_in, "h"));
  DWEM_ASSIGN(const PyValue rho, check_positive(rho_in, "rho"));
  DWEM_ASSIGN(const PyValue gravity, const_standard_gravity());
  DWEM_ASSIGN(const PyValue weight, py_mul(rho, gravity));
  DWEM_ASSIGN(const PyValue column, py_mul(weight, h));
  DWEM_ASSIGN(const PyValue dP, py_truediv(column, real(100.0)));  // h in cm
  DWEM_ASSIGN(const PyValue pa_per_mmhg, const_pa_per_mmhg());
  DWEM_ASSIGN(const PyValue dP_mmHg, py_truediv(dP, pa_per_mmhg));
  return cleaned({{"dP", dP}, {"dP_mmHg", dP_mmHg}});
}

PyResult hp_bernoulli_pressure_drop_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_bernoulli_pressure_drop">(hp_bernoulli_pressure_drop_body, kwargs);
}

PyResult hp_bernoulli_pressure_drop_body(const PyValue& v1_in, const PyValue& v2_in, const PyValue& rho_in) {
  DWEM_ASSIGN(const PyValue v1, check_nonnegative(v1_in, "v1"));
  DWEM_ASSIGN(const PyValue v2, check_positive(v2_in, "v2"));
  DWEM_ASSIGN(const PyValue rho, check_positive(rho_in, "rho"));
  DWEM_ASSIGN(const bool accelerates, py_lt(v1, v2));
  DWEM_TRY(require(accelerates, "the downstream (jet) velocity v2 must exceed v1"));
  // Products, not powers.
  DWEM_ASSIGN(const PyValue half_rho, py_mul(real(0.5), rho));
  DWEM_ASSIGN(const PyValue v2_squared, py_mul(v2, v2));
  DWEM_ASSIGN(const PyValue v1_squared, py_mul(v1, v1));
  DWEM_ASSIGN(const PyValue difference, py_sub(v2_squared, v1_squared));
  DWEM_ASSIGN(const PyValue dP, py_mul(half_rho, difference));
  DWEM_ASSIGN(const PyValue pa_per_mmhg, const_pa_per_mmhg());
  DWEM_ASSIGN(const PyValue dP_mmHg, py_truediv(dP, pa_per_mmhg));
  // The simplified rule takes the jet velocity alone and gives mmHg directly.
  DWEM_ASSIGN(const PyValue four_v2, py_mul(real(4.0), v2));
  DWEM_ASSIGN(const PyValue dP_simplified, py_mul(four_v2, v2));
  return cleaned({{"dP", dP}, {"dP_mmHg", dP_mmHg}, {"dP_simplified", dP_simplified}});
}

PyResult hp_starling_filtration_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_starling_filtration">(hp_starling_filtration_body, kwargs);
}

PyResult hp_starling_filtration_body(const PyValue& Pc_in, const PyValue& Pi_in, const PyValue& pic_in,
                                     const PyValue& pii_in, const PyValue& Kf_in, const PyValue& sigma_in) {
  // Hydrostatic pressures may be zero or negative; oncotic ones may not be negative.
  DWEM_ASSIGN(const PyValue Pc, check_finite(Pc_in, "Pc"));
  DWEM_ASSIGN(const PyValue Pi, check_finite(Pi_in, "Pi"));
  DWEM_ASSIGN(const PyValue pic, check_nonnegative(pic_in, "pic"));
  DWEM_ASSIGN(const PyValue pii, check_nonnegative(pii_in, "pii"));
  DWEM_ASSIGN(const PyValue Kf, check_positive(Kf_in, "Kf"));
  DWEM_ASSIGN(const PyValue sigma, check_fraction(sigma_in, "sigma", false, false));
  DWEM_ASSIGN(const PyValue hydrostatic, py_sub(Pc, Pi));
  DWEM_ASSIGN(const PyValue oncotic, py_sub(pic, pii));
  DWEM_ASSIGN(const PyValue reflected, py_mul(sigma, oncotic));
  DWEM_ASSIGN(const PyValue NFP, py_sub(hydrostatic, reflected));  // negative: absorption
  DWEM_ASSIGN(const PyValue Jv, py_mul(Kf, NFP));
  return cleaned({{"NFP", NFP}, {"Jv", Jv}});
}

}  // namespace dwem
