// Metabolism procedures that measure or estimate energy: resting energy
// expenditure and the respiratory quotient from gas exchange (the abbreviated
// Weir equation), the oxygen uptake and energy of an activity from its MET
// value, and the energy of food from its macronutrients (Atwater factors).
//
// Every step is one runtime operation, in the order and grouping of the
// procedure's definition: the order decides the last bits before the 12-digit
// rounding. A kJ value is 4.184 times the unrounded kcal value.
#include "framework/procedure_code.h"
#include "metabolism/metabolism.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/compare.h"

namespace dwem {

// --- Indirect calorimetry (the adapter holds the body).

PyResult hp_weir_energy_expenditure_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_weir_energy_expenditure">(kwargs));
  const auto& [VO2_in, VCO2_in] = in;
  DWEM_ASSIGN(const PyValue VO2, check_positive(VO2_in, "VO2"));
  DWEM_ASSIGN(const PyValue VCO2, check_positive(VCO2_in, "VCO2"));

  // Each gas goes from mL/min to L/min before the sum; 1440 minutes make a day.
  DWEM_ASSIGN(const PyValue o2_term, py_mul(py_float_new(3.941), VO2));
  DWEM_ASSIGN(const PyValue o2_litres, py_truediv(o2_term, py_float_new(1000.0)));
  DWEM_ASSIGN(const PyValue co2_term, py_mul(py_float_new(1.106), VCO2));
  DWEM_ASSIGN(const PyValue co2_litres, py_truediv(co2_term, py_float_new(1000.0)));
  DWEM_ASSIGN(const PyValue per_minute, py_add(o2_litres, co2_litres));
  DWEM_ASSIGN(const PyValue EE, py_mul(per_minute, py_float_new(1440.0)));

  DWEM_ASSIGN(const PyValue RQ, py_truediv(VCO2, VO2));
  DWEM_ASSIGN(const PyValue EE_kJ, py_mul(EE, py_float_new(4.184)));
  return cleaned({{"RQ", RQ}, {"EE", EE}, {"EE_kJ", EE_kJ}});
}

// --- Activity energy from METs.

PyResult hp_met_energy_adapter(const AdapterInputs& kwargs) { return call_body<"hp_met_energy">(hp_met_energy_body, kwargs); }

PyResult hp_met_energy_body(const PyValue& MET_in, const PyValue& weight_in, const PyValue& duration_in) {
  DWEM_ASSIGN(const PyValue MET, check_positive(MET_in, "MET"));
  DWEM_ASSIGN(const PyValue weight, check_positive(weight_in, "weight"));
  DWEM_ASSIGN(const PyValue duration, check_positive(duration_in, "duration"));

  // One MET is 3.5 mL O2 per kg and minute; about 5 kcal per litre of O2.
  DWEM_ASSIGN(const PyValue per_kg, py_mul(MET, py_float_new(3.5)));
  DWEM_ASSIGN(const PyValue VO2, py_mul(per_kg, weight));
  DWEM_ASSIGN(const PyValue kcal_per_min, py_truediv(VO2, py_float_new(200.0)));
  DWEM_ASSIGN(const PyValue rate, py_truediv(VO2, py_float_new(200.0)));
  DWEM_ASSIGN(const PyValue kcal, py_mul(rate, duration));
  return cleaned({{"VO2", VO2}, {"kcal_per_min", kcal_per_min}, {"kcal", kcal}});
}

// --- Food energy.

PyResult hp_atwater_energy_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_atwater_energy">(hp_atwater_energy_body, kwargs);
}

PyResult hp_atwater_energy_body(const PyValue& carbohydrate_in, const PyValue& fat_in, const PyValue& protein_in,
                                const PyValue& alcohol_in) {
  DWEM_ASSIGN(const PyValue carbohydrate, check_nonnegative(carbohydrate_in, "carbohydrate"));
  DWEM_ASSIGN(const PyValue fat, check_nonnegative(fat_in, "fat"));
  DWEM_ASSIGN(const PyValue protein, check_nonnegative(protein_in, "protein"));
  DWEM_ASSIGN(const PyValue alcohol, check_nonnegative(alcohol_in, "alcohol"));

  // kcal per gram: 4 carbohydrate, 9 fat, 4 protein, 7 alcohol, summed from the left.
  DWEM_ASSIGN(PyValue E, py_mul(py_float_new(4.0), carbohydrate));
  DWEM_ASSIGN(const PyValue fat_kcal, py_mul(py_float_new(9.0), fat));
  DWEM_ASSIGN(E, py_add(E, fat_kcal));
  DWEM_ASSIGN(const PyValue protein_kcal, py_mul(py_float_new(4.0), protein));
  DWEM_ASSIGN(E, py_add(E, protein_kcal));
  DWEM_ASSIGN(const PyValue alcohol_kcal, py_mul(py_float_new(7.0), alcohol));
  DWEM_ASSIGN(E, py_add(E, alcohol_kcal));
  DWEM_ASSIGN(const bool positive, py_lt(py_int_new(0), E));
  DWEM_TRY(require(positive, "at least one amount must be positive"));

  DWEM_ASSIGN(const PyValue kJ, py_mul(E, py_float_new(4.184)));
  return cleaned({{"kcal", E}, {"kJ", kJ}});
}

}  // namespace dwem
