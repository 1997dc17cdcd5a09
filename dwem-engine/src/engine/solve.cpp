// The solve entry and the procedure-call path: inputs matched with their
// declarations, quantities read into SI, typed inputs coerced, missing inputs,
// whole numbers and conditions checked, then the procedure run by the native
// dispatcher (or from the pack's output expressions) and its outputs accepted
// only when the self-check passed. Every failure is a SolveResult; the order of
// the checks decides which message a request with several faults gets.
#include "engine/solve.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "base/abort.h"
#include "base/text_parts.h"
#include "coerce/quantity.h"
#include "engine/formula.h"
#include "base/utf8.h"
#include "base/same_text.h"
#include "units/units.h"

namespace dwem {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kResidualLimit = 1e-9;
constexpr double kImaginaryTolerance = 1e-12;

constexpr std::string_view kInternalErrorText =
    "Internal error: this is a defect in the engine, not a property of your question. Please report it with the "
    "question.";
constexpr std::string_view kFailedChecksText =
    "I computed a value but it did not pass the checks, so I am not showing it.";
// What a computation that aborts answers (the compute worker's wording).
constexpr std::string_view kStoppedText = "This computation stopped unexpectedly. Try other inputs.";

// A step's value, or the result that ends the call.
template <class T>
using Step = std::variant<T, SolveResult>;

// Working state of one call_procedure call. A request has a handful of
// inputs: lists searched in order cost less than maps.
struct ProcedureState {
  std::vector<SiValue> si;  // number-typed inputs in SI, in order of first appearance
  // The input record of each, in step with si; the result takes them over,
  // with room for the text inputs' records.
  std::vector<InputRecord> si_records;
  std::vector<std::pair<std::string, std::string>> text_inputs;
  InputMap typed;
};

// Sets the symbol's entry of an ordered list of named values, or appends one.
template <class Entry, class Value>
void set_named(std::vector<Entry>& entries, const std::string& symbol, Value value) {
  for (Entry& entry : entries) {
    if (entry.first == symbol) {
      entry.second = std::move(value);
      return;
    }
  }
  entries.emplace_back(symbol, std::move(value));
}

// The environment of the capability's expressions: the SI inputs by symbol.
ExprValues expression_values(const std::vector<SiValue>& si) {
  ExprValues values;
  for (const SiValue& value : si) values.emplace(value.name, value.value);
  return values;
}

// --- Reading one input.

SolveResult not_an_input_result(const Capability& capability, std::string_view name) {
  std::vector<std::string> declared;
  for (const InputSpec& spec : capability.inputs) declared.push_back(spec.symbol + " (" + spec.meaning + ")");
  return fail_result(Outcome::InvalidInput, "'" + std::string(name) + "' is not an input of " + capability.key +
                                          ". It takes: " + join(declared, ", ") + ".");
}

Step<TypedValue> coerce_typed_input(const InputSpec& spec, std::string_view name, const InputValue& raw) {
  CoerceResult coerced = coerce_input(spec, raw);
  if (TypedValue* typed = std::get_if<TypedValue>(&coerced)) return std::move(*typed);
  const CoerceFailure& failure = std::get<CoerceFailure>(coerced);
  if (failure.message) return fail_result(Outcome::InvalidInput, *failure.message + ".");
  return fail_result(Outcome::InvalidInput, std::string(name) + ": expected a " + spec.type + ", got " +
                                          describe_input_value(raw) + ".");
}

// The SI value of a quantity of `kind`.
Step<double> read_quantity_input(std::string_view name, const InputValue& raw, const QuantityKind& kind,
                                 const std::optional<UnitReading>& kind_unit) {
  std::variant<SiQuantity, QuantityFailure> read = read_si_quantity(raw, kind, kind_unit);
  if (const SiQuantity* quantity = std::get_if<SiQuantity>(&read)) return quantity->si;
  const QuantityFailure& failure = std::get<QuantityFailure>(read);
  if (!failure.other_dimension) return unreadable_quantity_result(name, raw, kind);
  return other_dimension_result(name, kind, failure.unit);
}

// The quantity kind of a number-typed input, or null for kind "number" and
// kinds the model lacks, whose inputs are plain numbers.
const QuantityKind* quantity_kind(const ModelData& model, const InputSpec& spec) {
  if (same_text(spec.kind, "number")) return nullptr;
  const auto found = model.kinds.find(spec.kind, spec.kind_position);
  return found == model.kinds.end() ? nullptr : &found->second;
}

// The SI value of a number-typed input: a quantity of its kind, or a plain number.
Step<double> read_number_input(const QuantityKind* kind, const InputSpec& spec, std::string_view name,
                               const InputValue& raw) {
  if (kind != nullptr) return read_quantity_input(name, raw, *kind, spec.kind_unit);
  if (const std::optional<double> number = read_plain_number(raw)) return *number;
  return fail_result(Outcome::InvalidInput, std::string(name) + "=" + describe_input_value(raw) + " is not a number.");
}

// Reads one request input into the state; the result that ends the call, or none.
std::optional<SolveResult> take_input(const ModelData& model, const Capability& capability, const std::string& name,
                                      const InputValue& raw, ProcedureState& state) {
  const std::vector<InputSpec>& specs = capability.inputs;
  const auto found =
      std::find_if(specs.begin(), specs.end(), [&](const InputSpec& s) { return same_text(s.symbol, name); });
  if (found == specs.end()) return not_an_input_result(capability, name);
  const InputSpec* spec = &*found;

  if (spec->type.empty() || same_text(spec->type, "number")) {
    const QuantityKind* kind = quantity_kind(model, *spec);
    Step<double> number = read_number_input(kind, *spec, name, raw);
    if (SolveResult* failed = std::get_if<SolveResult>(&number)) return std::move(*failed);
    const double si = std::get<double>(number);
    // Each SI value has its typed entry: a symbol new to the typed inputs is new to the SI list.
    if (!state.typed.insert_or_assign(spec->symbol, TypedValue::number(si))) {
      const auto given = std::find_if(state.si.begin(), state.si.end(),
                                      [&](const SiValue& value) { return same_text(value.name, spec->symbol); });
      if (given != state.si.end()) {
        given->value = si;
        state.si_records[static_cast<std::size_t>(given - state.si.begin())].value = si;
        return std::nullopt;
      }
    }
    // Filled in place: a value built aside would be moved in string by string.
    SiValue& value = state.si.emplace_back();
    value.name.refer(spec->symbol);
    value.value = si;
    InputRecord& record = state.si_records.emplace_back();
    record.symbol.refer(spec->symbol);
    if (kind != nullptr) record.unit.refer(kind->unit);  // else empty, as for kind "number"
    record.value = si;
    return std::nullopt;
  }
  if (spec->type != "choice" && !capability.native) {
    return fail_result(Outcome::InvalidInput, name + ": a " + spec->type + " input is not supported by this build.");
  }
  Step<TypedValue> coerced = coerce_typed_input(*spec, name, raw);
  if (SolveResult* failed = std::get_if<SolveResult>(&coerced)) return std::move(*failed);
  TypedValue& typed = std::get<TypedValue>(coerced);
  if (const std::string* text = std::get_if<std::string>(&typed.v)) set_named(state.text_inputs, spec->symbol, *text);
  state.typed.insert_or_assign(spec->symbol, std::move(typed));
  return std::nullopt;
}

// --- Checks before the procedure runs.

std::optional<SolveResult> missing_inputs_result(const Capability& capability, const InputMap& typed) {
  // The map holds declared symbols only, each once: as many as declared means all.
  if (typed.size() == capability.inputs.size()) return std::nullopt;
  std::vector<std::string> symbols;
  std::vector<std::string> meanings;
  for (const InputSpec& spec : capability.inputs) {
    if (spec.required && !typed.contains(spec.symbol)) {
      symbols.push_back(spec.symbol);
      meanings.push_back(spec.meaning);
    }
  }
  if (symbols.empty()) return std::nullopt;
  return fail_result(Outcome::NeedsInput, capability.key + " needs " + join(symbols, ", ") + " (" + join(meanings, "; ") +
                                        "). Example: " + capability.structured_example + ".");
}

// The first integer-kind input that is not whole; infinities pass, NaN does not.
std::optional<std::string> not_whole_reason(const Capability& capability, const std::vector<SiValue>& si) {
  for (const InputSpec& spec : capability.inputs) {
    if (!same_text(spec.kind, "integer")) continue;
    const auto found =
        std::find_if(si.begin(), si.end(), [&](const SiValue& value) { return same_text(value.name, spec.symbol); });
    if (found != si.end() && found->value != std::trunc(found->value)) return spec.symbol + " must be a whole number";
  }
  return std::nullopt;
}

// |im| small against the real part.
bool is_practically_real(const ComplexValue& z) {
  return std::fabs(z.im) <= kImaginaryTolerance * std::max(std::fabs(z.re), 1.0);
}

bool condition_holds(const Condition& condition, const ExprValues& si_values) {
  const ExprResult<ComplexValue> value = eval_expr(condition.diff, si_values);
  const double d = value.ok() && is_practically_real(*value) ? value->re : kNaN;
  switch (condition.op) {
    case ConditionOp::Greater: return d > 0;
    case ConditionOp::Less: return d < 0;
    case ConditionOp::GreaterOrEqual: return d >= 0;
    case ConditionOp::LessOrEqual: return d <= 0;
    case ConditionOp::NotEqual: return std::fabs(d) > kImaginaryTolerance;
  }
  return false;
}

// --- Outputs.

// The SI unit text of the kind of the declared input or output `symbol`:
// empty for kind "number", an unknown kind or an undeclared symbol.
template <class Spec>
const std::string& declared_unit(const ModelData& model, const std::vector<Spec>& specs, std::string_view symbol) {
  for (const Spec& spec : specs) {
    if (same_text(spec.symbol, symbol)) return kind_unit_text(model, spec.kind);
  }
  return kind_unit_text(model, "number");
}

std::vector<OutputValue> output_values(std::vector<ProcedureOutput> outputs, const Capability& capability,
                                       const ModelData& model) {
  std::vector<OutputValue> values;
  values.reserve(outputs.size());
  for (ProcedureOutput& output : outputs) {
    OutputValue& value = values.emplace_back();
    value.unit.refer(declared_unit(model, capability.outputs, output.name));
    value.name = std::move(output.name);
    value.value = std::move(output.value);
  }
  return values;
}

// The computed outputs of a capability that is not native, from its output expressions.
Step<std::vector<OutputValue>> expression_outputs(const Capability& capability, const ModelData& model,
                                                  const ExprValues& si_values, const std::vector<SiValue>& si) {
  std::vector<OutputValue> values;
  for (const OutputSpec& output : capability.outputs) {
    if (!output.expr) return internal_error_result();
    const ExprResult<ComplexValue> value = eval_expr(*output.expr, si_values);
    if (!value.ok() || !std::isfinite(value->re) || !std::isfinite(value->im)) return internal_error_result();
    if (!is_practically_real(*value)) {
      return rejection_result(capability, si, output.symbol + " has no real value for these inputs");
    }
    if (std::fpclassify(value->re) == FP_ZERO || std::fpclassify(value->re) == FP_SUBNORMAL) {
      const std::optional<double> magnitude = log10_magnitude(*output.expr, si_values);
      if (magnitude && std::isfinite(*magnitude) && *magnitude < -307) {
        char exponent[400];
        const auto written =
            std::to_chars(exponent, exponent + sizeof exponent, std::floor(*magnitude), std::chars_format::fixed, 0);
        return rejection_result(capability, si,
                                "with these inputs, " + output.symbol + " comes out at about 1e" +
                                    std::string(exponent, written.ptr) +
                                    ", smaller than the smallest number this program can represent (about 1e-308): "
                                    "it is effectively zero");
      }
    }
    values.push_back(
        {output.symbol, JsonValue::number(value->re + 0.0), ResultText::of(kind_unit_text(model, output.kind))});
  }
  return values;
}

// The largest relative difference between the two sides of the capability's
// equations over the inputs and the outputs; NaN terms are skipped.
double equations_residual(const Capability& capability, const ExprValues& si_values,
                          const std::vector<OutputValue>& values) {
  ExprValues env = si_values;
  for (const OutputValue& value : values) env[value.name] = finite_json_number(value.value).value_or(kNaN);
  double residual = 0.0;
  for (const Equation& equation : capability.equations) {
    const ExprResult<ComplexValue> lhs = eval_expr(equation.lhs, env);
    const ExprResult<ComplexValue> rhs = eval_expr(equation.rhs, env);
    double term = kInf;
    if (lhs.ok() && rhs.ok()) {
      const double difference = std::hypot(lhs->re - rhs->re, lhs->im - rhs->im);
      term = difference / std::max(std::hypot(lhs->re, lhs->im) + std::hypot(rhs->re, rhs->im), 1.0);
    }
    if (term > residual) residual = term;  // false for NaN
  }
  return residual;
}

// An output the check cannot vouch for: an infinite or NaN float reaches the
// outcome as null (it has no JSON form) or as a number text that overflows.
// Both runs agree on it, so the residual alone would let it through.
bool is_non_finite_output(const OutputValue& output) {
  return output.value.is_null() || (output.value.is_number() && !finite_json_number(output.value));
}

SolveResult finish_procedure_result(const Capability& capability, std::vector<OutputValue> values, double residual,
                                    ProcedureState& state, const ModelData& model) {
  // The primary output's unit is the one its value carries, when it has a
  // value; it is copied before the values move into the result.
  const auto primary = std::find_if(values.begin(), values.end(), [&](const OutputValue& value) {
    return same_text(value.name, capability.primary);
  });
  const bool has_primary = primary != values.end();
  const std::optional<double> candidate = has_primary ? finite_json_number(primary->value) : std::nullopt;
  const bool passed =
      residual <= kResidualLimit && std::none_of(values.begin(), values.end(), is_non_finite_output);

  SolveResult result;
  result.unit = has_primary ? primary->unit.str() : declared_unit(model, capability.outputs, capability.primary);
  result.outcome = passed ? Outcome::Solved : Outcome::InternalError;
  if (passed) {
    result.value = candidate;
    result.values = std::move(values);
  } else {
    result.message = kFailedChecksText;
  }
  result.solved_for = capability.primary;
  result.target = capability.primary;
  const bool plain = capability.plain_texts;
  if (!capability.outputs.empty()) result.phrase.refer(capability.outputs.front().meaning, plain);
  result.assumptions.refer(capability.assumptions, plain);
  result.name.refer(capability.name, plain);
  result.equation.refer(capability.method, plain);
  result.input_records = std::move(state.si_records);
  for (auto& [symbol, text] : state.text_inputs) {
    InputRecord& record = result.input_records.emplace_back();
    record.symbol = std::move(symbol);
    record.value = kNaN;
    record.text = std::move(text);
  }
  result.si = std::move(state.si);
  return result;
}

// The dispatcher call is a computation boundary: an abort inside the
// procedure ends this computation, not the caller's.
std::optional<ProcedureOutcome> run_dispatcher(NativeDispatcher dispatcher, std::string_view key,
                                               const InputMap& inputs) {
  return at_computation_boundary([&]() -> std::optional<ProcedureOutcome> { return dispatcher(key, inputs); },
                                 [] { return std::nullopt; });
}

SolveResult run_procedure(const ModelData& model, const Capability& capability, ProcedureState& state,
                          const ExprValues* si_values) {
  if (!capability.native) {
    Step<std::vector<OutputValue>> outputs = expression_outputs(capability, model, *si_values, state.si);
    if (SolveResult* failed = std::get_if<SolveResult>(&outputs)) return std::move(*failed);
    std::vector<OutputValue>& values = std::get<std::vector<OutputValue>>(outputs);
    const double residual = equations_residual(capability, *si_values, values);
    return finish_procedure_result(capability, std::move(values), residual, state, model);
  }
  if (!model.native) return internal_error_result();
  std::optional<ProcedureOutcome> outcome = run_dispatcher(model.native, capability.key, state.typed);
  if (!outcome) return fail_result(Outcome::InternalError, std::string(kStoppedText));
  if (ProcedureRejected* rejected = std::get_if<ProcedureRejected>(&*outcome)) {
    return rejection_result(capability, std::move(state.si), rejected->message);
  }
  ProcedureSolved* solved = std::get_if<ProcedureSolved>(&*outcome);
  if (!solved) return internal_error_result();
  return finish_procedure_result(capability, output_values(std::move(solved->outputs), capability, model),
                                 solved->residual, state, model);
}

SolveResult unknown_capability_result(std::string_view key) {
  return fail_result(Outcome::InvalidInput, "unknown capability '" + std::string(key) + "'");
}

SolveResult call_capability(const ModelData& model, const Capability& capability, const NamedInputs& inputs) {
  ProcedureState state;
  state.si.reserve(inputs.size());
  state.si_records.reserve(inputs.size());
  state.typed.reserve(inputs.size());
  for (const auto& [name, raw] : inputs) {
    if (std::optional<SolveResult> failed = take_input(model, capability, name, raw, state)) return std::move(*failed);
  }
  if (std::optional<SolveResult> missing = missing_inputs_result(capability, state.typed)) return std::move(*missing);

  if (std::optional<std::string> reason = not_whole_reason(capability, state.si)) {
    return rejection_result(capability, std::move(state.si), *reason);
  }
  // Only conditions and output expressions look values up by symbol.
  std::optional<ExprValues> si_values;
  if (!capability.conditions.empty() || !capability.native) si_values = expression_values(state.si);
  for (const Condition& condition : capability.conditions) {
    if (!condition_holds(condition, *si_values)) {
      return rejection_result(capability, std::move(state.si),
                              "the condition " + condition.text + " does not hold for these inputs");
    }
  }
  return run_procedure(model, capability, state, si_values ? &*si_values : nullptr);
}

}  // namespace

SolveRequest read_solve_request(const JsonValue& json) {
  SolveRequest request;
  const JsonValue* key = json.find("key");
  if (key && key->is_string()) request.key = key->as_string();
  if (const JsonValue* target = json.find("target"); target && target->is_string()) {
    request.target = target->as_string();
  }
  const JsonValue* inputs = json.find("inputs");
  if (inputs && inputs->is_object()) {
    request.inputs.reserve(inputs->members().size());
    for (const auto& [name, value] : inputs->members()) request.inputs.emplace_back(name, input_from_json(value));
  } else if (inputs && inputs->is_array()) {
    request.inputs.reserve(inputs->items().size());
    for (const JsonValue& pair : inputs->items()) {
      const JsonValue::Array none;
      const JsonValue::Array& items = pair.is_array() ? pair.items() : none;
      std::string name = !items.empty() && items[0].is_string() ? items[0].as_string() : "";
      request.inputs.emplace_back(std::move(name), items.size() > 1 ? input_from_json(items[1]) : InputValue::null());
    }
  }
  return request;
}

SolveResult solve_capability(const ModelData& model, std::string_view key, const NamedInputs& inputs,
                             const std::optional<std::string>& target) {
  return at_computation_boundary(
      [&] {
        if (const Capability* capability = find_capability(model, key)) return call_capability(model, *capability, inputs);
        if (const Relation* relation = find_procedure(model.formulas, key)) {
          return solve_formula(model, *relation, inputs, target);
        }
        return unknown_capability_result(key);
      },
      internal_error_result);
}

SolveResult call_procedure(const ModelData& model, std::string_view key, const NamedInputs& inputs) {
  return at_computation_boundary(
      [&] {
        const Capability* capability = find_capability(model, key);
        return capability ? call_capability(model, *capability, inputs) : unknown_capability_result(key);
      },
      internal_error_result);
}

SolveResult fail_result(Outcome outcome, std::string message) {
  SolveResult result;
  result.outcome = outcome;
  result.message = std::move(message);
  return result;
}

SolveResult internal_error_result() { return fail_result(Outcome::InternalError, std::string(kInternalErrorText)); }

SolveResult rejection_result(const Capability& capability, std::vector<SiValue> si, std::string_view reason) {
  SolveResult result = fail_result(Outcome::InvalidInput, capability.name + ": " + std::string(reason) + ".");
  result.si = std::move(si);
  result.solved_for = capability.primary;
  return result;
}

const std::string& kind_unit_text(const ModelData& model, std::string_view kind) {
  static const std::string kNone;
  if (kind == "number") return kNone;
  const auto found = model.kinds.find(kind);
  return found == model.kinds.end() ? kNone : found->second.unit;
}

SolveResult other_dimension_result(std::string_view name, const QuantityKind& kind, std::string_view unit) {
  return fail_result(Outcome::InvalidInput, std::string(name) + " is a " + blanks_for_underscores(kind.name) +
                                          ": its unit must be like " + kind.unit + ", not '" + std::string(unit) +
                                          "'.");
}

SolveResult unreadable_quantity_result(std::string_view name, const InputValue& raw, const QuantityKind& kind) {
  return fail_result(Outcome::InvalidInput, "cannot read " + std::string(name) + "=" + describe_input_value(raw) +
                                          ": give a number and a unit of " + blanks_for_underscores(kind.name) +
                                          " (e.g. '3 " + kind.unit + "').");
}

}  // namespace dwem
