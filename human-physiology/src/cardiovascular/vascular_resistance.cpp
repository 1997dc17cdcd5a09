// The resistance of the circulation: systemic and pulmonary vascular
// resistance from pressures and cardiac output, the total resistance of beds
// in series or in parallel, and the change of flow and resistance with a
// vessel's radius at the same pressure drop.
//
// Every body is written as its steps are defined, one runtime operation per
// step and in the same order: each float operation rounds once, so the order
// decides the last bits before the outputs are rounded to 12 digits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cardiovascular/vascular.h"
#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"

namespace dwem {
namespace {

PyValue real(double d) { return py_float_new(d); }       // a literal with a point
PyValue whole(std::int64_t i) { return py_int_new(i); }  // an integer literal

// A list (or tuple) of finite numbers with between `low` and `high` entries,
// as the checked floats. The entries are checked before the length, so a bad
// entry names the failure even in a list of the wrong length.
Result<std::vector<PyValue>> check_number_list(const PyValue& xs, std::string_view name, std::int64_t low,
                                               std::int64_t high) {
  if (!xs.is(Kind::List) && !xs.is(Kind::Tuple)) return PyError::value(std::string(name) + " must be a list of numbers");
  DWEM_ASSIGN(std::vector<PyValue> checked, py_iter_list(xs));
  for (PyValue& x : checked) {
    DWEM_ASSIGN(x, check_finite(x, name));
  }
  const PyValue count = py_int_new(static_cast<std::int64_t>(checked.size()));
  DWEM_ASSIGN(const bool in_range, all_hold({{py_le, whole(low), count}, {py_le, count, whole(high)}}));
  if (!in_range) {
    return PyError::value(std::string(name) + " needs between " + std::to_string(low) + " and " +
                          std::to_string(high) + " entries");
  }
  return checked;
}

// `x == text`: only a str equals a str.
bool is_text(const PyValue& x, std::string_view text) { return x.is(Kind::Str) && x.as_str() == text; }

// sum(xs) from the int 0, one + at a time from the left.
PyResult sum_left_to_right(const std::vector<PyValue>& xs) {
  PyValue total = whole(0);
  for (const PyValue& x : xs) {
    DWEM_ASSIGN(total, py_add(total, x));
  }
  return total;
}

}  // namespace

// ---------------------------------------------------------------------------
// Systemic and pulmonary vascular resistance.

PyResult hp_systemic_vascular_resistance_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_systemic_vascular_resistance">(hp_systemic_vascular_resistance_body, kwargs);
}

PyResult hp_systemic_vascular_resistance_body(const PyValue& MAP_in, const PyValue& CVP_in, const PyValue& CO_in) {
  // MAP may have any sign: the comparison with CVP refuses what is too low.
  DWEM_ASSIGN(const PyValue MAP, check_finite(MAP_in, "MAP"));
  DWEM_ASSIGN(const PyValue CVP, check_nonnegative(CVP_in, "CVP"));
  DWEM_ASSIGN(const PyValue CO, check_positive(CO_in, "CO"));
  DWEM_ASSIGN(const bool driving, py_lt(CVP, MAP));
  DWEM_TRY(require(driving, "the mean arterial pressure must exceed the venous pressure"));

  DWEM_ASSIGN(const PyValue gradient, py_sub(MAP, CVP));
  DWEM_ASSIGN(const PyValue SVR, py_truediv(gradient, CO));
  DWEM_ASSIGN(const PyValue wood_unit_factor, const_wood_unit_factor());
  DWEM_ASSIGN(const PyValue SVR_dyn, py_mul(SVR, wood_unit_factor));
  return cleaned({{"SVR", SVR}, {"SVR_dyn", SVR_dyn}});
}

PyResult hp_pulmonary_vascular_resistance_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_pulmonary_vascular_resistance">(hp_pulmonary_vascular_resistance_body, kwargs);
}

PyResult hp_pulmonary_vascular_resistance_body(const PyValue& mPAP_in, const PyValue& PCWP_in, const PyValue& CO_in) {
  DWEM_ASSIGN(const PyValue mPAP, check_finite(mPAP_in, "mPAP"));
  DWEM_ASSIGN(const PyValue PCWP, check_nonnegative(PCWP_in, "PCWP"));
  DWEM_ASSIGN(const PyValue CO, check_positive(CO_in, "CO"));
  DWEM_ASSIGN(const bool driving, py_lt(PCWP, mPAP));
  DWEM_TRY(require(driving, "the mean pulmonary artery pressure must exceed the wedge pressure"));

  DWEM_ASSIGN(const PyValue gradient, py_sub(mPAP, PCWP));
  DWEM_ASSIGN(const PyValue PVR, py_truediv(gradient, CO));
  DWEM_ASSIGN(const PyValue wood_unit_factor, const_wood_unit_factor());
  DWEM_ASSIGN(const PyValue PVR_dyn, py_mul(PVR, wood_unit_factor));
  DWEM_ASSIGN(const PyValue TPG, py_sub(mPAP, PCWP));  // the gradient formed anew for its own output
  return cleaned({{"PVR", PVR}, {"PVR_dyn", PVR_dyn}, {"TPG", TPG}});
}

// ---------------------------------------------------------------------------
// Beds in series or in parallel (a positional key: R arrives as a list).

PyResult hp_vessels_series_parallel_body(const PyValue& R_in, const PyValue& arrangement) {
  DWEM_ASSIGN(std::vector<PyValue> R, check_number_list(R_in, "R", 1, 10));
  for (const PyValue& r : R) {
    DWEM_ASSIGN(const bool positive, py_lt(whole(0), r));
    DWEM_TRY(require(positive, "every resistance must be positive"));
  }
  const bool series = is_text(arrangement, "series");
  DWEM_TRY(require(series || is_text(arrangement, "parallel"), "arrangement must be series or parallel"));

  PyValue R_total;
  if (series) {
    DWEM_ASSIGN(R_total, sum_left_to_right(R));  // resistances add
  } else {
    for (PyValue& r : R) {  // conductances add
      DWEM_ASSIGN(r, py_truediv(real(1.0), r));
    }
    DWEM_ASSIGN(const PyValue G, sum_left_to_right(R));
    DWEM_ASSIGN(R_total, py_truediv(real(1.0), G));
  }
  DWEM_ASSIGN(const PyValue G_total, py_truediv(real(1.0), R_total));
  return cleaned({{"R_total", R_total}, {"G_total", G_total}});
}

// ---------------------------------------------------------------------------
// Radius and flow at the same pressure drop (a positional key).

PyResult hp_radius_flow_ratio_body(const PyValue& r1_in, const PyValue& r2_in) {
  DWEM_ASSIGN(const PyValue r1, check_positive(r1_in, "r1"));
  DWEM_ASSIGN(const PyValue r2, check_positive(r2_in, "r2"));
  DWEM_ASSIGN(const PyValue radius_ratio, py_truediv(r2, r1));
  DWEM_ASSIGN(const PyValue flow_ratio, py_pow(radius_ratio, whole(4)));
  DWEM_ASSIGN(const PyValue resistance_ratio, py_truediv(real(1.0), flow_ratio));
  return cleaned({{"flow_ratio", flow_ratio}, {"resistance_ratio", resistance_ratio}});
}

}  // namespace dwem
