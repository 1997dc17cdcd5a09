// What the desktop adds on top of the engine call it wraps, each pair in the
// same run: compute_answer on the A-a gradient's worked example (form to
// AnswerView: request text and engine request built, solved, result filed
// for the figures, rows formatted) beside solve_capability on the same
// inputs, and route_question on a documented question beside ask_question
// on it. The router also runs the engine's capability search on the
// question for the capability's score, so it is measured beside
// ask_question plus that search too. Targets: compute_answer adds less than
// 30% to solve_capability, the router less than 50% to the engine. The
// ratios are printed at the end; bench/desktop_layer_ratio.py gives the
// compute pair in instructions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "ask/ask.h"
#include "ask/search.h"
#include "ask/question_model.h"
#include "compute/answer.h"
#include "engine/solve.h"
#include "json/json.h"
#include "lib.h"
#include "route/router.h"

namespace {

using namespace qelmor;

constexpr std::string_view kQuestion =
    "A-a gradient: FiO2 = 0.21, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8";

void BM_ComputeAnswer(benchmark::State& state) {
  const CapabilityForm form = *build_capability_form("hp_aa_gradient");
  const ModelDescriptor& descriptor = model_descriptors()[0];
  for (auto _ : state) {
    ComputedAnswer computed = compute_answer(descriptor, form);
    benchmark::DoNotOptimize(computed);
  }
}

void BM_SolveCapability(benchmark::State& state) {
  const dwem::ModelData& model = dwem::physiology_model();
  // The inputs as compute_answer hands them to the engine.
  const CapabilityForm form = *build_capability_form("hp_aa_gradient");
  const std::string request = compute_answer(model_descriptors()[0], form).request_text;
  const dwem::SolveRequest solve = dwem::read_solve_request(dwem::parse_json(request).value());
  for (auto _ : state) {
    dwem::SolveResult result = dwem::solve_capability(model, solve.key, solve.inputs, solve.target);
    benchmark::DoNotOptimize(result);
  }
}

void BM_RouteQuestion(benchmark::State& state) {
  dwem::question_model(dwem::physiology_model());
  for (auto _ : state) {
    RoutedQuestion routed = route_question(kQuestion);
    benchmark::DoNotOptimize(routed);
  }
}

void BM_AskQuestion(benchmark::State& state) {
  const dwem::ModelData& model = dwem::physiology_model();
  dwem::question_model(model);
  for (auto _ : state) {
    dwem::JsonValue answer = dwem::ask_question(model, kQuestion);
    benchmark::DoNotOptimize(answer);
  }
}

void BM_AskQuestionAndSearch(benchmark::State& state) {
  const dwem::ModelData& model = dwem::physiology_model();
  dwem::question_model(model);
  for (auto _ : state) {
    dwem::JsonValue answer = dwem::ask_question(model, kQuestion);
    std::string hits = dwem::search_capabilities(model, kQuestion, 20);
    benchmark::DoNotOptimize(answer);
    benchmark::DoNotOptimize(hits);
  }
}

BENCHMARK(BM_ComputeAnswer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveCapability)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RouteQuestion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AskQuestion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AskQuestionAndSearch)->Unit(benchmark::kMicrosecond);

// The console report, then each desktop call's time over its engine call's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // CPU time, which a busy machine disturbs less than wall time; with
    // repetitions, the median.
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
        times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    ratio("compute_answer / solve_capability", "BM_ComputeAnswer", "BM_SolveCapability", 30);
    ratio("route_question / ask_question", "BM_RouteQuestion", "BM_AskQuestion");
    ratio("route_question / (ask_question + search_capabilities)", "BM_RouteQuestion", "BM_AskQuestionAndSearch");
  }

 private:
  void ratio(const char* what, const std::string& desktop, const std::string& engine, int target_percent = 50) {
    if (times_.count(desktop) == 0 || times_.count(engine) == 0 || times_[engine] <= 0) return;
    const double r = times_[desktop] / times_[engine];
    std::printf("%s: %.2fx (the desktop adds %.0f%%; target under %d%%)\n", what, r, (r - 1.0) * 100.0,
                target_percent);
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
