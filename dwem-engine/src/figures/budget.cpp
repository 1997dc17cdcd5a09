// The budget of one figure build (see budget.h).
#include "figures/budget.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "num/number_text.h"
#include "py/value.h"

namespace dwem {

std::uint64_t steady_clock_micros() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

// Out-of-range doubles are settled before the cast, because converting one to an unsigned integer
// is undefined in C++. The upper constant is exactly 2^64, so that value and infinity give
// UINT64_MAX.
std::uint64_t saturating_u64(double x) {
  if (std::isnan(x) || x <= 0) return 0;
  if (x >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(x);
}

std::optional<std::uint64_t> work_budget(const BudgetState& state) {
  if (!state.base_work) return std::nullopt;
  if (state.time_ms) {
    // A shorter time gives a larger factor, capped at 400: with time_ms 10 and base_work 20000 the
    // factor is 45 and the budget 900000.
    const double factor = std::min(450.0 / *state.time_ms, 400.0);
    return saturating_u64(factor * static_cast<double>(*state.base_work));
  }
  // One and a half times the cost of max_solves solves at base_work: 2000 units and 400 solves
  // give 1200000.
  return saturating_mul(saturating_mul(*state.base_work, state.max_solves), 3) >> 1;
}

std::uint64_t count_limit(const BudgetState& state) {
  // In time mode, once a solve is known to cost 20000 units or more, a smaller max_solves no
  // longer applies.
  if (state.time_ms && state.base_work && *state.base_work >= 20000) return 400;
  return state.max_solves;
}

std::uint64_t build_elapsed(const BudgetState& state) {
  const std::uint64_t now = state.clock ? state.clock() : steady_clock_micros();
  return now > state.start ? now - state.start : 0;
}

bool budget_allows(const BudgetState& state) {
  if (state.solves >= count_limit(state)) return false;
  if (const std::optional<std::uint64_t> budget = work_budget(state); budget && state.used_work >= *budget) return false;
  return build_elapsed(state) < kBuildMicros;
}

std::optional<SolveResult> resolve_with_budget(BudgetState& state, const NamedInputs& inputs) {
  state.tripped = false;
  if (!budget_allows(state)) return std::nullopt;
  // Counted before the solve runs, so tripped and unsolved attempts use up the count too.
  ++state.solves;
  WorkMeter& meter = work_meter();
  const std::uint64_t c0 = meter.counter;
  SolveResult result;
  if (state.base_work) {
    const std::uint64_t budget = *work_budget(state);
    // One solve may use 1.5 times base_work or an eighth of the budget, whichever is larger, but
    // no more than what remains: 2000 units with an untouched budget of 1200000 allow 150000.
    std::uint64_t allowance = std::max(saturating_add(*state.base_work, *state.base_work / 2), budget / 8);
    allowance = std::min(allowance, budget > state.used_work ? budget - state.used_work : 0);
    if (allowance == 0) allowance = 1;
    {
      // The limit never outlives the solve, even when something unwinds through it.
      struct Unlimit {
        WorkMeter& meter;
        ~Unlimit() { meter.limit = kUnlimitedWork; }
      } unlimit{meter};
      meter.limit = saturating_add(meter.counter, allowance);
      meter.tripped = false;
      result = solve_capability(*state.model, state.key, inputs, state.target);
    }
    // Read after the inner block, when the limit is already lifted; clearing the meter's flag
    // keeps this trip from carrying over to later work.
    state.tripped = meter.tripped;
    meter.tripped = false;
    const std::uint64_t work = meter.counter - c0;
    state.used_work = saturating_add(state.used_work, work);
    state.resolve_work = saturating_add(state.resolve_work, work);
    ++state.limited_solves;
    if (state.tripped) return std::nullopt;
  } else {
    result = solve_capability(*state.model, state.key, inputs, state.target);
    // The calibrating solve runs without a limit set here. Its cost, raised to at least 2000,
    // becomes the unit of the work budget and counts as work already used.
    state.base_work = std::max<std::uint64_t>(meter.counter - c0, 2000);
    state.used_work = *state.base_work;
  }
  if (result.outcome != Outcome::Solved) return std::nullopt;
  return result;
}

// Takes the smallest of three estimates: by count, by work and by time. If work allows 100 more
// and 200000 microseconds remain at 5000 per solve, the answer is 40.
std::uint64_t solves_left(const BudgetState& state) {
  const std::uint64_t limit = count_limit(state);
  std::uint64_t by_count = state.solves >= limit ? 0 : limit - state.solves;
  if (state.base_work) {
    const std::uint64_t per_solve =
        state.limited_solves != 0 ? std::max<std::uint64_t>(state.resolve_work / state.limited_solves, 1) : *state.base_work;
    const std::uint64_t budget = *work_budget(state);
    const std::uint64_t by_work = (budget > state.used_work ? budget - state.used_work : 0) / per_solve;
    by_count = std::min(by_count, by_work);
  }
  const std::uint64_t elapsed = build_elapsed(state);
  if (elapsed >= kBuildMicros) return 0;
  // With no solve counted yet there is no average duration, and the division below would be by
  // zero.
  if (state.solves == 0) return by_count;
  const std::uint64_t per_time = std::max<std::uint64_t>(elapsed / state.solves, 1);
  return std::min((kBuildMicros - elapsed) / per_time, by_count);
}

// A procedure yields all values of its result, with an empty meaning where no output spec matches;
// a formula yields at most one output, named after the target.
ComputedOutputs read_computed_outputs(const ModelData& model, std::string_view key, const SolveResult& result) {
  ComputedOutputs out;
  if (const Capability* capability = find_procedure(model.procedures, key)) {
    out.reserve(result.values.size());
    for (const OutputValue& value : result.values) {
      std::string meaning;
      for (const OutputSpec& spec : capability->outputs) {
        if (spec.symbol == value.name) {
          meaning = spec.meaning;
          break;
        }
      }
      out.push_back({value.name, value.unit, std::move(meaning), value.value});
    }
    return out;
  }
  if (!result.value) return out;
  const std::string name = result.target.value_or("");
  std::string meaning;
  if (const Relation* relation = find_procedure(model.formulas, key)) {
    for (const RelationSymbol& symbol : relation->order) {
      if (symbol.name == name) {
        meaning = symbol.desc;
        break;
      }
    }
  }
  out.push_back({name, result.unit.value_or(""), std::move(meaning), JsonValue::number(*result.value)});
  return out;
}

}  // namespace dwem
