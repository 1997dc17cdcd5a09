// The figure tests' fixture: a small pack (packs/figures_fixture.json) whose
// native procedures are computed here, each solve charging a set amount of
// work to the thread's WorkMeter and moving a fake clock by a set time, so
// that budgets and time stops are exact. Every solve is logged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "coerce/coerce.h"
#include "figures/budget.h"
#include "pack/pack.h"
#include "py/value.h"
#include "reading_support.h"

namespace dwem::testing {

struct FigureLab {
  std::uint64_t work_per_solve = 150;
  std::uint64_t micros_per_solve = 0;
  std::uint64_t now = 1000;  // the fake clock, in microseconds
  std::vector<InputMap> solved;  // inputs of every procedure call, in order
  double admit_lo = -1e300;       // fg_class answers only for x in admit_lo..admit_hi
  double admit_hi = 1e300;
  double costly_lo = 0;  // fg_class takes far too long for x strictly between these
  double costly_hi = 0;
};

inline FigureLab& lab() {
  static FigureLab l;
  return l;
}

inline double lab_number(const InputMap& inputs, std::string_view symbol, double otherwise) {
  const auto found = inputs.find(symbol);
  if (found == inputs.end()) return otherwise;
  if (const double* d = std::get_if<double>(&found->second.v)) return *d;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&found->second.v)) return static_cast<double>(*i);
  return otherwise;
}

inline ProcedureOutcome lab_dispatch(std::string_view key, const InputMap& inputs) {
  lab().solved.push_back(inputs);
  lab().now += lab().micros_per_solve;
  const double x_class = lab_number(inputs, "x", 0);
  const bool costly = key == "fg_class" && x_class > lab().costly_lo && x_class < lab().costly_hi;
  for (std::uint64_t i = 0; i < lab().work_per_solve + (costly ? 10000000 : 0); ++i) {
    if (!count_work().ok()) return ProcedureRejected{"work limit"};
  }
  if (key == "fg_flow") {
    const double r = lab_number(inputs, "R", 1);
    if (r <= 0) return ProcedureRejected{"R must be positive"};
    double f = lab_number(inputs, "P", 0) * lab_number(inputs, "n", 1) / r;
    if (const auto mode = inputs.find("mode"); mode != inputs.end() && mode->second == TypedValue::text("exercise")) {
      f *= 2;
    }
    if (const auto on = inputs.find("on"); on != inputs.end() && on->second == TypedValue::boolean(false)) f /= 2;
    return ProcedureSolved{{{"F", JsonValue::number(f)},
                            {"G", JsonValue::number(f / 2)},
                            {"C", JsonValue::number(lab_number(inputs, "n", 1))}},
                           0.0};
  }
  if (key == "fg_class") {
    const double x = lab_number(inputs, "x", 0);
    if (x < lab().admit_lo || x > lab().admit_hi) return ProcedureRejected{"x is out of range"};
    const char* grade = x < 2 ? "low" : x < 3 ? "mid" : "high";
    return ProcedureSolved{{{"y", JsonValue::number(x * x + lab_number(inputs, "k", 0))},
                            {"grade", JsonValue::string(grade)}},
                           0.0};
  }
  if (key == "fg_map") {
    const double x = lab_number(inputs, "x", 1);
    const bool high = inputs.find("level") != inputs.end() && inputs.find("level")->second == TypedValue::text("high");
    JsonValue shares = JsonValue::object();
    shares.add("a", JsonValue::number(x));
    shares.add("b", JsonValue::number(2));
    return ProcedureSolved{{{"y", JsonValue::number(x * lab_number(inputs, "z", 1) * (high ? 2 : 1))},
                            {"shares", std::move(shares)}},
                           0.0};
  }
  if (key == "fg_units") {
    const double x = lab_number(inputs, "x", 1);
    return ProcedureSolved{{{"a", JsonValue::number(x)}, {"b", JsonValue::number(2 * x)}, {"c", JsonValue::number(3)}},
                           0.0};
  }
  return ProcedureNoAnswer{};
}

inline const ModelData& figures_model() {
  static const ModelData model = [] {
    ModelData m = load_fixture_pack("figures_fixture.json");
    m.native = &lab_dispatch;
    return m;
  }();
  return model;
}

inline FigureClock lab_clock() {
  return [] { return lab().now; };
}

// A fresh lab with these costs.
inline void reset_lab(std::uint64_t work_per_solve = 150, std::uint64_t micros_per_solve = 0) {
  lab() = FigureLab{work_per_solve, micros_per_solve, 1000, {}, -1e300, 1e300, 0, 0};
}

inline NamedInputs flow_inputs() {
  return {{"P", InputValue::str("100 Pa")}, {"R", InputValue::integer(4)}, {"n", InputValue::integer(2)}};
}

}  // namespace dwem::testing
