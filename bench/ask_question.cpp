// The question entry from question text to answer object, with the model and
// its question model already built (as the desktop's warm-up leaves them):
// a question in a documented form (matched and solved; target under 200 µs)
// and one in plain words (scored, read against the shortlist and solved;
// target under 1 ms).
#include <benchmark/benchmark.h>

#include <string_view>

#include "ask/ask.h"
#include "ask/question_model.h"
#include "lib.h"

namespace {

using namespace dwem;

constexpr std::string_view kDocumentedForm =
    "A-a gradient: FiO2 = 0.3, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg, RQ = 0.8";
constexpr std::string_view kPlainWords =
    "What is the A-a gradient with FiO2 = 0.21, Patm = 760 mmHg, PH2O = 47 mmHg, PaCO2 = 40 mmHg, PaO2 = 90 mmHg "
    "and RQ = 0.8?";

void ask(benchmark::State& state, std::string_view question) {
  const ModelData& model = physiology_model();
  question_model(model);
  const JsonValue first = ask_question(model, question);
  if (first.find("outcome")->as_string() != "SOLVED") {
    state.SkipWithError("the question is not solved");
    return;
  }
  for (auto _ : state) {
    JsonValue answer = ask_question(model, question);
    benchmark::DoNotOptimize(answer);
  }
}

void BM_AskDocumentedForm(benchmark::State& state) { ask(state, kDocumentedForm); }
void BM_AskPlainWords(benchmark::State& state) { ask(state, kPlainWords); }
BENCHMARK(BM_AskDocumentedForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AskPlainWords)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
