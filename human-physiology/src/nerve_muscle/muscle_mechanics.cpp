// Muscle mechanics, of the Nerve and muscle topic: Hill's force-velocity
// relation (F + a)(v + b) = (F0 + a) b solved for the force at a shortening
// velocity, and the velocity, force and power at its power maximum, taken in
// closed form. Both work in N and m/s.
//
// Every step is one runtime operation, in the order and grouping of the
// procedure's definition: the order decides the last bits before the 12-digit
// rounding.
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

// Hill's relation solved for F: (F0 b - a v) / (v + b).
PyResult hill_force(const PyValue& F0, const PyValue& a, const PyValue& b, const PyValue& v) {
  DWEM_ASSIGN(const PyValue isometric, py_mul(F0, b));
  DWEM_ASSIGN(const PyValue a_v, py_mul(a, v));
  DWEM_ASSIGN(const PyValue numerator, py_sub(isometric, a_v));
  DWEM_ASSIGN(const PyValue denominator, py_add(v, b));
  return py_truediv(numerator, denominator);
}

// vmax = b F0 / a, where Hill's force reaches zero.
PyResult max_velocity(const PyValue& F0, const PyValue& a, const PyValue& b) {
  DWEM_ASSIGN(const PyValue product, py_mul(b, F0));
  return py_truediv(product, a);
}

}  // namespace

// --- Force-velocity relation.

PyResult hp_hill_force_velocity_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_hill_force_velocity">(hp_hill_force_velocity_body, kwargs);
}

PyResult hp_hill_force_velocity_body(const PyValue& F0_in, const PyValue& a_in, const PyValue& b_in,
                                     const PyValue& v_in) {
  DWEM_ASSIGN(const PyValue F0, check_positive(F0_in, "F0"));
  DWEM_ASSIGN(const PyValue a, check_positive(a_in, "a"));
  DWEM_ASSIGN(const PyValue b, check_positive(b_in, "b"));
  DWEM_ASSIGN(const PyValue v, check_nonnegative(v_in, "v"));
  DWEM_ASSIGN(const PyValue vmax, max_velocity(F0, a, b));
  DWEM_ASSIGN(const bool attainable, py_le(v, vmax));
  DWEM_TRY(require(attainable, "the shortening velocity cannot exceed vmax = b F0/a"));

  // Not clamped: at v = vmax the force is zero only up to the rounding of the two products.
  DWEM_ASSIGN(const PyValue F, hill_force(F0, a, b, v));
  DWEM_ASSIGN(const PyValue power, py_mul(F, v));
  return cleaned({{"F", F}, {"power", power}, {"vmax", vmax}});
}

// --- Maximal power.

PyResult hp_muscle_max_power_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_muscle_max_power">(hp_muscle_max_power_body, kwargs);
}

PyResult hp_muscle_max_power_body(const PyValue& F0_in, const PyValue& a_in, const PyValue& b_in) {
  DWEM_ASSIGN(const PyValue F0, check_positive(F0_in, "F0"));
  DWEM_ASSIGN(const PyValue a, check_positive(a_in, "a"));
  DWEM_ASSIGN(const PyValue b, check_positive(b_in, "b"));

  // dP/dv = 0 for P = v F(v): v_opt = b (sqrt(1 + F0/a) - 1); F0/a > 0, so the root is real.
  DWEM_ASSIGN(const PyValue q, py_truediv(F0, a));
  DWEM_ASSIGN(const PyValue s, py_add(py_float_new(1.0), q));
  DWEM_ASSIGN(const PyValue r, math_call("sqrt", s));
  DWEM_ASSIGN(const PyValue d, py_sub(r, py_float_new(1.0)));
  DWEM_ASSIGN(const PyValue v_opt, py_mul(b, d));
  DWEM_ASSIGN(const PyValue F_opt, hill_force(F0, a, b, v_opt));
  DWEM_ASSIGN(const PyValue P_max, py_mul(F_opt, v_opt));
  DWEM_ASSIGN(const PyValue vmax, max_velocity(F0, a, b));
  return cleaned({{"v_opt", v_opt}, {"F_opt", F_opt}, {"P_max", P_max}, {"vmax", vmax}});
}

}  // namespace dwem
