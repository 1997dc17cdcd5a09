// Shared by the tests of the procedures: named SI values, the cases of solved
// and rejected requests through the dispatcher, the outputs of a solved
// outcome read back as numbers, and documented requests answered end to end
// by the registered model.
#pragma once

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "coerce/coerce.h"
#include "engine/solve.h"
#include "lib.h"
#include "procedures.h"
#include "json/json.h"
#include "pack/pack.h"
#include "py/builtins.h"

namespace dwem::testing {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Named {
  std::string name;
  double value = 0.0;
  bool operator==(const Named& o) const {
    return name == o.name && (value == o.value || (std::isnan(value) && std::isnan(o.value)));
  }
};

inline void PrintTo(const Named& n, std::ostream* os) { *os << n.name << "=" << n.value; }

inline InputMap si_inputs(const std::vector<Named>& inputs) {
  InputMap map;
  for (const Named& in : inputs) map.insert_or_assign(in.name, TypedValue::number(in.value));
  return map;
}

inline double number_of(const JsonValue& value) {
  if (!value.is_number()) return kNaN;  // a non-finite float is written as null
  return *parse_float_text(value.number_text());
}

inline std::vector<Named> outputs_of(const ProcedureSolved& solved) {
  std::vector<Named> out;
  for (const ProcedureOutput& o : solved.outputs) out.push_back({o.name, number_of(o.value)});
  return out;
}

// --- Through the dispatcher.

struct SolvedCase {
  const char* key;
  std::vector<Named> inputs;  // SI
  std::vector<Named> outputs;
};

inline void PrintTo(const SolvedCase& c, std::ostream* os) {
  *os << c.key;
  for (const Named& in : c.inputs) *os << " " << in.name << "=" << in.value;
}


struct RejectedCase {
  const char* key;
  std::vector<Named> inputs;  // SI
  const char* message;
};

inline void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.key << ": " << c.message; }

// --- Through the dispatcher, with choices among the inputs.

// An input as the dispatcher receives it: a number in SI, or a choice's text.
inline InputMap::value_type si(const char* name, double value) { return {name, TypedValue::number(value)}; }
inline InputMap::value_type choice(const char* name, const char* text) { return {name, TypedValue::text(text)}; }

struct DispatchCase {
  const char* key;
  InputMap inputs;
  std::vector<Named> outputs;  // when solved
  std::string message;         // when rejected
};

inline DispatchCase solved(const char* key, InputMap inputs, std::vector<Named> outputs) {
  return {key, std::move(inputs), std::move(outputs), ""};
}
inline DispatchCase rejected(const char* key, InputMap inputs, std::string message) {
  return {key, std::move(inputs), {}, std::move(message)};
}

inline void PrintTo(const DispatchCase& c, std::ostream* os) {
  *os << c.key;
  for (const auto& [name, value] : c.inputs) {
    *os << " " << name << "=";
    if (const auto* d = std::get_if<double>(&value.v)) *os << *d;
    if (const auto* s = std::get_if<std::string>(&value.v)) *os << "'" << *s << "'";
  }
}

// The dispatcher gives the case's cleaned outputs with a zero residual, or
// its first failing check's message.
inline void expect_dispatched(const DispatchCase& c) {
  const ProcedureOutcome outcome = dispatch_procedure(c.key, c.inputs);
  if (c.message.empty()) {
    const auto* answer = std::get_if<ProcedureSolved>(&outcome);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(outputs_of(*answer), c.outputs);
    EXPECT_EQ(answer->residual, 0.0);
  } else {
    const auto* refusal = std::get_if<ProcedureRejected>(&outcome);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->message, c.message);
  }
}

// --- End to end on the registered model, with the documented requests.

struct Request {
  const char* key;
  NamedInputs inputs;
  const char* outcome;
  std::string message;        // empty when solved
  std::vector<Named> values;  // when solved, in the procedure's order
};

inline void PrintTo(const Request& r, std::ostream* os) {
  *os << r.key;
  for (const auto& [name, raw] : r.inputs) *os << " " << name << "=" << describe_input_value(raw);
}

// An input as a request writes it: a quantity text, an integer, a float.
inline InputValue q(const char* written) { return InputValue::str(written); }
inline InputValue n(std::int64_t number) { return InputValue::integer(number); }
inline InputValue x(double number) { return InputValue::real(number); }

// The request answers with its documented outcome, message and outputs, and
// the answer's value is the output named `primary` (the pack's primary output
// when none is named).
inline void expect_documented_answer(const Request& r, std::optional<std::string_view> primary = std::nullopt) {
  const SolveResult result = solve_capability(physiology_model(), r.key, r.inputs, std::nullopt);
  EXPECT_EQ(outcome_text(result.outcome), r.outcome);
  EXPECT_EQ(result.message, r.message);
  std::vector<Named> values;
  for (const OutputValue& v : result.values) values.push_back({v.name, number_of(v.value)});
  EXPECT_EQ(values, r.values);
  if (r.values.empty()) return;
  if (!primary) {
    const Capability* capability = find_procedure(physiology_model().procedures, r.key);
    ASSERT_NE(capability, nullptr);
    primary = capability->primary;
  }
  std::optional<double> value;
  for (const Named& v : r.values)
    if (v.name == *primary) value = v.value;
  EXPECT_EQ(result.value, value);
}

}  // namespace dwem::testing
