// The budget of a figure build: the calibrating solve, the work budget and
// the allowance of each re-solve, the count and 250 ms stops, a solve that
// trips its work limit, and the estimate of the solves left. A fake clock and
// a procedure of set cost make every number exact.
#include <gtest/gtest.h>

#include <cmath>

#include "figures/budget.h"
#include "figures_support.h"

namespace dwem {
namespace {

using testing::figures_model;
using testing::lab;
using testing::reset_lab;

BudgetState fresh_budget(std::optional<double> time_ms = std::nullopt, std::uint64_t max_solves = 400) {
  BudgetState state;
  state.clock = testing::lab_clock();
  state.start = lab().now;
  state.time_ms = time_ms;
  state.max_solves = max_solves;
  state.model = &figures_model();
  state.key = "fg_flow";
  return state;
}

TEST(FigureBudget, TheCalibratingSolveRunsUnlimitedAndFloorsItsWork) {
  reset_lab(150);
  BudgetState state = fresh_budget();
  ASSERT_TRUE(resolve_with_budget(state, testing::flow_inputs()));
  EXPECT_EQ(state.base_work, 2000u);
  EXPECT_EQ(state.used_work, 2000u);
  EXPECT_EQ(state.solves, 1u);
  EXPECT_EQ(state.limited_solves, 0u);
  reset_lab(5000);
  BudgetState costly = fresh_budget();
  ASSERT_TRUE(resolve_with_budget(costly, testing::flow_inputs()));
  EXPECT_GE(costly.base_work, 5000u);
  EXPECT_EQ(costly.used_work, *costly.base_work);
  EXPECT_EQ(work_meter().limit, kUnlimitedWork);
}

TEST(FigureBudget, WorkBudgetAndCountLimit) {
  BudgetState state = fresh_budget();
  state.base_work = 2000;
  EXPECT_EQ(work_budget(state), 1200000u);
  EXPECT_EQ(count_limit(state), 400u);
  state.time_ms = 3;
  state.base_work = 10000;
  EXPECT_EQ(work_budget(state), 1500000u);  // min(150, 400) solves' worth
  EXPECT_EQ(count_limit(state), 400u);
  state.max_solves = 10;
  EXPECT_EQ(count_limit(state), 10u);
  state.base_work = 25000;
  EXPECT_EQ(count_limit(state), 400u);  // time mode with a costly solve ignores max_solves
  state.time_ms = 1e-300;
  EXPECT_EQ(work_budget(state), 400u * 25000u);
  state.time_ms.reset();
  state.base_work = UINT64_MAX / 2;
  state.max_solves = 400;
  EXPECT_EQ(work_budget(state), UINT64_MAX >> 1);  // saturates, then halves
}

TEST(FigureBudget, ALimitedReSolveGetsItsAllowance) {
  reset_lab(150);
  BudgetState state = fresh_budget();
  state.base_work = 2000;
  const std::uint64_t before = work_meter().counter;
  ASSERT_TRUE(resolve_with_budget(state, testing::flow_inputs()));
  EXPECT_FALSE(state.tripped);
  EXPECT_EQ(state.limited_solves, 1u);
  EXPECT_EQ(state.resolve_work, work_meter().counter - before);
  EXPECT_EQ(state.used_work, state.resolve_work);
  EXPECT_EQ(work_meter().limit, kUnlimitedWork);

  // The allowance is max(1.5 base, B / 8) = 150000 here; a solve past it trips.
  reset_lab(150001);
  ASSERT_FALSE(resolve_with_budget(state, testing::flow_inputs()));
  EXPECT_TRUE(state.tripped);
  EXPECT_FALSE(work_meter().tripped);
  EXPECT_EQ(work_meter().limit, kUnlimitedWork);
  EXPECT_GE(state.used_work, 150000u);
}

TEST(FigureBudget, StopsLeaveTrippedClearAndSolveNothing) {
  reset_lab(150);
  BudgetState state = fresh_budget();
  state.base_work = 2000;
  state.tripped = true;
  state.used_work = *work_budget(state);
  EXPECT_FALSE(resolve_with_budget(state, testing::flow_inputs()));
  EXPECT_FALSE(state.tripped);
  EXPECT_EQ(solves_left(state), 0u);
  EXPECT_TRUE(lab().solved.empty());

  BudgetState counted = fresh_budget(std::nullopt, 1);
  counted.base_work = 2000;
  counted.solves = 1;
  EXPECT_FALSE(resolve_with_budget(counted, testing::flow_inputs()));
  EXPECT_EQ(solves_left(counted), 0u);

  BudgetState late = fresh_budget();
  late.base_work = 2000;
  lab().now += 249999;
  EXPECT_GT(solves_left(late), 0u);
  lab().now += 1;  // 250 ms after the start
  EXPECT_FALSE(resolve_with_budget(late, testing::flow_inputs()));
  EXPECT_EQ(solves_left(late), 0u);
  EXPECT_TRUE(lab().solved.empty());
}

TEST(FigureBudget, AnAnswerOtherThanSolvedIsDiscardedButCharged) {
  reset_lab(150);
  BudgetState state = fresh_budget();
  state.base_work = 2000;
  NamedInputs refused = testing::flow_inputs();
  refused[1].second = InputValue::integer(-1);
  EXPECT_FALSE(resolve_with_budget(state, refused));
  EXPECT_FALSE(state.tripped);
  EXPECT_EQ(state.solves, 1u);
  EXPECT_GT(state.used_work, 0u);
  NamedInputs missing = {{"P", InputValue::str("1 Pa")}};
  EXPECT_FALSE(resolve_with_budget(state, missing));  // NEEDS_INPUT
  EXPECT_EQ(state.solves, 2u);
}

TEST(FigureBudget, SolvesLeftByCountWorkAndTime) {
  reset_lab(150, 1000);  // 1 ms a solve
  BudgetState state = fresh_budget(std::nullopt, 50);
  EXPECT_EQ(solves_left(state), 50u);  // no base work yet: by count alone
  state.base_work = 2000;
  // B = 150000; no limited solve yet, so a solve costs base_work: 75.
  EXPECT_EQ(solves_left(state), 50u);
  state.used_work = 146000;
  EXPECT_EQ(solves_left(state), 2u);
  state.used_work = 2000;
  state.solves = 10;
  state.limited_solves = 10;
  state.resolve_work = 10 * 500;
  lab().now += 100000;  // 100 ms for 10 solves: 150 ms left at 10 ms each
  EXPECT_EQ(solves_left(state), 15u);
}

TEST(FigureBudget, ReadsComputedOutputsWithTheirMeanings) {
  reset_lab(150);
  const SolveResult result = solve_capability(figures_model(), "fg_flow", testing::flow_inputs(), std::nullopt);
  const ComputedOutputs outputs = read_computed_outputs(figures_model(), "fg_flow", result);
  ASSERT_EQ(outputs.size(), 3u);
  EXPECT_EQ(outputs[0].name, "F");
  EXPECT_EQ(outputs[0].unit, "Pa");
  EXPECT_EQ(outputs[0].meaning, "flow");
  EXPECT_EQ(write_json(outputs[0].value), "50.0");
  EXPECT_EQ(outputs[2].unit, "");

  SolveResult formula = fail_result(Outcome::Solved, "");
  formula.value = INFINITY;
  formula.target.emplace("Q");
  const ComputedOutputs infinite = read_computed_outputs(figures_model(), "no_such_relation", formula);
  ASSERT_EQ(infinite.size(), 1u);
  EXPECT_TRUE(infinite[0].value.is_null());
  EXPECT_EQ(infinite[0].name, "Q");
}

}  // namespace
}  // namespace dwem
