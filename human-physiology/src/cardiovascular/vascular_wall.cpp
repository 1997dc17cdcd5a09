// Wall mechanics and pulsatile flow: the Laplace wall tension and wall stress
// of a vessel or a chamber, compliance and elastance, the pulse wave velocity
// of a thin elastic tube (Moens-Korteweg) and the Womersley number.
//
// Every body is written as its steps are defined, one runtime operation per
// step and in the same order: each float operation rounds once, so the order
// decides the last bits before the outputs are rounded to 12 digits.
#include <string_view>

#include "cardiovascular/vascular.h"
#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/math.h"

namespace dwem {
namespace {

PyValue real(double d) { return py_float_new(d); }  // a literal with a point

// `x in (a, b)` for texts a and b: only a str equals a str.
bool is_one_of(const PyValue& x, std::string_view a, std::string_view b = {}) {
  return x.is(Kind::Str) && (x.as_str() == a || (!b.empty() && x.as_str() == b));
}

}  // namespace

// ---------------------------------------------------------------------------
// Laplace wall tension.

PyResult hp_laplace_wall_tension_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_laplace_wall_tension">(hp_laplace_wall_tension_body, kwargs);
}

PyResult hp_laplace_wall_tension_body(const PyValue& P_in, const PyValue& r_in, const PyValue& shape,
                                      const PyValue& h_in) {
  DWEM_ASSIGN(const PyValue P, check_positive(P_in, "P"));
  DWEM_ASSIGN(const PyValue r, check_positive(r_in, "r"));
  DWEM_TRY(require(is_one_of(shape, "cylinder", "sphere"), "shape must be cylinder or sphere"));
  // A sphere (a chamber, an alveolus) carries the pressure with two curvatures.
  const PyValue f = real(is_one_of(shape, "cylinder") ? 1.0 : 0.5);

  DWEM_ASSIGN(const PyValue pa_per_mmhg, const_pa_per_mmhg());
  DWEM_ASSIGN(const PyValue P_Pa, py_mul(P, pa_per_mmhg));
  DWEM_ASSIGN(const PyValue P_r, py_mul(P_Pa, r));
  DWEM_ASSIGN(const PyValue P_r_m, py_truediv(P_r, real(100.0)));  // r from cm to m
  DWEM_ASSIGN(const PyValue T, py_mul(P_r_m, f));                  // N/m
  if (py_is(h_in, py_none())) return cleaned({{"T", T}});  // no stress entry, not a None one
  DWEM_ASSIGN(const PyValue h, check_positive(h_in, "h"));
  DWEM_ASSIGN(const PyValue h_m, py_truediv(h, real(1000.0)));
  DWEM_ASSIGN(const PyValue stress_Pa, py_truediv(T, h_m));
  DWEM_ASSIGN(const PyValue stress, py_truediv(stress_Pa, real(1000.0)));  // kPa
  return cleaned({{"T", T}, {"stress", stress}});
}

// ---------------------------------------------------------------------------
// Compliance and elastance (the adapter computes the result itself).

PyResult hp_vascular_compliance_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_vascular_compliance">(kwargs));
  const auto& [dV_in, dP_in] = in;
  DWEM_ASSIGN(const PyValue dV, check_positive(dV_in, "dV"));
  DWEM_ASSIGN(const PyValue dP, check_positive(dP_in, "dP"));
  DWEM_ASSIGN(const PyValue C, py_truediv(dV, dP));  // mL/mmHg
  DWEM_ASSIGN(const PyValue E, py_truediv(dP, dV));  // its own quotient, not 1 / C
  return cleaned({{"C", C}, {"E", E}});
}

// ---------------------------------------------------------------------------
// Pulse wave velocity.

PyResult hp_moens_korteweg_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_moens_korteweg">(hp_moens_korteweg_body, kwargs);
}

PyResult hp_moens_korteweg_body(const PyValue& E_in, const PyValue& h_in, const PyValue& D_in,
                                const PyValue& rho_in) {
  DWEM_ASSIGN(const PyValue E, check_positive(E_in, "E"));
  DWEM_ASSIGN(const PyValue h, check_positive(h_in, "h"));
  DWEM_ASSIGN(const PyValue D, check_positive(D_in, "D"));
  DWEM_ASSIGN(const PyValue rho, check_positive(rho_in, "rho"));

  DWEM_ASSIGN(const PyValue E_Pa, py_mul(E, real(1000.0)));
  DWEM_ASSIGN(const PyValue h_m, py_truediv(h, real(1000.0)));
  DWEM_ASSIGN(const PyValue n, py_mul(E_Pa, h_m));
  DWEM_ASSIGN(const PyValue rho_D, py_mul(rho, D));
  DWEM_ASSIGN(const PyValue d, py_truediv(rho_D, real(1000.0)));  // D from mm to m
  DWEM_ASSIGN(const PyValue ratio, py_truediv(n, d));
  DWEM_ASSIGN(const PyValue PWV, math_call("sqrt", ratio));  // m/s
  return cleaned({{"PWV", PWV}});
}

// ---------------------------------------------------------------------------
// Womersley number.

PyResult hp_womersley_number_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_womersley_number">(hp_womersley_number_body, kwargs);
}

PyResult hp_womersley_number_body(const PyValue& r_in, const PyValue& HR_in, const PyValue& rho_in,
                                  const PyValue& eta_in) {
  DWEM_ASSIGN(const PyValue r, check_positive(r_in, "r"));
  DWEM_ASSIGN(const PyValue HR, check_positive(HR_in, "HR"));
  DWEM_ASSIGN(const PyValue rho, check_positive(rho_in, "rho"));
  DWEM_ASSIGN(const PyValue eta, check_positive(eta_in, "eta"));

  // The heart rate in beats/min taken as the angular frequency of the pulse.
  DWEM_ASSIGN(const PyValue pi, const_procedure_pi());
  DWEM_ASSIGN(const PyValue two_pi, py_mul(real(2.0), pi));
  DWEM_ASSIGN(const PyValue two_pi_HR, py_mul(two_pi, HR));
  DWEM_ASSIGN(const PyValue omega, py_truediv(two_pi_HR, real(60.0)));  // rad/s

  DWEM_ASSIGN(const PyValue r_m, py_truediv(r, real(1000.0)));  // a radius, not a diameter
  DWEM_ASSIGN(const PyValue omega_rho, py_mul(omega, rho));
  DWEM_ASSIGN(const PyValue eta_SI, py_truediv(eta, real(1000.0)));  // cP to Pa s
  DWEM_ASSIGN(const PyValue ratio, py_truediv(omega_rho, eta_SI));
  DWEM_ASSIGN(const PyValue root, math_call("sqrt", ratio));
  DWEM_ASSIGN(const PyValue alpha, py_mul(r_m, root));
  return cleaned({{"alpha", alpha}, {"omega", omega}});
}

}  // namespace dwem
