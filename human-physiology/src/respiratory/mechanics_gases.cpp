// Respiratory procedures that apply mechanics and gas laws to the lung: the
// ventilated lung's compliance, resistance and time constant, the Laplace
// pressure of an alveolus, ATPS to BTPS/STPD volume conversion, barometric
// pressure at altitude and Fick diffusion across a membrane.
//
// Every step is one runtime operation, in the order and grouping of the
// procedure's definition: the order decides the last bits before the 12-digit
// rounding, so a reviewer should find the same steps here as there.
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/math.h"
#include "py/methods.h"
#include "respiratory/respiratory.h"

namespace dwem {

// --- Lung mechanics.

PyResult hp_respiratory_mechanics_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_respiratory_mechanics">(hp_respiratory_mechanics_body, kwargs);
}

// Compliance is volume over a pressure span and resistance is pressure over flow, all from one set
// of ventilator readings. With VT 500, Ppeak 30, Pplat 20, PEEP 5 and flow 60, C_static is 500 /
// 15 = 33.3, C_dynamic 500 / 25 = 20, R_aw 10 / 1 = 10 and driving_pressure 15.
PyResult hp_respiratory_mechanics_body(const PyValue& VT_in, const PyValue& Ppeak_in, const PyValue& Pplat_in,
                                       const PyValue& PEEP_in, const PyValue& flow_in) {
  DWEM_ASSIGN(const PyValue VT, check_positive(VT_in, "VT"));
  DWEM_ASSIGN(const PyValue Ppeak, check_finite(Ppeak_in, "Ppeak"));
  DWEM_ASSIGN(const PyValue Pplat, check_finite(Pplat_in, "Pplat"));
  DWEM_ASSIGN(const PyValue PEEP, check_nonnegative(PEEP_in, "PEEP"));
  DWEM_ASSIGN(const PyValue flow, check_positive(flow_in, "flow"));
  // The strict PEEP < Pplat keeps static_span above zero, and with Pplat <= Ppeak it does the same
  // for dynamic_span, so neither division meets a zero. It also makes both pressures positive, as
  // PEEP is not negative, which is why they are only checked for being finite. Ppeak equal to
  // Pplat is allowed and gives R_aw = 0.
  DWEM_ASSIGN(const bool ordered, all_hold({{py_le, Pplat, Ppeak}, {py_lt, PEEP, Pplat}}));
  DWEM_TRY(require(ordered, "need Ppeak >= Pplat > PEEP"));

  DWEM_ASSIGN(const PyValue static_span, py_sub(Pplat, PEEP));
  DWEM_ASSIGN(const PyValue C_static, py_truediv(VT, static_span));
  DWEM_ASSIGN(const PyValue dynamic_span, py_sub(Ppeak, PEEP));
  DWEM_ASSIGN(const PyValue C_dynamic, py_truediv(VT, dynamic_span));
  DWEM_ASSIGN(const PyValue resistive, py_sub(Ppeak, Pplat));
  // L/min becomes L/s here, so that R_aw comes out per L/s.
  DWEM_ASSIGN(const PyValue flow_per_second, py_truediv(flow, py_float_new(60.0)));
  DWEM_ASSIGN(const PyValue R_aw, py_truediv(resistive, flow_per_second));
  // This equals static_span but stays a step of its own, to keep the one-to-one match with the
  // definition.
  DWEM_ASSIGN(const PyValue driving_pressure, py_sub(Pplat, PEEP));
  return cleaned(
      {{"C_static", C_static}, {"C_dynamic", C_dynamic}, {"R_aw", R_aw}, {"driving_pressure", driving_pressure}});
}

PyResult hp_respiratory_time_constant_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_respiratory_time_constant">(hp_respiratory_time_constant_body, kwargs);
}

// For R = 10 and C = 50, tau is 500 / 1000 = 0.5 and t_95 is 1.5. A t of 0.5 then gives
// fraction_exhaled = 1 - e^-1, about 0.632.
PyResult hp_respiratory_time_constant_body(const PyValue& R_in, const PyValue& C_in, const PyValue& t_in) {
  DWEM_ASSIGN(const PyValue R, check_positive(R_in, "R"));
  DWEM_ASSIGN(const PyValue C, check_positive(C_in, "C"));
  DWEM_ASSIGN(const PyValue RC, py_mul(R, C));
  // The 1000.0 takes the mL in C to the L in R, which leaves tau in seconds.
  DWEM_ASSIGN(const PyValue tau, py_truediv(RC, py_float_new(1000.0)));
  // After three time constants e^-3, about 0.05, of the volume remains, so about 95% has been
  // exhaled.
  DWEM_ASSIGN(const PyValue t_95, py_mul(py_float_new(3.0), tau));
  // The identity test has to come before the check on t, since None means no time was given. The
  // output then has no fraction_exhaled entry at all.
  if (py_is(t_in, py_none())) return cleaned({{"tau", tau}, {"t_95", t_95}});  // a t of 0.0 counts as given
  DWEM_ASSIGN(const PyValue t, check_nonnegative(t_in, "t"));
  DWEM_ASSIGN(const PyValue minus_t, py_neg(t));
  DWEM_ASSIGN(const PyValue exponent, py_truediv(minus_t, tau));
  // For t much smaller than tau, e^(-t/tau) lies so close to 1 that subtracting it from 1 would
  // lose digits; expm1 keeps them. The negation that follows turns the result into the exhaled
  // fraction.
  DWEM_ASSIGN(const PyValue remaining, math_call("expm1", exponent));  // e^(-t/tau) - 1
  DWEM_ASSIGN(const PyValue fraction_exhaled, py_neg(remaining));
  return cleaned({{"tau", tau}, {"t_95", t_95}, {"fraction_exhaled", fraction_exhaled}});
}

// --- Alveolar pressure (the adapter computes the result itself).

PyResult hp_alveolar_laplace_pressure_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_alveolar_laplace_pressure">(kwargs));
  // The binding goes by position, so these names must stay in the order in which working_inputs
  // yields the values.
  const auto& [gamma_in, r_in] = in;
  DWEM_ASSIGN(const PyValue gamma, check_positive(gamma_in, "gamma"));
  DWEM_ASSIGN(const PyValue r, check_positive(r_in, "r"));

  // The working units go back to N/m and m inside the formula.
  DWEM_ASSIGN(const PyValue twice_gamma, py_mul(py_float_new(2.0), gamma));
  // The 0.001 takes mN/m to N/m and the 1e-06 below takes micrometres to metres, so P is in Pa.
  // For gamma = 25 and r = 100, P is 0.05 / 0.0001 = 500 Pa, about 5.1 cmH2O.
  DWEM_ASSIGN(const PyValue tension, py_mul(twice_gamma, py_float_new(0.001)));
  DWEM_ASSIGN(const PyValue radius, py_mul(r, py_float_new(1e-06)));
  DWEM_ASSIGN(const PyValue P, py_truediv(tension, radius));
  DWEM_ASSIGN(const PyValue pa_per_cmh2o, const_pa_per_cmh2o());
  DWEM_ASSIGN(const PyValue P_cmH2O, py_truediv(P, pa_per_cmh2o));
  return cleaned({{"P", P}, {"P_cmH2O", P_cmH2O}});
}

// --- Gas volumes.

PyResult hp_gas_volume_conversion_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_gas_volume_conversion">(hp_gas_volume_conversion_body, kwargs);
}

PyResult hp_gas_volume_conversion_body(const PyValue& V_in, const PyValue& T_in, const PyValue& Patm_in,
                                       const PyValue& PH2O_in) {
  DWEM_ASSIGN(const PyValue V, check_positive(V_in, "V"));
  DWEM_ASSIGN(const PyValue T, check_finite(T_in, "T"));
  DWEM_ASSIGN(const PyValue Patm, check_positive(Patm_in, "Patm"));
  DWEM_ASSIGN(const PyValue PH2O, check_nonnegative(PH2O_in, "PH2O"));
  // -50 < T < 60 and PH2O < Patm and Patm > 47, with the integer bounds.
  DWEM_ASSIGN(const bool admitted, all_hold({{py_lt, py_int_new(-50), T},
                                             {py_lt, T, py_int_new(60)},
                                             {py_lt, PH2O, Patm},
                                             {py_lt, py_int_new(47), Patm}}));
  // These bounds also protect the arithmetic: T above -50 keeps T_K positive, Patm above 47 keeps
  // the BTPS divisor positive, and PH2O below Patm leaves some dry gas to convert. All four are
  // strict, so a T of exactly 60 or a Patm of exactly 47 is refused.
  DWEM_TRY(require(admitted, "temperature -50..60 degC, Patm above the vapour pressures"));

  DWEM_ASSIGN(const PyValue kelvin_offset, const_kelvin_offset());
  DWEM_ASSIGN(const PyValue T_K, py_add(T, kelvin_offset));
  // The dry gas at the spirometer, brought to body temperature and saturated at 47 mmHg.
  DWEM_ASSIGN(const PyValue body_temperature, const_body_temperature_k());
  // Volume scales with absolute temperature and inversely with dry gas pressure. For V = 1, T =
  // 25, Patm = 760 and PH2O = 24, V_BTPS is 310.15 / 298.15 * 736 / 713, about 1.074, and V_STPD
  // is 273.15 / 298.15 * 736 / 760, about 0.887.
  DWEM_ASSIGN(const PyValue body_ratio, py_truediv(body_temperature, T_K));
  DWEM_ASSIGN(const PyValue V_body, py_mul(V, body_ratio));
  DWEM_ASSIGN(const PyValue dry_btps, py_sub(Patm, PH2O));
  DWEM_ASSIGN(const PyValue V_body_dry, py_mul(V_body, dry_btps));
  DWEM_ASSIGN(const PyValue body_dry, py_sub(Patm, py_float_new(47.0)));
  DWEM_ASSIGN(const PyValue V_BTPS, py_truediv(V_body_dry, body_dry));
  // The dry gas at 0 degC and 760 mmHg.
  DWEM_ASSIGN(const PyValue standard_temperature, const_kelvin_offset());
  // 0 degC on the Kelvin scale is the offset itself, so the same constant serves as the standard
  // temperature.
  DWEM_ASSIGN(const PyValue standard_ratio, py_truediv(standard_temperature, T_K));
  DWEM_ASSIGN(const PyValue V_standard, py_mul(V, standard_ratio));
  DWEM_ASSIGN(const PyValue dry_stpd, py_sub(Patm, PH2O));
  DWEM_ASSIGN(const PyValue V_standard_dry, py_mul(V_standard, dry_stpd));
  DWEM_ASSIGN(const PyValue V_STPD, py_truediv(V_standard_dry, py_float_new(760.0)));
  return cleaned({{"V_BTPS", V_BTPS}, {"V_STPD", V_STPD}});
}

// --- Altitude (the adapter holds the body).

PyResult hp_barometric_altitude_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_barometric_altitude">(kwargs));
  const auto& [h_in, FiO2_in] = in;
  DWEM_ASSIGN(const PyValue h, check_finite(h_in, "h"));
  DWEM_ASSIGN(const PyValue FiO2, check_fraction(FiO2_in, "FiO2", true, false));
  // Both ends are admitted. Within them the base x3 runs from 1 at sea level down to about 0.752
  // at 11000 m, so the power is always taken of a positive number.
  DWEM_ASSIGN(const bool troposphere, all_hold({{py_le, py_int_new(0), h}, {py_le, h, py_int_new(11000)}}));
  DWEM_TRY(require(troposphere, "altitude must be between 0 and 11000 m (troposphere)"));

  DWEM_ASSIGN(const PyValue x1, py_mul(py_float_new(0.0065), h));
  DWEM_ASSIGN(const PyValue x2, py_truediv(x1, py_float_new(288.15)));
  DWEM_ASSIGN(const PyValue x3, py_sub(py_float_new(1.0), x2));
  DWEM_ASSIGN(const PyValue exponent, const_barometric_exponent());
  DWEM_ASSIGN(const PyValue x4, py_pow(x3, exponent));
  // At h = 0 the base is 1, so P is 101325 Pa whatever the exponent, and Patm is 760 mmHg. With
  // FiO2 = 0.21 that gives PiO2 = 0.21 * 713, about 149.7.
  DWEM_ASSIGN(const PyValue P, py_mul(py_float_new(101325.0), x4));  // Pa
  DWEM_ASSIGN(const PyValue pa_per_mmhg, const_pa_per_mmhg());
  DWEM_ASSIGN(const PyValue Patm, py_truediv(P, pa_per_mmhg));
  // Inspired gas is saturated with water vapour at 47 mmHg.
  DWEM_ASSIGN(const PyValue dry, py_sub(Patm, py_float_new(47.0)));
  // Patm is still near 170 mmHg at 11000 m, so the altitude limit also keeps dry above zero.
  DWEM_ASSIGN(const PyValue PiO2, py_mul(FiO2, dry));
  // Taken from P in Pa rather than from Patm, so the mmHg conversion adds no rounding here.
  DWEM_ASSIGN(const PyValue Patm_kPa, py_truediv(P, py_float_new(1000.0)));
  return cleaned({{"Patm", Patm}, {"PiO2", PiO2}, {"Patm_kPa", Patm_kPa}});
}

// --- Diffusion.

PyResult hp_fick_diffusion_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_fick_diffusion">(hp_fick_diffusion_body, kwargs);
}

PyResult hp_fick_diffusion_body(const PyValue& D_in, const PyValue& A_in, const PyValue& dC_in, const PyValue& T_in) {
  DWEM_ASSIGN(const PyValue D, check_positive(D_in, "D"));
  DWEM_ASSIGN(const PyValue A, check_positive(A_in, "A"));
  // A negative or zero dC is accepted: J takes its sign, or is zero, while t_diffusion does not
  // depend on it.
  DWEM_ASSIGN(const PyValue dC, check_finite(dC_in, "dC"));
  DWEM_ASSIGN(const PyValue T, check_positive(T_in, "T"));

  // Micrometres become centimetres, to agree with D in cm^2/s and A in cm^2. For D = 2e-5, A =
  // 100, dC = 1 and T = 1, J is 2e-6 / 1e-4 = 0.02 mmol/s and t_diffusion is 1e-8 / 4e-5 = 0.00025
  // s.
  DWEM_ASSIGN(const PyValue T_cm, py_mul(T, py_float_new(0.0001)));
  DWEM_ASSIGN(const PyValue DA, py_mul(D, A));
  DWEM_ASSIGN(const PyValue dC_per_cm3, py_mul(dC, py_float_new(0.001)));  // mmol/cm^3
  DWEM_ASSIGN(const PyValue gradient_flux, py_mul(DA, dC_per_cm3));
  DWEM_ASSIGN(const PyValue J, py_truediv(gradient_flux, T_cm));
  DWEM_ASSIGN(const PyValue T_cm_squared, py_mul(T_cm, T_cm));
  DWEM_ASSIGN(const PyValue twice_D, py_mul(py_float_new(2.0), D));
  // The time grows with the square of the thickness: doubling T halves J but makes t_diffusion
  // four times as long.
  DWEM_ASSIGN(const PyValue t_diffusion, py_truediv(T_cm_squared, twice_D));
  return cleaned({{"J", J}, {"t_diffusion", t_diffusion}});
}

}  // namespace dwem
