// Formula capabilities of the engine's fixture of relations, timed whole: a
// request text answered through the formula path (quantities read, default
// applied, closed forms evaluated with their rounding bounds, Newton
// polishing, residual and sign checks, the answer written), and a plain
// question read by the formula reader and solved.
#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "ask/ask.h"
#include "engine/answer.h"
#include "pack/pack.h"

namespace {

using namespace dwem;

// The fixture, or null when it does not load.
const ModelData* fixture() {
  static const std::optional<ModelData> model = []() -> std::optional<ModelData> {
    std::ifstream in(DWEM_SOURCE_DIR "/dwem-engine/tests/data/packs/formulas.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Result<ModelData> loaded = load_pack(text.str());
    if (!loaded.ok()) return std::nullopt;
    return std::move(loaded).value();
  }();
  return model ? &*model : nullptr;
}

void BM_SolveFormula(benchmark::State& state) {
  constexpr std::string_view kRequest = R"({"key": "fm_free_fall", "inputs": {"h": "20 m"}, "target": "v"})";
  const ModelData* model = fixture();
  if (model == nullptr || answer_request_text(*model, kRequest).find(R"("outcome":"SOLVED")") == std::string::npos) {
    state.SkipWithError("the fixture's request does not solve");
    return;
  }
  for (auto _ : state) {
    std::string answer = answer_request_text(*model, kRequest);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_SolveFormula);

void BM_AskFormulaQuestion(benchmark::State& state) {
  constexpr std::string_view kQuestion =
      "How fast does a stone dropped near the surface hit the ground after falling 20 m?";
  const ModelData* model = fixture();
  if (model == nullptr ||
      write_json(ask_question(*model, kQuestion)).find(R"("outcome":"SOLVED")") == std::string::npos) {
    state.SkipWithError("the fixture's question does not solve");
    return;
  }
  for (auto _ : state) {
    JsonValue answer = ask_question(*model, kQuestion);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_AskFormulaQuestion);

}  // namespace

BENCHMARK_MAIN();
