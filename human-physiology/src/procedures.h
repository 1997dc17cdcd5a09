// The procedure framework of the physiology model: what every procedure
// shares (working units, input checks, output cleaning, module constants), the
// run-and-check routine that turns a procedure's result into the engine's
// `ProcedureOutcome` with its self-check residual, and the dispatcher that
// maps a capability key to its procedure.
//
// Procedure code computes with runtime values so that its arithmetic follows
// Python 3; a rejection of the inputs is always a Value error, whose message
// the user sees after the capability's name.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/key_table.h"
#include "pack/pack.h"  // ProcedureOutcome; InputMap is coerce/coerce.h's
#include "py/value.h"

namespace dwem {

// ---------------------------------------------------------------------------
// Working units. Each key's working units are stated with its inputs in the
// key table (framework/key_table.h); WorkingUnit is defined there.

struct UnitSpecEntry {
  std::string_view symbol;
  WorkingUnit unit;
};

// A procedure's table {input symbol: (scale, offset)}, in the order of the
// key's inputs. Only dimensioned inputs have an entry.
using UnitSpec = std::span<const UnitSpecEntry>;

// A copy of the keyword dict (as dict(kwargs) makes it) in which every input of
// the unit table whose value is not None, a bool or a str becomes
// (value - offset) / scale by runtime subtraction and true division; the key
// keeps its place. kwargs itself is not changed. A value the runtime cannot
// subtract from fails with the runtime's error.
PyResult to_working_units(UnitSpec units, const PyValue& kwargs);
inline PyResult to_working_units(std::initializer_list<UnitSpecEntry> units, const PyValue& kwargs) {
  return to_working_units(UnitSpec(units.begin(), units.size()), kwargs);
}

// The unit table of a key (an index of kKeyTable), from its row.
UnitSpec key_unit_spec(std::size_t key);

// What an adapter reads its inputs from: a keyword dict {input symbol: SI
// value}, or the request's typed inputs, read as the keyword dict of them
// (each made a runtime value afresh) would give them, without making it.
class AdapterInputs {
 public:
  AdapterInputs(const PyValue& kwargs) : kwargs_(&kwargs) {}  // NOLINT(google-explicit-constructor): adapters take dicts
  explicit AdapterInputs(const InputMap& typed) : typed_(&typed) {}

  const PyValue* kwargs() const { return kwargs_; }
  const InputMap* typed() const { return typed_; }

 private:
  const PyValue* kwargs_ = nullptr;
  const InputMap* typed_ = nullptr;
};

// What an adapter reads: to_working_units(key_unit_spec(key), kwargs), then
// each of the key's inputs in row order into `out` (one slot per input), by
// subscript, or kw.get(symbol, default) for an input with a default. The same
// values, conversions, work and errors (the Key error of the first missing
// required input), without making the dict.
Status read_key_inputs(std::size_t key, const AdapterInputs& inputs, std::span<PyValue> out);

// ---------------------------------------------------------------------------
// Input checks. Each returns the input as a float value, which replaces the raw
// input in the computation that follows, or rejects it with a Value error
// "<name> must be ...".

// A bool, a value that is not an int, big int or float, NaN and the infinities:
// "<name> must be a finite number". A big int beyond the double range fails
// with the runtime's Overflow error (no rejection).
PyResult check_finite(const PyValue& x, std::string_view name);
// check_finite, then 0 < x, else "<name> must be positive".
PyResult check_positive(const PyValue& x, std::string_view name);
// check_finite, then 0 <= x, else "<name> must be zero or positive".
PyResult check_nonnegative(const PyValue& x, std::string_view name);
// check_finite, then x within 0 to 1, each end open when its flag is set, else
// "<name> must be a fraction between 0 and 1".
PyResult check_fraction(const PyValue& x, std::string_view name, bool open_at_0, bool open_at_1);
// A Value error with the message unless the condition holds (Python's truth
// value for a runtime condition).
Status require(const PyValue& condition, std::string_view message);
Status require(bool condition, std::string_view message);
// True for "female", false for "male", exactly; anything else "sex must be
// female or male".
Result<bool> is_female(const PyValue& sex);

// Every float of a result rounded to 12 significant digits
// (float(format(x, ".12g")) + 0.0, so -0.0 becomes 0.0), through nested lists,
// tuples (which become lists) and dict values; everything else unchanged.
PyResult clean_outputs(const PyValue& value);

// ---------------------------------------------------------------------------
// Module constants. A float value owns nothing shared, so each read makes the
// value afresh from its stored double: no runtime value crosses threads. The
// initialisers give the same value (the names the procedures are defined with).

PyResult const_pa_per_cmh2o();          // 98.0665, Pa per cmH2O
PyResult const_va_co2_factor();         // 862.9470986637378 = 760 x 310.15 / 273.15
PyResult const_barometric_exponent();   // 5.255785959221189, g M / (R L)
PyResult const_pa_per_mmhg();           // 133.322387415, Pa per mmHg
PyResult const_co2_solubility();        // 0.03, mmol/L per mmHg
PyResult const_bicarbonate_pk();        // 6.1
PyResult const_hb_o2_capacity();        // 1.34, mL O2 per g haemoglobin
PyResult const_o2_solubility();         // 0.003, mL/dL per mmHg
PyResult const_kelvin_offset();         // 273.15
PyResult const_body_temperature_k();    // 310.15
PyResult const_gas_constant();          // 8.314462618, J/(mol K)
PyResult const_faraday_constant();      // 96485.33212331001, C/mol
PyResult const_standard_gravity();      // 9.80665, m/s2
PyResult const_elementary_charge();     // 1.602176634e-19, C
PyResult const_procedure_pi();          // 3.141592653589793
PyResult const_wood_unit_factor();      // 79.993432449, dyn s cm-5 per Wood unit
PyResult const_procedure_inf();         // +inf, the residual of a failed self-check

PyResult init_const_pa_per_cmh2o();
PyResult init_const_va_co2_factor();
PyResult init_const_barometric_exponent();
PyResult init_const_pa_per_mmhg();
PyResult init_const_co2_solubility();
PyResult init_const_bicarbonate_pk();
PyResult init_const_hb_o2_capacity();
PyResult init_const_o2_solubility();
PyResult init_const_kelvin_offset();
PyResult init_const_body_temperature_k();
PyResult init_const_gas_constant();
PyResult init_const_faraday_constant();
PyResult init_const_standard_gravity();
PyResult init_const_elementary_charge();
PyResult init_const_procedure_pi();
PyResult init_const_wood_unit_factor();
PyResult init_const_procedure_inf();

// ---------------------------------------------------------------------------
// Procedures and the run-and-check routine.

// An adapter: takes the keyword dict {input symbol: SI value} (or the typed
// inputs read as that dict), gives the cleaned output dict or an error.
using ProcedureAdapter = PyResult (*)(const AdapterInputs& kwargs);
// A positional body, seen through one value per input in the key's order.
using PositionalBody = PyResult (*)(std::span<const PyValue> args);

// One key of the dispatcher's table: its input symbols in pack order and its
// procedure, an adapter or a positional body. A key whose topic is not built
// yet has neither and answers NoAnswer.
struct ProcedureEntry {
  std::string_view key;
  std::span<const std::string_view> inputs;
  ProcedureAdapter adapter = nullptr;
  PositionalBody positional = nullptr;
};

// What a positional body's first run was given: its values. The second run
// reuses those that cannot have changed.
struct FirstRunInputs {
  std::optional<std::span<const PyValue>> args;
};

// Turns the first run's result into the outcome: a Value error Rejected with
// its message; another error, or a value that is not a dict, NoAnswer; a dict
// Solved with its outputs and the residual of a second run of `procedure` on a
// keyword dict of every entry of `inputs`. Writes diagnostics to standard error
// when the environment holds DWEM_DEBUG.
ProcedureOutcome check_procedure(PyResult first, const InputMap& inputs, const ProcedureEntry& procedure,
                                 const FirstRunInputs& first_run = {});

// The relative difference of two results of one output for the residual: 0.0
// for agreement, PROCEDURE_INF where the two cannot be compared.
PyResult value_difference(const PyValue& a, const PyValue& b);

// The error's variant name, with its message as a quoted literal in
// parentheses for the kinds that carry one: Unsupported("work limit").
std::string py_error_debug(const PyError& error);

// The physiology model's native dispatcher: selects the key's entry and runs
// it. An unknown key answers NoAnswer.
ProcedureOutcome dispatch_procedure(std::string_view key, const InputMap& inputs);

// One entry's call: the procedure runs once (an adapter on the entry's inputs
// that the map holds, as the keyword dict of them in entry order; a positional body on
// one value per input, NoAnswer without calling it when one is missing) and
// check_procedure writes the outcome. An entry without code answers NoAnswer.
// An abort inside the procedure reaches the caller.
ProcedureOutcome run_procedure_entry(const ProcedureEntry& entry, const InputMap& inputs);

// The dispatcher's table: all 96 keys, in topic order.
std::span<const ProcedureEntry> procedure_table();
// The entry of a key, matched exactly (by length, then byte for byte), or null.
const ProcedureEntry* find_procedure_entry(std::string_view key);

}  // namespace dwem
