// Body-fluid procedures of solutes and membranes: the molarity and osmolarity
// of a solution, the osmotic pressure of an osmolarity by van 't Hoff's law,
// and the Gibbs-Donnan distribution of NaCl across a membrane that holds
// impermeant anions on one side.
//
// Every step is one runtime operation in the order of the procedure's
// definition. Osmolarities in mOsm/L are mol/m^3, so c R T comes out in Pa
// without a conversion; temperatures are worked in degC and brought back to
// kelvin with KELVIN_OFFSET.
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
#include "renal/renal.h"

namespace dwem {
namespace {

// -20 < T < 100 in degC, the lower bound the int 20 negated, both ends open.
Status require_temperature(const PyValue& T) {
  DWEM_ASSIGN(const PyValue lowest, py_neg(py_int_new(20)));
  DWEM_ASSIGN(const bool inside, all_hold({{py_lt, lowest, T}, {py_lt, T, py_int_new(100)}}));
  return require(inside, "temperature must be between -20 and 100 degC");
}

// int(i) when i is a whole number (an int, or a float equal to its int(),
// not a bool), else None. An error of float() or int() on the way is the
// procedure's error.
PyResult whole_number(const PyValue& i) {
  const bool number = i.is(Kind::Int) || i.is(Kind::BigInt) || i.is(Kind::Float);
  if (!number) return py_none();
  DWEM_ASSIGN(const PyValue as_float, py_float(i));
  DWEM_ASSIGN(const PyValue as_int, py_int(i));
  if (!py_eq(as_float, as_int)) return py_none();
  return as_int;
}

}  // namespace

// --- Osmolarity of a solution.

PyResult hp_solution_osmolarity_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_solution_osmolarity">(hp_solution_osmolarity_body, kwargs);
}

PyResult hp_solution_osmolarity_body(const PyValue& conc_in, const PyValue& molar_mass_in, const PyValue& i_in,
                                     const PyValue& phi_in) {
  DWEM_ASSIGN(const PyValue conc, check_positive(conc_in, "conc"));
  DWEM_ASSIGN(const PyValue molar_mass, check_positive(molar_mass_in, "molar_mass"));
  DWEM_ASSIGN(const PyValue i, whole_number(i_in));
  bool admitted = !i.is_none();
  if (admitted) {
    DWEM_ASSIGN(admitted, all_hold({{py_le, py_int_new(1), i}, {py_le, i, py_int_new(6)}}));
  }
  DWEM_TRY(require(admitted, "i must be a whole number of particles from 1 to 6"));
  DWEM_ASSIGN(const PyValue phi, check_positive(phi_in, "phi"));
  DWEM_ASSIGN(const PyValue per_gram, py_truediv(conc, molar_mass));
  DWEM_ASSIGN(const PyValue molarity, py_mul(per_gram, py_float_new(1000.0)));
  DWEM_ASSIGN(const PyValue particles, py_mul(molarity, i));
  DWEM_ASSIGN(const PyValue osmolarity, py_mul(particles, phi));
  return cleaned({{"molarity", molarity}, {"osmolarity", osmolarity}});
}

// --- Osmotic pressure (the adapter holds the body).

PyResult hp_osmotic_pressure_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_osmotic_pressure">(kwargs));
  const auto& [osm_in, T_in] = in;
  DWEM_ASSIGN(const PyValue osm, check_nonnegative(osm_in, "osm"));
  DWEM_ASSIGN(const PyValue T, check_finite(T_in, "T"));
  DWEM_TRY(require_temperature(T));
  DWEM_ASSIGN(const PyValue R, const_gas_constant());
  DWEM_ASSIGN(const PyValue molar, py_mul(osm, R));
  DWEM_ASSIGN(const PyValue kelvin_offset, const_kelvin_offset());
  DWEM_ASSIGN(const PyValue T_K, py_add(T, kelvin_offset));
  DWEM_ASSIGN(const PyValue pi, py_mul(molar, T_K));
  DWEM_ASSIGN(const PyValue pa_per_mmhg, const_pa_per_mmhg());
  DWEM_ASSIGN(const PyValue pi_mmHg, py_truediv(pi, pa_per_mmhg));
  DWEM_ASSIGN(const PyValue pi_atm, py_truediv(pi, py_float_new(101325.0)));
  return cleaned({{"pi", pi}, {"pi_mmHg", pi_mmHg}, {"pi_atm", pi_atm}});
}

// --- Gibbs-Donnan equilibrium.

PyResult hp_gibbs_donnan_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_gibbs_donnan">(hp_gibbs_donnan_body, kwargs);
}

PyResult hp_gibbs_donnan_body(const PyValue& A_in, const PyValue& c_in, const PyValue& T_in) {
  DWEM_ASSIGN(const PyValue A, check_positive(A_in, "A"));
  DWEM_ASSIGN(const PyValue c, check_positive(c_in, "c"));
  DWEM_ASSIGN(const PyValue T, check_finite(T_in, "T"));
  DWEM_TRY(require_temperature(T));

  // Cl_in is the positive root of Cl^2 + A Cl - c^2 = 0 (Na Cl = c^2 with
  // Na = Cl + A), by the direct quadratic formula. When A dwarfs c the 4 c^2
  // is lost beside A^2 and Cl_in comes out 0.0 with Na_in = A: answered as
  // computed.
  DWEM_ASSIGN(const PyValue m, py_neg(A));
  DWEM_ASSIGN(const PyValue s, py_mul(A, A));
  DWEM_ASSIGN(const PyValue four_c, py_mul(py_float_new(4.0), c));
  DWEM_ASSIGN(const PyValue q, py_mul(four_c, c));
  DWEM_ASSIGN(const PyValue d, py_add(s, q));
  DWEM_ASSIGN(const PyValue w, math_call("sqrt", d));
  DWEM_ASSIGN(const PyValue root_sum, py_add(m, w));
  DWEM_ASSIGN(const PyValue Cl_in, py_truediv(root_sum, py_float_new(2.0)));
  DWEM_ASSIGN(const PyValue Na_in, py_add(Cl_in, A));

  DWEM_ASSIGN(const PyValue r, py_truediv(Na_in, c));
  // V = -(R T / F) ln(Na_in / c), in mV, inside relative to the bath; the
  // ratio is divided again rather than taken from r.
  DWEM_ASSIGN(const PyValue R, const_gas_constant());
  DWEM_ASSIGN(const PyValue g, py_neg(R));
  DWEM_ASSIGN(const PyValue kelvin_offset, const_kelvin_offset());
  DWEM_ASSIGN(const PyValue t, py_add(T, kelvin_offset));
  DWEM_ASSIGN(const PyValue u, py_mul(g, t));
  DWEM_ASSIGN(const PyValue F, const_faraday_constant());
  DWEM_ASSIGN(const PyValue v, py_truediv(u, F));
  DWEM_ASSIGN(const PyValue x, py_truediv(Na_in, c));
  DWEM_ASSIGN(const PyValue l, math_call("log", x));
  DWEM_ASSIGN(const PyValue volts, py_mul(v, l));
  DWEM_ASSIGN(const PyValue V_mV, py_mul(volts, py_float_new(1000.0)));

  DWEM_ASSIGN(const PyValue inside, py_add(Na_in, Cl_in));
  DWEM_ASSIGN(const PyValue outside, py_mul(py_float_new(2.0), c));
  DWEM_ASSIGN(const PyValue osmotic_excess, py_sub(inside, outside));
  return cleaned(
      {{"Na_in", Na_in}, {"Cl_in", Cl_in}, {"r", r}, {"V_mV", V_mV}, {"osmotic_excess", osmotic_excess}});
}

}  // namespace dwem
