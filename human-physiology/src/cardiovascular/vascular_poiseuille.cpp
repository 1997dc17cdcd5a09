// Laminar flow in a vessel: Poiseuille flow with its mean velocity and wall
// shear stress, the Poiseuille resistance of a vessel, the Reynolds number
// with the velocity of the customary laminar limit, and the mean velocity of
// a flow through a total cross-sectional area.
//
// Every body is written as its steps are defined, one runtime operation per
// step and in the same order: each float operation rounds once, so the order
// decides the last bits before the outputs are rounded to 12 digits. The
// working units go back to SI inside the formulas, by products in the tube
// resistance and by quotients in the Reynolds number, as each is defined.
#include <cstdint>

#include "cardiovascular/vascular.h"
#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"

namespace dwem {
namespace {

PyValue real(double d) { return py_float_new(d); }       // a literal with a point
PyValue whole(std::int64_t i) { return py_int_new(i); }  // an integer literal

}  // namespace

PyResult tube_resistance(const PyValue& eta, const PyValue& L, const PyValue& r) {
  DWEM_ASSIGN(const PyValue eta_SI, py_mul(eta, real(0.001)));  // Pa s
  DWEM_ASSIGN(const PyValue viscous, py_mul(real(8.0), eta_SI));
  DWEM_ASSIGN(const PyValue L_m, py_mul(L, real(0.01)));
  DWEM_ASSIGN(const PyValue numerator, py_mul(viscous, L_m));
  DWEM_ASSIGN(const PyValue r_m, py_mul(r, real(0.001)));
  DWEM_ASSIGN(const PyValue r_m4, py_pow(r_m, whole(4)));
  DWEM_ASSIGN(const PyValue pi, const_procedure_pi());
  DWEM_ASSIGN(const PyValue denominator, py_mul(pi, r_m4));
  return py_truediv(numerator, denominator);
}

// ---------------------------------------------------------------------------
// Poiseuille flow and resistance.

PyResult hp_poiseuille_flow_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_poiseuille_flow">(hp_poiseuille_flow_body, kwargs);
}

PyResult hp_poiseuille_flow_body(const PyValue& dP_in, const PyValue& eta_in, const PyValue& L_in,
                                 const PyValue& r_in) {
  DWEM_ASSIGN(const PyValue dP, check_positive(dP_in, "dP"));
  DWEM_ASSIGN(const PyValue eta, check_positive(eta_in, "eta"));
  DWEM_ASSIGN(const PyValue L, check_positive(L_in, "L"));
  DWEM_ASSIGN(const PyValue r, check_positive(r_in, "r"));

  DWEM_ASSIGN(const PyValue pa_per_mmhg, const_pa_per_mmhg());
  DWEM_ASSIGN(const PyValue dP_Pa, py_mul(dP, pa_per_mmhg));
  DWEM_ASSIGN(const PyValue R, tube_resistance(eta, L, r));
  DWEM_ASSIGN(const PyValue Q_SI, py_truediv(dP_Pa, R));  // m^3/s
  DWEM_ASSIGN(const PyValue r_m, py_mul(r, real(0.001)));

  DWEM_ASSIGN(const PyValue Q, py_mul(Q_SI, real(1000000.0)));
  DWEM_ASSIGN(const PyValue Q_mL_min, py_mul(Q_SI, real(60000000.0)));  // from Q_SI, not from Q
  DWEM_ASSIGN(const PyValue pi, const_procedure_pi());
  DWEM_ASSIGN(const PyValue pi_r, py_mul(pi, r_m));
  DWEM_ASSIGN(const PyValue area, py_mul(pi_r, r_m));
  DWEM_ASSIGN(const PyValue v_SI, py_truediv(Q_SI, area));
  DWEM_ASSIGN(const PyValue v_mean, py_mul(v_SI, real(100.0)));
  DWEM_ASSIGN(const PyValue four_eta, py_mul(real(4.0), eta));
  DWEM_ASSIGN(const PyValue four_eta_SI, py_mul(four_eta, real(0.001)));
  DWEM_ASSIGN(const PyValue shear_numerator, py_mul(four_eta_SI, Q_SI));
  DWEM_ASSIGN(const PyValue r_m3, py_pow(r_m, whole(3)));
  DWEM_ASSIGN(const PyValue shear_denominator, py_mul(pi, r_m3));
  DWEM_ASSIGN(const PyValue tau_wall, py_truediv(shear_numerator, shear_denominator));
  return cleaned({{"Q", Q}, {"Q_mL_min", Q_mL_min}, {"v_mean", v_mean}, {"tau_wall", tau_wall}});
}

PyResult hp_poiseuille_resistance_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_poiseuille_resistance">(hp_poiseuille_resistance_body, kwargs);
}

PyResult hp_poiseuille_resistance_body(const PyValue& eta_in, const PyValue& L_in, const PyValue& r_in) {
  DWEM_ASSIGN(const PyValue eta, check_positive(eta_in, "eta"));
  DWEM_ASSIGN(const PyValue L, check_positive(L_in, "L"));
  DWEM_ASSIGN(const PyValue r, check_positive(r_in, "r"));

  DWEM_ASSIGN(const PyValue R, tube_resistance(eta, L, r));
  // Pa s/m^3 to Pa min/mL, then to mmHg min/mL.
  DWEM_ASSIGN(const PyValue per_mL, py_mul(R, real(1e-06)));
  DWEM_ASSIGN(const PyValue per_mL_min, py_truediv(per_mL, real(60.0)));
  DWEM_ASSIGN(const PyValue pa_per_mmhg, const_pa_per_mmhg());
  DWEM_ASSIGN(const PyValue R_mmHg, py_truediv(per_mL_min, pa_per_mmhg));
  return cleaned({{"R", R}, {"R_mmHg", R_mmHg}});
}

// ---------------------------------------------------------------------------
// Reynolds number.

PyResult hp_vessel_reynolds_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_vessel_reynolds">(hp_vessel_reynolds_body, kwargs);
}

PyResult hp_vessel_reynolds_body(const PyValue& rho_in, const PyValue& v_in, const PyValue& D_in,
                                 const PyValue& eta_in) {
  DWEM_ASSIGN(const PyValue rho, check_positive(rho_in, "rho"));
  DWEM_ASSIGN(const PyValue v, check_positive(v_in, "v"));
  DWEM_ASSIGN(const PyValue D, check_positive(D_in, "D"));
  DWEM_ASSIGN(const PyValue eta, check_positive(eta_in, "eta"));

  DWEM_ASSIGN(const PyValue v_SI, py_truediv(v, real(100.0)));
  DWEM_ASSIGN(const PyValue momentum, py_mul(rho, v_SI));
  DWEM_ASSIGN(const PyValue D_m, py_truediv(D, real(1000.0)));
  DWEM_ASSIGN(const PyValue inertial, py_mul(momentum, D_m));
  DWEM_ASSIGN(const PyValue eta_SI, py_truediv(eta, real(1000.0)));
  DWEM_ASSIGN(const PyValue Re, py_truediv(inertial, eta_SI));

  // The mean velocity at which Re reaches the customary laminar limit of 2000.
  DWEM_ASSIGN(const PyValue eta_SI_again, py_truediv(eta, real(1000.0)));
  DWEM_ASSIGN(const PyValue viscous, py_mul(real(2000.0), eta_SI_again));
  DWEM_ASSIGN(const PyValue rho_D, py_mul(rho, D));
  DWEM_ASSIGN(const PyValue rho_D_SI, py_truediv(rho_D, real(1000.0)));
  DWEM_ASSIGN(const PyValue v_critical_SI, py_truediv(viscous, rho_D_SI));
  DWEM_ASSIGN(const PyValue v_critical, py_mul(v_critical_SI, real(100.0)));
  return cleaned({{"Re", Re}, {"v_critical", v_critical}});
}

// ---------------------------------------------------------------------------
// Mean velocity by continuity (the adapter computes the result itself).

PyResult hp_blood_velocity_area_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_blood_velocity_area">(kwargs));
  const auto& [Q_in, A_in] = in;
  DWEM_ASSIGN(const PyValue Q, check_positive(Q_in, "Q"));
  DWEM_ASSIGN(const PyValue A, check_positive(A_in, "A"));

  // L/min to cm^3/min, to cm^3/s, over the area in cm^2.
  DWEM_ASSIGN(const PyValue per_minute, py_mul(Q, real(1000.0)));
  DWEM_ASSIGN(const PyValue per_second, py_truediv(per_minute, real(60.0)));
  DWEM_ASSIGN(const PyValue v, py_truediv(per_second, A));
  return cleaned({{"v", v}});
}

}  // namespace dwem
