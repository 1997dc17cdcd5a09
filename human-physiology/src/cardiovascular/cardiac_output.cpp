// The heart's output: cardiac output from rate and stroke volume, the cardiac
// and stroke volume indices, the Fick principle from oxygen contents or from
// haemoglobin, saturations and PO2 (through the respiratory content formula),
// and the pulmonary-to-systemic flow ratio of a shunt.
//
// Every body is written as its steps are defined, one runtime operation per
// step and in the same order: each float operation rounds once, so the order
// decides the last bits before the outputs are rounded to 12 digits. The
// factor 10.0 turns a content per dL into one per L of blood, so
// VO2 [mL/min] / (10 x content difference [mL/dL]) is a flow in L/min.
#include "cardiovascular/cardiac.h"
#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "respiratory/respiratory.h"

namespace dwem {
namespace {

PyValue real(double d) { return py_float_new(d); }  // a literal with a point

}  // namespace

PyResult hp_cardiac_output_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_cardiac_output">(kwargs));
  const auto& [HR_in, SV_in] = in;
  DWEM_ASSIGN(const PyValue HR, check_positive(HR_in, "HR"));
  DWEM_ASSIGN(const PyValue SV, check_positive(SV_in, "SV"));
  DWEM_ASSIGN(const PyValue beats, py_mul(HR, SV));
  DWEM_ASSIGN(const PyValue CO, py_truediv(beats, real(1000.0)));
  DWEM_ASSIGN(const PyValue CO_mL, py_mul(HR, SV));
  return cleaned({{"CO", CO}, {"CO_mL", CO_mL}});
}

PyResult hp_cardiac_index_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_cardiac_index">(hp_cardiac_index_body, kwargs);
}

PyResult hp_cardiac_index_body(const PyValue& CO_in, const PyValue& BSA_in, const PyValue& HR_in) {
  DWEM_ASSIGN(const PyValue CO, check_positive(CO_in, "CO"));
  DWEM_ASSIGN(const PyValue BSA, check_positive(BSA_in, "BSA"));
  DWEM_ASSIGN(const PyValue CI, py_truediv(CO, BSA));
  if (py_is(HR_in, py_none())) return cleaned({{"CI", CI}});  // without HR the answer has CI alone
  DWEM_ASSIGN(const PyValue HR, check_positive(HR_in, "HR"));
  DWEM_ASSIGN(const PyValue CI_mL, py_mul(CI, real(1000.0)));
  DWEM_ASSIGN(const PyValue SVI, py_truediv(CI_mL, HR));
  DWEM_ASSIGN(const PyValue CO_mL, py_mul(CO, real(1000.0)));
  DWEM_ASSIGN(const PyValue SV, py_truediv(CO_mL, HR));
  return cleaned({{"CI", CI}, {"SVI", SVI}, {"SV", SV}});
}

PyResult hp_fick_cardiac_output_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_fick_cardiac_output">(hp_fick_cardiac_output_body, kwargs);
}

PyResult hp_fick_cardiac_output_body(const PyValue& VO2_in, const PyValue& CaO2_in, const PyValue& CvO2_in) {
  DWEM_ASSIGN(const PyValue VO2, check_positive(VO2_in, "VO2"));
  DWEM_ASSIGN(const PyValue CaO2, check_positive(CaO2_in, "CaO2"));
  DWEM_ASSIGN(const PyValue CvO2, check_nonnegative(CvO2_in, "CvO2"));
  DWEM_ASSIGN(const bool venous_below, py_lt(CvO2, CaO2));
  DWEM_TRY(require(venous_below, "the venous oxygen content must be below the arterial"));
  DWEM_ASSIGN(const PyValue avDO2, py_sub(CaO2, CvO2));
  DWEM_ASSIGN(const PyValue per_litre, py_mul(avDO2, real(10.0)));
  DWEM_ASSIGN(const PyValue CO, py_truediv(VO2, per_litre));
  return cleaned({{"CO", CO}, {"avDO2", avDO2}});
}

PyResult hp_fick_saturations_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_fick_saturations">(hp_fick_saturations_body, kwargs);
}

PyResult hp_fick_saturations_body(const PyValue& VO2_in, const PyValue& Hb_in, const PyValue& SaO2_in,
                                  const PyValue& SvO2_in, const PyValue& PaO2_in, const PyValue& PvO2_in) {
  // The positivity checks and the pressures before the saturations, so that
  // a zero VO2 is named before a saturation written in percent.
  DWEM_ASSIGN(const PyValue VO2, check_positive(VO2_in, "VO2"));
  DWEM_ASSIGN(const PyValue Hb, check_positive(Hb_in, "Hb"));
  DWEM_ASSIGN(const PyValue PaO2, check_nonnegative(PaO2_in, "PaO2"));
  DWEM_ASSIGN(const PyValue PvO2, check_nonnegative(PvO2_in, "PvO2"));
  DWEM_ASSIGN(const PyValue SaO2, check_fraction(SaO2_in, "SaO2", false, false));
  DWEM_ASSIGN(const PyValue SvO2, check_fraction(SvO2_in, "SvO2", false, false));
  DWEM_ASSIGN(const PyValue CaO2, o2_content(Hb, SaO2, PaO2));
  DWEM_ASSIGN(const PyValue CvO2, o2_content(Hb, SvO2, PvO2));
  DWEM_ASSIGN(const bool venous_below, py_lt(CvO2, CaO2));
  DWEM_TRY(require(venous_below, "the venous oxygen content must be below the arterial"));
  // CO from the unrounded contents; only the output dict is rounded.
  DWEM_ASSIGN(const PyValue difference, py_sub(CaO2, CvO2));
  DWEM_ASSIGN(const PyValue per_litre, py_mul(difference, real(10.0)));
  DWEM_ASSIGN(const PyValue CO, py_truediv(VO2, per_litre));
  return cleaned({{"CO", CO}, {"CaO2", CaO2}, {"CvO2", CvO2}});
}

// Qp/Qs = (SaO2 - SvO2) / (SpvO2 - SpaO2): the Fick principle applied to both
// circulations, haemoglobin and dissolved oxygen cancelling.
PyResult hp_qp_qs_body(const PyValue& SaO2_in, const PyValue& SvO2_in, const PyValue& SpvO2_in,
                       const PyValue& SpaO2_in) {
  DWEM_ASSIGN(const PyValue SaO2, check_fraction(SaO2_in, "SaO2", false, false));
  DWEM_ASSIGN(const PyValue SvO2, check_fraction(SvO2_in, "SvO2", false, false));
  DWEM_ASSIGN(const PyValue SpvO2, check_fraction(SpvO2_in, "SpvO2", false, false));
  DWEM_ASSIGN(const PyValue SpaO2, check_fraction(SpaO2_in, "SpaO2", false, false));
  DWEM_ASSIGN(const bool ordered, all_hold({{py_lt, SvO2, SaO2}, {py_lt, SpaO2, SpvO2}}));
  DWEM_TRY(require(ordered, "need SaO2 > SvO2 and SpvO2 > SpaO2"));
  DWEM_ASSIGN(const PyValue systemic, py_sub(SaO2, SvO2));
  DWEM_ASSIGN(const PyValue pulmonary, py_sub(SpvO2, SpaO2));
  DWEM_ASSIGN(const PyValue Qp_Qs, py_truediv(systemic, pulmonary));
  return cleaned({{"Qp_Qs", Qp_Qs}});
}

}  // namespace dwem
