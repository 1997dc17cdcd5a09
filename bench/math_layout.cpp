// Typesetting every formula of the model: each equation at the equation box's
// size (21, display style) and each condition at the condition lines' size
// (15.5, text style), trees read once as the page keeps them. The target is all
// of them within 2 ms, the budget of one frame's formulas.
//
// Until the model document is carried, the formulas are those of the test
// corpus, repeated to the document's count: 96 equations and 114 conditions.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <vector>

#include "fonts.h"
#include "json/json.h"
#include "math/layout.h"
#include "math/paint.h"
#include "math_corpus.h"

namespace {

using namespace qelmor;
using namespace qelmor::math;

const FontSet& fonts() {
  static const FontSet set = [] {
    auto* atlas = new ImFontAtlas();
    FontSet s = install_fonts(*atlas);
    atlas->Build();
    return s;
  }();
  return set;
}

std::vector<MathNode> corpus() {
  std::vector<MathNode> out;
  for (const char* text : {math::testing::kModelTrees, math::testing::kOwnTrees}) {
    auto parsed = dwem::parse_json(text);
    for (const dwem::JsonValue& t : parsed.value().items()) {
      MathRead r = read_math_node(t);
      if (r.ok()) out.push_back(std::move(r).node());
    }
  }
  return out;
}

void BM_LayoutEveryFormula(benchmark::State& state) {
  const std::vector<MathNode> trees = corpus();
  const FontSet& f = fonts();
  const MathContext ctx{&f, 0xFF000000, 0xFF000000};
  constexpr std::size_t kEquations = 96, kConditions = 114;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kEquations; ++i) {
      MathBox b = layout_math_node(ctx, trees[i % trees.size()], MathStyle{21, 21, true});
      benchmark::DoNotOptimize(b.width);
    }
    for (std::size_t i = 0; i < kConditions; ++i) {
      MathBox b = layout_math_node(ctx, trees[(i + kEquations) % trees.size()], MathStyle{15.5f, 15.5f, false});
      benchmark::DoNotOptimize(b.width);
    }
  }
  state.counters["formulas"] = kEquations + kConditions;
}
BENCHMARK(BM_LayoutEveryFormula)->Unit(benchmark::kMicrosecond);

// The self-test's way: each formula read from its JSON and measured.
void BM_MeasureEveryFormula(benchmark::State& state) {
  std::vector<dwem::JsonValue> trees;
  for (const char* text : {math::testing::kModelTrees, math::testing::kOwnTrees}) {
    auto parsed = dwem::parse_json(text);
    for (const dwem::JsonValue& t : parsed.value().items()) trees.push_back(t);
  }
  const FontSet& f = fonts();
  for (auto _ : state) {
    for (std::size_t i = 0; i < 210; ++i) {
      FormulaMeasure m = measure_formula(f, trees[i % trees.size()], i < 96 ? 21.0f : 15.5f);
      benchmark::DoNotOptimize(m.ok());
    }
  }
}
BENCHMARK(BM_MeasureEveryFormula)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
