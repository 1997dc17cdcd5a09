// The computation boundaries of solving and asking: an abort or an allocation
// failure anywhere below an entry answers the internal error and leaves the
// process able to answer the next request. Failures are injected by failing
// the n-th allocation of one thread from some point on, for every n until a
// run completes untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/abort.h"
#include "ask/ask.h"
#include "ask/search.h"
#include "engine/answer.h"
#include "engine/solve.h"
#include "json/json.h"
#include "reading_support.h"

namespace {

// Allocations this thread may still make before one fails; negative: no limit.
thread_local long t_allocations_left = -1;
thread_local bool t_allocation_failed = false;

void* allocate(std::size_t size) {
  if (t_allocations_left == 0) {
    t_allocations_left = -1;  // one failure per run: the boundary's own answer may allocate
    t_allocation_failed = true;
    throw std::bad_alloc();
  }
  if (t_allocations_left > 0) --t_allocations_left;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms as well (std::stable_sort takes its buffer from them): the
// library's own would hand out memory that the deletes above give to free().
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace dwem {
namespace {

const char* const kInternalError =
    R"({"outcome":"INTERNAL_ERROR","message":"Internal error: this is a defect in the engine, not a property of )"
    R"(your question. Please report it with the question."})";

ProcedureOutcome gradient_procedure(std::string_view /*key*/, const InputMap& /*inputs*/) {
  return ProcedureSolved{{{"PAO2", JsonValue::number(99.7)}}, 0.0};
}

const ModelData& model() {
  static const ModelData m = [] {
    ModelData loaded = testing::load_fixture_pack("fixture.json");
    loaded.native = &gradient_procedure;
    return loaded;
  }();
  return m;
}

// Runs `compute` with the n-th allocation failing, for n = 0, 1, ... until a
// run makes no failing allocation; every run answers as untouched or gives
// one of the `failed` answers (all as `text` writes them), and nothing escapes.
template <class Compute, class Text>
void every_allocation_may_fail(Compute compute, Text text, const std::vector<std::string>& failed) {
  const std::string untouched = text(compute());
  long n = 0;
  for (;; ++n) {
    t_allocation_failed = false;
    t_allocations_left = n;
    std::string got;
    try {
      auto answer = compute();
      t_allocations_left = -1;
      got = text(answer);
    } catch (...) {
      t_allocations_left = -1;
      ADD_FAILURE() << "an exception escaped at allocation " << n;
      return;
    }
    if (!t_allocation_failed) {
      EXPECT_EQ(got, untouched);
      break;
    }
    if (got != untouched) {
      EXPECT_TRUE(std::ranges::find(failed, got) != failed.end()) << got << " at allocation " << n;
    }
  }
  EXPECT_GT(n, 10);  // the injection reached into the computation
}

std::string same(std::string text) { return text; }

TEST(ComputationBoundary, AnAllocationFailureInARequestAnswersTheInternalError) {
  // The choice is lowered through the runtime while the inputs are coerced.
  const std::string request =
      R"({"key": "fx_gradient", "inputs": {"FiO2": 0.21, "Patm": "760 mmHg", "PaCO2": "5332.9 Pa", )"
      R"("PaO2": 11999, "RQ": 0.8, "mode": "REST"}})";
  ASSERT_EQ(answer_request_text(model(), request).substr(0, 20), R"({"outcome":"SOLVED",)");
  // Inside the procedure run, the run's own boundary answers that the computation stopped.
  SolveResult stopped = internal_error_result();
  stopped.message = "This computation stopped unexpectedly. Try other inputs.";
  every_allocation_may_fail([&] { return answer_request_text(model(), request); }, same,
                            {answer_text(internal_error_result()), answer_text(stopped)});
}

TEST(ComputationBoundary, AnAllocationFailureInAQuestionAnswersTheInternalError) {
  const SolveResult internal = internal_error_result();
  every_allocation_may_fail([] { return ask_question(model(), "alveolar gradient with PaO2 = 90 mmHg"); },
                            write_json, {write_json(failure_answer(internal.outcome, internal.message))});
}

TEST(ComputationBoundary, AnAllocationFailureInASearchGivesNoHits) {
  every_allocation_may_fail([] { return search_capabilities(model(), "alveolar gradient", 20); }, same, {"[]"});
}

TEST(ComputationBoundary, AbortsBelowItBecomeItsAnswer) {
  EXPECT_EQ(at_computation_boundary([]() -> int { abort_computation("a broken invariant"); }, [] { return 7; }), 7);
  EXPECT_EQ(at_computation_boundary([]() -> int { throw std::bad_alloc(); }, [] { return 8; }), 8);
  EXPECT_EQ(at_computation_boundary([] { return 1; }, [] { return 9; }), 1);
}

}  // namespace
}  // namespace dwem
