// The formula reader's benchmark: every formula of formulas.txt read from its
// text in everyday notation into an expression (BM_FormulaParse).
// formula_ratio.py runs sympy's parse_expr on the same texts in the same run
// and prints the ratio.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "symparse/formula.h"
#include "symparse/grammar.h"
#include "symparse/rewrite.h"
#include "symparse/tokens.h"

namespace {

using namespace dwem::sym;

std::vector<std::string> formulas() {
  std::ifstream in(std::string(DWEM_SOURCE_DIR) + "/bench/formulas.txt");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

void BM_FormulaParse(benchmark::State& state) {
  const auto all = formulas();
  for (auto _ : state) {
    std::size_t read = 0;
    for (const std::string& text : all) read += std::holds_alternative<Expr>(parse_formula(text)) ? 1 : 0;
    benchmark::DoNotOptimize(read);
  }
  state.counters["formulas"] = static_cast<double>(all.size());
}
BENCHMARK(BM_FormulaParse)->Unit(benchmark::kMicrosecond);

// The stages apart: the rewrites of the notation, and the tokens with the tree.
void BM_FormulaRewrite(benchmark::State& state) {
  const auto all = formulas();
  for (auto _ : state)
    for (const std::string& text : all) benchmark::DoNotOptimize(normalise_formula_text(text));
}
BENCHMARK(BM_FormulaRewrite)->Unit(benchmark::kMicrosecond);

void BM_FormulaTree(benchmark::State& state) {
  std::vector<std::string> normalised;
  for (const std::string& text : formulas()) normalised.push_back(normalise_formula_text(text));
  for (auto _ : state)
    for (const std::string& text : normalised) {
      const auto tokens = tokenize_formula(text);
      FormulaCursor cur{*tokens};
      benchmark::DoNotOptimize(parse_formula_expr(cur));
    }
}
BENCHMARK(BM_FormulaTree)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
