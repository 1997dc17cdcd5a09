// The question entry from question text to answer object, with the model and
// its question model already built (as the desktop's warm-up leaves them):
// a question in a documented form (matched and solved; target under 200 µs)
// and one in plain words (scored, read against the shortlist and solved;
// target under 1 ms); and long questions of the model's own words, 100 to
// 2,000 characters (the limit), which the shortlist's readers each read
// whole (target: 2,000 characters under 1 ms, the time per character flat;
// the counter "per_char" shows it).
#include <benchmark/benchmark.h>

#include <string>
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

// Words of the model's names and meanings, repeated to the length asked.
std::string long_question(std::size_t chars) {
  constexpr std::string_view kWords =
      "alveolar arterial oxygen gradient cardiac output stroke volume heart rate renal clearance creatinine "
      "filtration rate plasma concentration membrane potential conduction velocity body mass index energy "
      "expenditure ventilation dead space tidal volume compliance resistance pressure flow ";
  std::string text;
  while (text.size() < chars) text += kWords;
  text.resize(chars);
  return text;
}

void BM_AskLongQuestion(benchmark::State& state) {
  const ModelData& model = physiology_model();
  question_model(model);
  const std::string question = long_question(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    JsonValue answer = ask_question(model, question);
    benchmark::DoNotOptimize(answer);
  }
  // Seconds per character of the question.
  state.counters["per_char"] = benchmark::Counter(static_cast<double>(state.iterations()) * state.range(0),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AskLongQuestion)->Arg(100)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
