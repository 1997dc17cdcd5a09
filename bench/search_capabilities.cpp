// The capability search as the search box runs it on every keystroke, with
// the physiology model's question model already cached, and the one-time
// build of that question model. Targets: a search under 100 microseconds, the
// build under 20 milliseconds.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "ask/question_model.h"
#include "ask/search.h"
#include "lib.h"

namespace {

using namespace dwem;

constexpr std::string_view kQueries[] = {"alveolar gas", "oxygen content of arterial blood", "hp aa gradient", "comp"};

void BM_SearchCapabilities(benchmark::State& state) {
  const std::string_view query = kQueries[state.range(0)];
  const ModelData& model = physiology_model();
  state.SetLabel(std::string(query));
  if (search_capabilities(model, query, 60) == "[]") {
    state.SkipWithError("the query finds nothing");
    return;
  }
  for (auto _ : state) {
    std::string hits = search_capabilities(model, query, 60);
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_SearchCapabilities)->DenseRange(0, std::size(kQueries) - 1)->Unit(benchmark::kMicrosecond);

void BM_BuildQuestionModel(benchmark::State& state) {
  const ModelData& model = physiology_model();
  for (auto _ : state) {
    auto qm = build_question_model(model);
    benchmark::DoNotOptimize(qm);
  }
}
BENCHMARK(BM_BuildQuestionModel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
