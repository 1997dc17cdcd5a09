// Readings of the electrocardiogram: the RR interval and the QT interval
// corrected for heart rate by Bazett, Fridericia and Framingham, and the mean
// QRS axis in the frontal plane from the net deflections in leads I and aVF.
//
// Every body is written as its steps are defined, one runtime operation per
// step and in the same order: each float operation rounds once, so the order
// decides the last bits before the outputs are rounded to 12 digits.
#include <array>
#include <cstdint>

#include "cardiovascular/cardiac.h"
#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/math.h"

namespace dwem {
namespace {

PyValue real(double d) { return py_float_new(d); }  // a literal with a point
PyValue whole(std::int64_t i) { return py_int_new(i); }  // an integer literal

}  // namespace

PyResult hp_qt_correction_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_qt_correction">(kwargs));
  const auto& [QT_in, HR_in] = in;
  DWEM_ASSIGN(const PyValue QT, check_positive(QT_in, "QT"));
  DWEM_ASSIGN(const PyValue HR, check_positive(HR_in, "HR"));
  // RR in seconds; every corrected interval keeps the unit of QT (ms).
  DWEM_ASSIGN(const PyValue RR, py_truediv(real(60.0), HR));
  DWEM_ASSIGN(const PyValue root_RR, math_call("sqrt", RR));
  DWEM_ASSIGN(const PyValue QTc_Bazett, py_truediv(QT, root_RR));
  // The exponent 1.0 / 3.0 divided at run time, then a float power.
  DWEM_ASSIGN(const PyValue third, py_truediv(real(1.0), real(3.0)));
  DWEM_ASSIGN(const PyValue cube_root_RR, py_pow(RR, third));
  DWEM_ASSIGN(const PyValue QTc_Fridericia, py_truediv(QT, cube_root_RR));
  DWEM_ASSIGN(const PyValue short_of_one, py_sub(real(1.0), RR));
  DWEM_ASSIGN(const PyValue correction, py_mul(real(154.0), short_of_one));
  DWEM_ASSIGN(const PyValue QTc_Framingham, py_add(QT, correction));
  return cleaned({{"RR", RR},
                  {"QTc_Bazett", QTc_Bazett},
                  {"QTc_Fridericia", QTc_Fridericia},
                  {"QTc_Framingham", QTc_Framingham}});
}

// The hexaxial frame: lead I along 0 degrees, aVF along +90 degrees; the axis
// is atan2's principal value, in -180 to 180.
PyResult hp_qrs_axis_body(const PyValue& lead_I_in, const PyValue& aVF_in) {
  DWEM_ASSIGN(const PyValue lead_I, check_finite(lead_I_in, "lead_I"));
  DWEM_ASSIGN(const PyValue aVF, check_finite(aVF_in, "aVF"));
  // Compared with the int 0, so that -0.0 counts as zero too.
  const bool deflected = !py_eq(lead_I, whole(0)) || !py_eq(aVF, whole(0));
  DWEM_TRY(require(deflected, "at least one net deflection must be nonzero"));
  DWEM_ASSIGN(const PyValue radians, math_atan2(aVF, lead_I));
  DWEM_ASSIGN(const PyValue axis, math_call("degrees", radians));
  const std::array<PyValue, 2> legs = {lead_I, aVF};
  DWEM_ASSIGN(const PyValue amplitude, math_hypot(legs));
  return cleaned({{"axis", axis}, {"amplitude", amplitude}});
}

}  // namespace dwem
