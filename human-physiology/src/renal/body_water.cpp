// Body-fluid procedures of body water: an adult's total body water by the
// Watson equations, its split into the fluid compartments by the 60-40-20
// rule, and the two-compartment (Darrow-Yannet) shift of water after a
// solution enters the extracellular fluid.
//
// Every step is one runtime operation in the order of the procedure's
// definition. Kilograms of body weight and litres of body water are taken as
// the same number, as the equations are meant.
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "renal/renal.h"

namespace dwem {
namespace {

// constant * x, the constant first.
PyResult times(double constant, const PyValue& x) { return py_mul(py_float_new(constant), x); }

}  // namespace

// --- Total body water by the Watson equations.

PyResult hp_watson_total_body_water_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_watson_total_body_water">(hp_watson_total_body_water_body, kwargs);
}

PyResult hp_watson_total_body_water_body(const PyValue& age_in, const PyValue& height_in, const PyValue& weight_in,
                                         const PyValue& sex) {
  DWEM_ASSIGN(const PyValue age, check_finite(age_in, "age"));
  DWEM_ASSIGN(const PyValue height, check_positive(height_in, "height"));
  DWEM_ASSIGN(const PyValue weight, check_positive(weight_in, "weight"));
  DWEM_ASSIGN(const bool female, is_female(sex));
  DWEM_ASSIGN(const bool adult, py_le(py_int_new(18), age));  // no upper limit
  DWEM_TRY(require(adult, "the Watson equations are for adults"));
  if (female) {  // age does not enter the female equation
    DWEM_ASSIGN(const PyValue intercept, py_neg(py_float_new(2.097)));
    DWEM_ASSIGN(const PyValue by_height, times(0.1069, height));
    DWEM_ASSIGN(const PyValue partial, py_add(intercept, by_height));
    DWEM_ASSIGN(const PyValue by_weight, times(0.2466, weight));
    DWEM_ASSIGN(const PyValue TBW, py_add(partial, by_weight));
    return cleaned({{"TBW", TBW}});
  }
  DWEM_ASSIGN(const PyValue by_age, times(0.09516, age));
  DWEM_ASSIGN(const PyValue after_age, py_sub(py_float_new(2.447), by_age));
  DWEM_ASSIGN(const PyValue by_height, times(0.1074, height));
  DWEM_ASSIGN(const PyValue partial, py_add(after_age, by_height));
  DWEM_ASSIGN(const PyValue by_weight, times(0.3362, weight));
  DWEM_ASSIGN(const PyValue TBW, py_add(partial, by_weight));
  return cleaned({{"TBW", TBW}});
}

// --- Fluid compartments (the adapter holds the body).

PyResult hp_body_fluid_compartments_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_body_fluid_compartments">(kwargs));
  const auto& [weight_in, TBW_fraction_in] = in;
  DWEM_ASSIGN(const PyValue weight, check_positive(weight_in, "weight"));
  DWEM_ASSIGN(const PyValue TBW_fraction, check_fraction(TBW_fraction_in, "TBW_fraction", true, false));
  DWEM_ASSIGN(const PyValue TBW, py_mul(TBW_fraction, weight));
  DWEM_ASSIGN(const PyValue ECF, py_truediv(TBW, py_float_new(3.0)));
  DWEM_ASSIGN(const PyValue twice_TBW, times(2.0, TBW));
  DWEM_ASSIGN(const PyValue ICF, py_truediv(twice_TBW, py_float_new(3.0)));
  DWEM_ASSIGN(const PyValue ISF, times(0.75, ECF));
  DWEM_ASSIGN(const PyValue plasma, times(0.25, ECF));
  return cleaned({{"TBW", TBW}, {"ICF", ICF}, {"ECF", ECF}, {"ISF", ISF}, {"plasma", plasma}});
}

// --- Two-compartment fluid shift.

PyResult hp_fluid_shift_adapter(const AdapterInputs& kwargs) {
  // The key table gives ICF_fraction no number: its default, two thirds, is
  // the runtime's 2.0 / 3.0, computed on every call after the inputs are
  // converted.
  DWEM_ASSIGN(const auto in, working_inputs<"hp_fluid_shift">(kwargs));
  const auto& [TBW, Posm, V_added, C_added, ICF_fraction_given] = in;
  DWEM_ASSIGN(const PyValue two_thirds, py_truediv(py_float_new(2.0), py_float_new(3.0)));
  const PyValue& ICF_fraction = py_is(ICF_fraction_given, py_none()) ? two_thirds : ICF_fraction_given;
  return hp_fluid_shift_body(TBW, Posm, V_added, C_added, ICF_fraction);
}

PyResult hp_fluid_shift_body(const PyValue& TBW_in, const PyValue& Posm_in, const PyValue& V_added_in,
                             const PyValue& C_added_in, const PyValue& ICF_fraction_in) {
  DWEM_ASSIGN(const PyValue TBW, check_positive(TBW_in, "TBW"));
  DWEM_ASSIGN(const PyValue Posm, check_positive(Posm_in, "Posm"));
  DWEM_ASSIGN(const PyValue V_added, check_positive(V_added_in, "V_added"));
  DWEM_ASSIGN(const PyValue C_added, check_nonnegative(C_added_in, "C_added"));
  DWEM_ASSIGN(const PyValue ICF_fraction, check_fraction(ICF_fraction_in, "ICF_fraction", true, true));
  DWEM_ASSIGN(const PyValue ICF, py_mul(ICF_fraction, TBW));
  // The added solute stays outside the cells; water moves to equal osmolality.
  DWEM_ASSIGN(const PyValue body_solute, py_mul(TBW, Posm));
  DWEM_ASSIGN(const PyValue added_solute, py_mul(V_added, C_added));
  DWEM_ASSIGN(const PyValue total, py_add(body_solute, added_solute));
  DWEM_ASSIGN(const PyValue water, py_add(TBW, V_added));
  DWEM_ASSIGN(const PyValue osm_final, py_truediv(total, water));
  // The cells keep their solute. osm_final is 0.0 only when both solute
  // amounts underflow, and then this division fails with ZeroDivision.
  DWEM_ASSIGN(const PyValue cell_solute, py_mul(ICF, Posm));
  DWEM_ASSIGN(const PyValue ICF_final, py_truediv(cell_solute, osm_final));
  DWEM_ASSIGN(const PyValue water_again, py_add(TBW, V_added));
  DWEM_ASSIGN(const PyValue ECF_final, py_sub(water_again, ICF_final));
  return cleaned({{"osm_final", osm_final}, {"ICF", ICF_final}, {"ECF", ECF_final}});
}

}  // namespace dwem
