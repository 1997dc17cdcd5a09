// Shared by the tests of the procedures through the dispatcher: named SI
// values, the cases of solved and rejected requests, and the outputs of a
// solved outcome read back as numbers.
#pragma once

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "coerce/coerce.h"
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

}  // namespace dwem::testing
