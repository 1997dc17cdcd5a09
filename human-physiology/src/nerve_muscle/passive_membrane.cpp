// Passive electrical properties of membranes and axons, of the Nerve and
// muscle topic: the membrane time constant and the charging it allows, the
// charge (and the number of ions) behind a change of the membrane potential,
// the length constant of a passive fibre with its steady attenuation, and the
// ohmic current of one ion species.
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

// --- Membrane time constant.

PyResult hp_membrane_time_constant_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_membrane_time_constant">(hp_membrane_time_constant_body, kwargs);
}

PyResult hp_membrane_time_constant_body(const PyValue& Rm_in, const PyValue& Cm_in, const PyValue& t_in) {
  DWEM_ASSIGN(const PyValue Rm, check_positive(Rm_in, "Rm"));
  DWEM_ASSIGN(const PyValue Cm, check_positive(Cm_in, "Cm"));
  // ohm cm^2 times uF/cm^2 is a microsecond.
  DWEM_ASSIGN(const PyValue RC, py_mul(Rm, Cm));
  DWEM_ASSIGN(const PyValue tau, py_mul(RC, py_float_new(0.001)));
  if (py_is(t_in, py_none())) return cleaned({{"tau", tau}});  // a t of 0.0 counts as given
  DWEM_ASSIGN(const PyValue t, check_nonnegative(t_in, "t"));
  DWEM_ASSIGN(const PyValue minus_t, py_neg(t));
  DWEM_ASSIGN(const PyValue exponent, py_truediv(minus_t, tau));
  DWEM_ASSIGN(const PyValue remaining, math_call("expm1", exponent));  // e^(-t/tau) - 1
  DWEM_ASSIGN(const PyValue fraction, py_neg(remaining));
  return cleaned({{"tau", tau}, {"fraction", fraction}});
}

// --- Charge behind a change of the membrane potential.

PyResult hp_membrane_charge_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_membrane_charge">(hp_membrane_charge_body, kwargs);
}

PyResult hp_membrane_charge_body(const PyValue& Cm_in, const PyValue& dV_in, const PyValue& area_in) {
  DWEM_ASSIGN(const PyValue Cm, check_positive(Cm_in, "Cm"));
  DWEM_ASSIGN(const PyValue dV, check_finite(dV_in, "dV"));
  DWEM_ASSIGN(const PyValue area, check_positive(area_in, "area"));
  DWEM_TRY(require(!py_eq(dV, py_int_new(0)), "the voltage change must not be zero"));

  DWEM_ASSIGN(const PyValue Cm_per_cm2, py_mul(Cm, py_float_new(1e-06)));        // F/cm^2
  DWEM_ASSIGN(const PyValue area_cm2, py_mul(area, py_float_new(1e-08)));        // cm^2
  DWEM_ASSIGN(const PyValue capacitance, py_mul(Cm_per_cm2, area_cm2));          // F
  DWEM_ASSIGN(const PyValue dV_volts, py_mul(dV, py_float_new(0.001)));          // V
  DWEM_ASSIGN(const PyValue Q, py_mul(capacitance, dV_volts));                   // C
  DWEM_ASSIGN(const PyValue Q_pC, py_mul(Q, py_float_new(1000000000000.0)));
  // Every ion counts as monovalent.
  DWEM_ASSIGN(const PyValue Q_magnitude, py_abs(Q));
  DWEM_ASSIGN(const PyValue elementary_charge, const_elementary_charge());
  DWEM_ASSIGN(const PyValue ions, py_truediv(Q_magnitude, elementary_charge));
  return cleaned({{"Q_pC", Q_pC}, {"ions", ions}});
}

// --- Length constant of a passive fibre.

PyResult hp_length_constant_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_length_constant">(hp_length_constant_body, kwargs);
}

PyResult hp_length_constant_body(const PyValue& Rm_in, const PyValue& Ri_in, const PyValue& d_in,
                                 const PyValue& x_in) {
  DWEM_ASSIGN(const PyValue Rm, check_positive(Rm_in, "Rm"));
  DWEM_ASSIGN(const PyValue Ri, check_positive(Ri_in, "Ri"));
  DWEM_ASSIGN(const PyValue d, check_positive(d_in, "d"));

  DWEM_ASSIGN(const PyValue d_cm, py_mul(d, py_float_new(0.0001)));
  DWEM_ASSIGN(const PyValue membrane, py_mul(Rm, d_cm));
  DWEM_ASSIGN(const PyValue axial, py_mul(py_float_new(4.0), Ri));
  DWEM_ASSIGN(const PyValue quotient, py_truediv(membrane, axial));
  DWEM_ASSIGN(const PyValue L, math_call("sqrt", quotient));  // cm
  DWEM_ASSIGN(const PyValue lambda_mm, py_mul(L, py_float_new(10.0)));
  if (py_is(x_in, py_none())) return cleaned({{"lambda", lambda_mm}});  // an x of 0.0 counts as given
  DWEM_ASSIGN(const PyValue x, check_nonnegative(x_in, "x"));
  DWEM_ASSIGN(const PyValue x_cm, py_truediv(x, py_float_new(10.0)));
  DWEM_ASSIGN(const PyValue minus_x_cm, py_neg(x_cm));
  DWEM_ASSIGN(const PyValue exponent, py_truediv(minus_x_cm, L));
  DWEM_ASSIGN(const PyValue attenuation, math_call("exp", exponent));
  return cleaned({{"lambda", lambda_mm}, {"attenuation", attenuation}});
}

// --- Ohmic ionic current.

PyResult hp_ionic_current_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_ionic_current">(hp_ionic_current_body, kwargs);
}

PyResult hp_ionic_current_body(const PyValue& g_in, const PyValue& Vm_in, const PyValue& E_in) {
  DWEM_ASSIGN(const PyValue g, check_nonnegative(g_in, "g"));
  DWEM_ASSIGN(const PyValue Vm, check_finite(Vm_in, "Vm"));
  DWEM_ASSIGN(const PyValue E, check_finite(E_in, "E"));
  // nS times mV is pA; positive outward.
  DWEM_ASSIGN(const PyValue difference, py_sub(Vm, E));
  DWEM_ASSIGN(const PyValue I, py_mul(g, difference));
  DWEM_ASSIGN(const PyValue driving_force, py_sub(Vm, E));
  return cleaned({{"I", I}, {"driving_force", driving_force}});
}

}  // namespace dwem
