// Excitation and conduction, of the Nerve and muscle topic: the threshold
// current of a pulse by the strength-duration laws of Lapicque and Weiss, the
// nerve conduction velocity from two stimulation sites, and how conduction
// velocity scales with fibre diameter.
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

constexpr std::string_view kMyelinated = "myelinated";
constexpr std::string_view kUnmyelinated = "unmyelinated";

}  // namespace

// --- Strength-duration curve.

PyResult hp_strength_duration_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_strength_duration">(hp_strength_duration_body, kwargs);
}

PyResult hp_strength_duration_body(const PyValue& rheobase_in, const PyValue& chronaxie_in, const PyValue& t_in) {
  DWEM_ASSIGN(const PyValue rheobase, check_positive(rheobase_in, "rheobase"));
  DWEM_ASSIGN(const PyValue chronaxie, check_positive(chronaxie_in, "chronaxie"));
  DWEM_ASSIGN(const PyValue t, check_positive(t_in, "t"));

  // Lapicque: rheobase / (1 - 2^(-t/chronaxie)), through expm1; the time
  // constant is chronaxie / ln 2.
  DWEM_ASSIGN(const PyValue minus_t, py_neg(t));
  DWEM_ASSIGN(const PyValue ln2, math_call("log", py_float_new(2.0)));
  DWEM_ASSIGN(const PyValue scaled, py_mul(minus_t, ln2));
  DWEM_ASSIGN(const PyValue exponent, py_truediv(scaled, chronaxie));
  DWEM_ASSIGN(const PyValue decayed, math_call("expm1", exponent));
  DWEM_ASSIGN(const PyValue charged, py_neg(decayed));
  DWEM_ASSIGN(const PyValue I_lapicque, py_truediv(rheobase, charged));
  // Weiss: the charge grows linearly with the pulse width.
  DWEM_ASSIGN(const PyValue ratio, py_truediv(chronaxie, t));
  DWEM_ASSIGN(const PyValue factor, py_add(py_float_new(1.0), ratio));
  DWEM_ASSIGN(const PyValue I_weiss, py_mul(rheobase, factor));
  return cleaned({{"I_lapicque", I_lapicque}, {"I_weiss", I_weiss}});
}

// --- Nerve conduction velocity.

PyResult hp_nerve_conduction_velocity_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_nerve_conduction_velocity">(hp_nerve_conduction_velocity_body, kwargs);
}

PyResult hp_nerve_conduction_velocity_body(const PyValue& distance_in, const PyValue& latency_proximal_in,
                                           const PyValue& latency_distal_in) {
  DWEM_ASSIGN(const PyValue distance, check_positive(distance_in, "distance"));
  DWEM_ASSIGN(const PyValue latency_proximal, check_positive(latency_proximal_in, "latency_proximal"));
  DWEM_ASSIGN(const PyValue latency_distal, check_nonnegative(latency_distal_in, "latency_distal"));
  DWEM_ASSIGN(const bool ordered, py_lt(latency_distal, latency_proximal));
  DWEM_TRY(require(ordered, "the proximal latency must exceed the distal latency"));
  // mm per ms is m/s.
  DWEM_ASSIGN(const PyValue delay, py_sub(latency_proximal, latency_distal));
  DWEM_ASSIGN(const PyValue NCV, py_truediv(distance, delay));
  return cleaned({{"NCV", NCV}});
}

// --- Conduction velocity and fibre diameter.

PyResult hp_conduction_velocity_scaling_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_conduction_velocity_scaling">(hp_conduction_velocity_scaling_body, kwargs);
}

PyResult hp_conduction_velocity_scaling_body(const PyValue& v1_in, const PyValue& d1_in, const PyValue& d2_in,
                                             const PyValue& fiber) {
  DWEM_ASSIGN(const PyValue v1, check_positive(v1_in, "v1"));
  DWEM_ASSIGN(const PyValue d1, check_positive(d1_in, "d1"));
  DWEM_ASSIGN(const PyValue d2, check_positive(d2_in, "d2"));
  // `fiber in ("myelinated", "unmyelinated")`: a str equals only a str of the same text.
  const std::string_view type = fiber.is(Kind::Str) ? fiber.as_str() : std::string_view();
  DWEM_TRY(require(fiber.is(Kind::Str) && (type == kMyelinated || type == kUnmyelinated),
                   "fiber must be myelinated or unmyelinated"));

  DWEM_ASSIGN(const PyValue diameter_ratio, py_truediv(d2, d1));
  PyValue ratio = diameter_ratio;  // myelinated: proportional to the diameter
  if (type != kMyelinated) {       // unmyelinated: to its square root (cable theory)
    DWEM_ASSIGN(ratio, math_call("sqrt", diameter_ratio));
  }
  DWEM_ASSIGN(const PyValue v2, py_mul(v1, ratio));
  return cleaned({{"v2", v2}, {"ratio", ratio}});
}

}  // namespace dwem
