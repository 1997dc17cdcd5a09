// One whole solve of the A-a gradient's worked example, request JSON text to
// answer JSON text: the request read, the inputs converted to SI and checked,
// the procedure run and run again for its self-check, the answer written.
// bench/solve_aa_gradient_ratio.py compares BM_SolveAaGradient with CPython
// running only the procedure's body on the same inputs.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "engine/answer.h"
#include "lib.h"

namespace {

using namespace dwem;

constexpr std::string_view kRequest =
    R"({"key": "hp_aa_gradient", "inputs": {"FiO2": 0.21, "Patm": "101325 Pa", "PH2O": "6266.15 Pa", )"
    R"("PaCO2": "5332.9 Pa", "PaO2": "11999 Pa", "RQ": 0.8}, "target": null})";

void BM_SolveAaGradient(benchmark::State& state) {
  const ModelData& model = physiology_model();
  if (answer_request_text(model, kRequest).find(R"("outcome":"SOLVED")") == std::string::npos) {
    state.SkipWithError("the worked example does not solve");
    return;
  }
  for (auto _ : state) {
    std::string answer = answer_request_text(model, kRequest);
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_SolveAaGradient);

}  // namespace

BENCHMARK_MAIN();
