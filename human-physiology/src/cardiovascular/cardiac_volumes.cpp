// The left ventricle's volumes and the work of one beat: stroke volume and
// ejection fraction from the volumes, the volumes from M-mode diameters by the
// Teichholz formula, and the external stroke work with the cardiac power.
//
// Every body is written as its steps are defined, one runtime operation per
// step and in the same order: each float operation rounds once, so the order
// decides the last bits before the outputs are rounded to 12 digits.
#include <cstdint>

#include "cardiovascular/cardiac.h"
#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"

namespace dwem {
namespace {

PyValue real(double d) { return py_float_new(d); }  // a literal with a point
PyValue whole(std::int64_t i) { return py_int_new(i); }  // an integer literal

}  // namespace

PyResult hp_stroke_volume_ef_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_stroke_volume_ef">(kwargs));
  const auto& [EDV_in, ESV_in] = in;
  DWEM_ASSIGN(const PyValue EDV, check_positive(EDV_in, "EDV"));
  DWEM_ASSIGN(const PyValue ESV, check_nonnegative(ESV_in, "ESV"));
  DWEM_ASSIGN(const bool ejects, py_lt(ESV, EDV));
  DWEM_TRY(require(ejects, "ESV must be smaller than EDV"));
  DWEM_ASSIGN(const PyValue SV, py_sub(EDV, ESV));
  DWEM_ASSIGN(const PyValue EF, py_truediv(SV, EDV));
  // (100.0 x SV) / EDV, not EF x 100: the two can differ in the last place.
  DWEM_ASSIGN(const PyValue percent_SV, py_mul(real(100.0), SV));
  DWEM_ASSIGN(const PyValue EF_percent, py_truediv(percent_SV, EDV));
  return cleaned({{"SV", SV}, {"EF", EF}, {"EF_percent", EF_percent}});
}

// V = (7.0 / (2.4 + D)) x D^3: the division before the multiplication.
PyResult teichholz_volume(const PyValue& D) {
  DWEM_ASSIGN(const PyValue s, py_add(real(2.4), D));
  DWEM_ASSIGN(const PyValue q, py_truediv(real(7.0), s));
  DWEM_ASSIGN(const PyValue c, py_pow(D, whole(3)));
  return py_mul(q, c);
}

PyResult hp_teichholz_volumes_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_teichholz_volumes">(kwargs));
  const auto& [LVIDd_in, LVIDs_in] = in;
  DWEM_ASSIGN(const PyValue LVIDd, check_positive(LVIDd_in, "LVIDd"));
  DWEM_ASSIGN(const PyValue LVIDs, check_positive(LVIDs_in, "LVIDs"));
  DWEM_ASSIGN(const bool shortens, py_lt(LVIDs, LVIDd));
  DWEM_TRY(require(shortens, "the end-systolic diameter must be smaller than the end-diastolic"));
  DWEM_ASSIGN(const PyValue EDV, teichholz_volume(LVIDd));
  DWEM_ASSIGN(const PyValue ESV, teichholz_volume(LVIDs));
  DWEM_ASSIGN(const PyValue ejected, py_sub(EDV, ESV));
  DWEM_ASSIGN(const PyValue EF, py_truediv(ejected, EDV));
  DWEM_ASSIGN(const PyValue shortening, py_sub(LVIDd, LVIDs));
  DWEM_ASSIGN(const PyValue FS, py_truediv(shortening, LVIDd));
  return cleaned({{"EDV", EDV}, {"ESV", ESV}, {"EF", EF}, {"FS", FS}});
}

PyResult hp_stroke_work_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_stroke_work">(hp_stroke_work_body, kwargs);
}

PyResult hp_stroke_work_body(const PyValue& SV_in, const PyValue& MAP_in, const PyValue& HR_in) {
  DWEM_ASSIGN(const PyValue SV, check_positive(SV_in, "SV"));
  DWEM_ASSIGN(const PyValue MAP, check_positive(MAP_in, "MAP"));
  // mmHg to Pa, then mL to m^3: the pressure-volume work in J.
  DWEM_ASSIGN(const PyValue pa_per_mmhg, const_pa_per_mmhg());
  DWEM_ASSIGN(const PyValue MAP_Pa, py_mul(MAP, pa_per_mmhg));
  DWEM_ASSIGN(const PyValue work, py_mul(MAP_Pa, SV));
  DWEM_ASSIGN(const PyValue SW, py_mul(work, real(1e-06)));
  // One gram-force metre is 0.001 kg x standard gravity x 1 m.
  DWEM_ASSIGN(const PyValue gravity, const_standard_gravity());
  DWEM_ASSIGN(const PyValue gram_force_metre, py_mul(gravity, real(0.001)));
  DWEM_ASSIGN(const PyValue SW_gm, py_truediv(SW, gram_force_metre));
  if (py_is(HR_in, py_none())) return cleaned({{"SW", SW}, {"SW_gm", SW_gm}});
  // A given HR is checked even though SW does not need it.
  DWEM_ASSIGN(const PyValue HR, check_positive(HR_in, "HR"));
  DWEM_ASSIGN(const PyValue per_minute, py_mul(SW, HR));
  DWEM_ASSIGN(const PyValue power, py_truediv(per_minute, real(60.0)));
  return cleaned({{"SW", SW}, {"SW_gm", SW_gm}, {"power", power}});
}

}  // namespace dwem
