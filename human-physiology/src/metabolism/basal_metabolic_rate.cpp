// Metabolism procedures that estimate the energy expenditure at rest per day:
// the Harris-Benedict equations (the 1919 coefficients or the 1984 revision by
// Roza and Shizgal), the Mifflin-St Jeor equation, and the Katch-McArdle
// equation through the lean body mass.
//
// Every step is one runtime operation, in the order and grouping of the
// procedure's definition: the order decides the last bits before the 12-digit
// rounding. Weight in kg, height in cm, age in years.
#include <string_view>

#include "framework/procedure_code.h"
#include "metabolism/metabolism.h"
#include "procedures.h"
#include "py/arith.h"
#include "py/compare.h"

namespace dwem {
namespace {

// One Harris-Benedict coefficient set: BMR = c0 + cW W + cH H - cA A.
struct HarrisBenedict {
  double c0, cW, cH, cA;
};

constexpr HarrisBenedict kOriginalMale{66.473, 13.7516, 5.0033, 6.755};
constexpr HarrisBenedict kOriginalFemale{655.0955, 9.5634, 1.8496, 4.6756};
constexpr HarrisBenedict kRevisedMale{88.362, 13.397, 4.799, 5.677};
constexpr HarrisBenedict kRevisedFemale{447.593, 9.247, 3.098, 4.33};

}  // namespace

// --- Harris-Benedict.

PyResult hp_bmr_harris_benedict_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_bmr_harris_benedict">(hp_bmr_harris_benedict_body, kwargs);
}

PyResult hp_bmr_harris_benedict_body(const PyValue& weight, const PyValue& height, const PyValue& age,
                                     const PyValue& sex, const PyValue& version) {
  DWEM_ASSIGN(const PyValue W, check_positive(weight, "weight"));
  DWEM_ASSIGN(const PyValue H, check_positive(height, "height"));
  DWEM_ASSIGN(const PyValue A, check_finite(age, "age"));
  DWEM_ASSIGN(const bool female, is_female(sex));
  // `version in ("original", "revised")`: only a str of one of the two texts equals one of them.
  const std::string_view text = version.is(Kind::Str) ? version.as_str() : std::string_view();
  const bool original = text == "original";
  DWEM_TRY(require(original || text == "revised", "version must be original (1919) or revised (1984)"));
  DWEM_ASSIGN(const bool adult, py_le(py_int_new(18), A));
  DWEM_TRY(require(adult, "the equations are for adults"));

  const HarrisBenedict& c = original ? (female ? kOriginalFemale : kOriginalMale)
                                     : (female ? kRevisedFemale : kRevisedMale);
  DWEM_ASSIGN(const PyValue weight_term, py_mul(py_float_new(c.cW), W));
  DWEM_ASSIGN(const PyValue with_weight, py_add(py_float_new(c.c0), weight_term));
  DWEM_ASSIGN(const PyValue height_term, py_mul(py_float_new(c.cH), H));
  DWEM_ASSIGN(const PyValue with_height, py_add(with_weight, height_term));
  DWEM_ASSIGN(const PyValue age_term, py_mul(py_float_new(c.cA), A));
  DWEM_ASSIGN(const PyValue BMR, py_sub(with_height, age_term));
  DWEM_ASSIGN(const PyValue BMR_kJ, py_mul(BMR, py_float_new(4.184)));
  return cleaned({{"BMR", BMR}, {"BMR_kJ", BMR_kJ}});
}

// --- Mifflin-St Jeor.

PyResult hp_bmr_mifflin_st_jeor_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_bmr_mifflin_st_jeor">(hp_bmr_mifflin_st_jeor_body, kwargs);
}

PyResult hp_bmr_mifflin_st_jeor_body(const PyValue& weight, const PyValue& height, const PyValue& age,
                                     const PyValue& sex) {
  DWEM_ASSIGN(const PyValue W, check_positive(weight, "weight"));
  DWEM_ASSIGN(const PyValue H, check_positive(height, "height"));
  DWEM_ASSIGN(const PyValue A, check_finite(age, "age"));
  DWEM_ASSIGN(const bool female, is_female(sex));
  DWEM_ASSIGN(const bool adult, py_le(py_int_new(18), A));
  DWEM_TRY(require(adult, "the equation is for adults"));

  DWEM_ASSIGN(const PyValue weight_term, py_mul(py_float_new(10.0), W));
  DWEM_ASSIGN(const PyValue height_term, py_mul(py_float_new(6.25), H));
  DWEM_ASSIGN(const PyValue body_terms, py_add(weight_term, height_term));
  DWEM_ASSIGN(const PyValue age_term, py_mul(py_float_new(5.0), A));
  DWEM_ASSIGN(const PyValue before_sex, py_sub(body_terms, age_term));
  // The female constant is the stored 161.0 negated, the double nearest -161.
  PyValue s = py_float_new(5.0);
  if (female) {
    DWEM_ASSIGN(s, py_neg(py_float_new(161.0)));
  }
  DWEM_ASSIGN(const PyValue REE, py_add(before_sex, s));
  DWEM_ASSIGN(const PyValue REE_kJ, py_mul(REE, py_float_new(4.184)));
  return cleaned({{"REE", REE}, {"REE_kJ", REE_kJ}});
}

// --- Katch-McArdle (the adapter holds the body).

PyResult hp_bmr_katch_mcardle_adapter(const AdapterInputs& kwargs) {
  DWEM_ASSIGN(const auto in, working_inputs<"hp_bmr_katch_mcardle">(kwargs));
  const auto& [weight, body_fat] = in;
  DWEM_ASSIGN(const PyValue W, check_positive(weight, "weight"));
  // A fraction of the body mass, 0 included, 1 (no lean mass) not.
  DWEM_ASSIGN(const PyValue f, check_fraction(body_fat, "body_fat", false, true));

  DWEM_ASSIGN(const PyValue lean_fraction, py_sub(py_float_new(1.0), f));
  DWEM_ASSIGN(const PyValue LBM, py_mul(W, lean_fraction));
  DWEM_ASSIGN(const PyValue lean_term, py_mul(py_float_new(21.6), LBM));
  DWEM_ASSIGN(const PyValue BMR, py_add(py_float_new(370.0), lean_term));
  return cleaned({{"LBM", LBM}, {"BMR", BMR}});
}

}  // namespace dwem
