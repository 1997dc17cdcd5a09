// The calculated plasma osmolality of the Renal topic: 2 Na + glucose/18 +
// BUN/2.8 (the published divisors turn mg/dL into mmol/L), the effective
// osmolality without the freely permeant urea, and the osmolal gap against a
// measured osmolality when one is given.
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

// 2.0 * Na + glucose / 18.0, step by step.
PyResult effective_osmolality(const PyValue& Na, const PyValue& glucose) {
  DWEM_ASSIGN(const PyValue sodium_salts, py_mul(py_float_new(2.0), Na));
  DWEM_ASSIGN(const PyValue glucose_mmol, py_truediv(glucose, py_float_new(18.0)));
  return py_add(sodium_salts, glucose_mmol);
}

}  // namespace

PyResult hp_plasma_osmolality_adapter(const AdapterInputs& kwargs) {
  return call_body<"hp_plasma_osmolality">(hp_plasma_osmolality_body, kwargs);
}

PyResult hp_plasma_osmolality_body(const PyValue& Na_in, const PyValue& glucose_in, const PyValue& BUN_in,
                                   const PyValue& measured_in) {
  DWEM_ASSIGN(const PyValue Na, check_positive(Na_in, "Na"));
  DWEM_ASSIGN(const PyValue glucose, check_nonnegative(glucose_in, "glucose"));
  DWEM_ASSIGN(const PyValue BUN, check_nonnegative(BUN_in, "BUN"));
  DWEM_ASSIGN(const PyValue partial, effective_osmolality(Na, glucose));
  DWEM_ASSIGN(const PyValue urea_mmol, py_truediv(BUN, py_float_new(2.8)));
  DWEM_ASSIGN(const PyValue calculated, py_add(partial, urea_mmol));
  // The effective osmolality is computed afresh, in the same steps.
  DWEM_ASSIGN(const PyValue effective, effective_osmolality(Na, glucose));
  // A measured value is checked only when given, after the two outputs.
  if (py_is(measured_in, py_none())) return cleaned({{"calculated", calculated}, {"effective", effective}});
  DWEM_ASSIGN(const PyValue measured, check_positive(measured_in, "measured"));
  DWEM_ASSIGN(const PyValue osmolal_gap, py_sub(measured, calculated));
  return cleaned({{"calculated", calculated}, {"effective", effective}, {"osmolal_gap", osmolal_gap}});
}

}  // namespace dwem
