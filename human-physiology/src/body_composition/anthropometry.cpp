// Body composition procedures from weight and height: the body mass index,
// the body surface area by four published formulas (DuBois, Mosteller,
// Haycock, Gehan-George) and the lean body mass by the Boer formula.
//
// Every step is one runtime operation, in the order and grouping of the
// procedure's definition: the order decides the last bits before the 12-digit
// rounding. Weight in kg, height in cm.
#include "body_composition/body_composition.h"
#include "framework/procedure_code.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/compare.h"
#include "py/math.h"

namespace dwem {
namespace {

// factor * weight ** weight_exponent * height ** height_exponent, the factor
// multiplying the weight term first.
PyResult power_law(double factor, const PyValue& weight, double weight_exponent, const PyValue& height,
                   double height_exponent) {
  DWEM_ASSIGN(const PyValue weight_term, py_pow(weight, py_float_new(weight_exponent)));
  DWEM_ASSIGN(const PyValue scaled, py_mul(py_float_new(factor), weight_term));
  DWEM_ASSIGN(const PyValue height_term, py_pow(height, py_float_new(height_exponent)));
  return py_mul(scaled, height_term);
}

}  // namespace

// --- Body mass index (the adapter holds the body).

PyResult hp_bmi_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_bmi">(kwargs));
  const auto& [weight_in, height_in] = in;
  DWEM_ASSIGN(const PyValue weight, check_positive(weight_in, "weight"));
  DWEM_ASSIGN(const PyValue height, check_positive(height_in, "height"));

  // The square is a power, not a product: a height whose square leaves the
  // range of doubles fails with Overflow or ZeroDivision (no answer).
  DWEM_ASSIGN(const PyValue metres, py_truediv(height, py_float_new(100.0)));
  DWEM_ASSIGN(const PyValue square, py_pow(metres, py_int_new(2)));
  DWEM_ASSIGN(const PyValue BMI, py_truediv(weight, square));
  return cleaned({{"BMI", BMI}});
}

// --- Body surface area (the adapter holds the body).

PyResult hp_body_surface_area_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_body_surface_area">(kwargs));
  const auto& [weight_in, height_in] = in;
  DWEM_ASSIGN(const PyValue weight, check_positive(weight_in, "weight"));
  DWEM_ASSIGN(const PyValue height, check_positive(height_in, "height"));

  DWEM_ASSIGN(const PyValue BSA_DuBois, power_law(0.007184, weight, 0.425, height, 0.725));
  DWEM_ASSIGN(const PyValue product, py_mul(height, weight));
  DWEM_ASSIGN(const PyValue quotient, py_truediv(product, py_float_new(3600.0)));
  DWEM_ASSIGN(const PyValue BSA_Mosteller, math_call("sqrt", quotient));
  DWEM_ASSIGN(const PyValue BSA_Haycock, power_law(0.024265, weight, 0.5378, height, 0.3964));
  DWEM_ASSIGN(const PyValue BSA_GehanGeorge, power_law(0.0235, weight, 0.51456, height, 0.42246));
  return cleaned({{"BSA_DuBois", BSA_DuBois},
                  {"BSA_Mosteller", BSA_Mosteller},
                  {"BSA_Haycock", BSA_Haycock},
                  {"BSA_GehanGeorge", BSA_GehanGeorge}});
}

// --- Lean body mass.

PyResult hp_lean_body_mass_boer_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_lean_body_mass_boer">(hp_lean_body_mass_boer_body, kwargs);
}

PyResult hp_lean_body_mass_boer_body(const PyValue& weight, const PyValue& height, const PyValue& sex) {
  DWEM_ASSIGN(const PyValue W, check_positive(weight, "weight"));
  DWEM_ASSIGN(const PyValue H, check_positive(height, "height"));
  DWEM_ASSIGN(const bool female, is_female(sex));

  const double cW = female ? 0.252 : 0.407;
  const double cH = female ? 0.473 : 0.267;
  const double c0 = female ? 48.3 : 19.2;
  DWEM_ASSIGN(const PyValue weight_term, py_mul(py_float_new(cW), W));
  DWEM_ASSIGN(const PyValue height_term, py_mul(py_float_new(cH), H));
  DWEM_ASSIGN(const PyValue terms, py_add(weight_term, height_term));
  DWEM_ASSIGN(const PyValue LBM, py_sub(terms, py_float_new(c0)));
  // 0 < LBM < W on the unrounded lean mass, both ends strict.
  DWEM_ASSIGN(const bool valid, all_hold({{py_lt, py_int_new(0), LBM}, {py_lt, LBM, W}}));
  DWEM_TRY(require(valid, "the formula gives no valid lean mass for these values"));

  DWEM_ASSIGN(const PyValue fat_mass, py_sub(W, LBM));
  return cleaned({{"LBM", LBM}, {"fat_mass", fat_mass}});
}

}  // namespace dwem
