// The budget of one figure build: at most 400 re-solves, a work budget derived
// from the cost of one solve, and 250 ms of wall-clock time. Every re-solve of
// a build goes through resolve_with_budget, which stops, limits (through the
// thread's WorkMeter) and filters one solve; solves_left tells figure kinds
// how many samples they can still afford.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/saturating.h"
#include "coerce/coerce.h"
#include "engine/solve.h"
#include "figures/values.h"
#include "pack/pack.h"

namespace dwem {

// A monotonic clock reading in whole microseconds. Tests hand a fake one to
// the build, so that the 250 ms stop is deterministic.
using FigureClock = std::function<std::uint64_t()>;
// The steady clock of the process.
std::uint64_t steady_clock_micros();

inline constexpr std::uint64_t kBuildMicros = 250000;
inline constexpr std::uint64_t kUnlimitedWork = UINT64_MAX;

struct BudgetState {
  std::optional<double> time_ms;          // time mode when present
  std::optional<std::uint64_t> base_work; // once set, at least 2000
  std::uint64_t start = 0;                // clock reading at the build's start
  FigureClock clock;
  const ModelData* model = nullptr;
  std::string key;
  std::optional<std::string> target;
  std::uint64_t solves = 0;
  std::uint64_t max_solves = 400;
  std::uint64_t resolve_work = 0;
  std::uint64_t limited_solves = 0;
  std::uint64_t used_work = 0;
  bool tripped = false;
};

// The work budget B (absent while base_work is) and the count limit.
std::optional<std::uint64_t> work_budget(const BudgetState& state);
std::uint64_t count_limit(const BudgetState& state);

// Microseconds since the build's start (0 for a reading before it).
std::uint64_t build_elapsed(const BudgetState& state);

// The three tests that open every re-solve: count, work and time. True when
// all pass.
bool budget_allows(const BudgetState& state);

// The result of one solve of the state's capability with these inputs, kept
// only when it ran within its allowance and ended SOLVED. The first call
// without base_work is the calibrating solve.
std::optional<SolveResult> resolve_with_budget(BudgetState& state, const NamedInputs& inputs);

std::uint64_t solves_left(const BudgetState& state);

ComputedOutputs read_computed_outputs(const ModelData& model, std::string_view key, const SolveResult& result);

// A double converted with saturation: NaN and negatives give 0.
std::uint64_t saturating_u64(double x);

}  // namespace dwem
