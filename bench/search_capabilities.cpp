// The capability search as the search box runs it on every keystroke, with
// the physiology model's question model already cached, and the one-time
// build of that question model. Targets: a search under 100 microseconds, the
// build under 20 milliseconds. The build also reports the heap the question
// model holds and, of it, the tolerant-match index (the vocabulary's code
// points, its byte order and the deletion neighbourhood) and the postings by
// vocabulary position.
#include <benchmark/benchmark.h>
#include <malloc.h>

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
  const std::size_t heap_before = mallinfo2().uordblks;
  const auto qm = build_question_model(model);
  state.counters["model_heap_bytes"] = static_cast<double>(mallinfo2().uordblks - heap_before);
  const auto bytes = [](const auto& v) { return static_cast<double>(v.capacity() * sizeof(v[0])); };
  const VocabularyChars& v = qm->vocabulary_chars;
  state.counters["tolerant_index_bytes"] = bytes(v.chars) + bytes(v.starts) + bytes(v.order) + bytes(v.rank) +
                                           bytes(v.deletion_slots) + bytes(v.deletion_terms);
  double postings = bytes(qm->postings_at);
  for (const auto& p : qm->postings_at) postings += bytes(p);
  state.counters["postings_at_bytes"] = postings;
}
BENCHMARK(BM_BuildQuestionModel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
