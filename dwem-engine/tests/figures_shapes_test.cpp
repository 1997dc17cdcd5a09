// The figures of answers whose shapes the physiology model never gives, built
// end to end through figures_json on a small model of such answers
// (figure_shapes_support.h), byte for byte against the golden files under
// data/figure_shapes. DWEM_REGEN_FIGURE_GOLDENS=1 rewrites them and
// DWEM_FIGURE_SVG_DIR=dir writes each figure's SVG there for looking at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "figure_shapes_support.h"
#include "figures/build.h"
#include "figures/last_solve.h"

namespace dwem {
namespace {

const ModelData& shapes_model() { return shapes::test_model(); }

std::uint64_t still_clock() { return 1000; }

struct ShapeCase {
  const char* name;
  const char* request;
};

const ShapeCase kShapes[] = {
    {"assignments", R"({"key":"fs_assign","inputs":{"rule":"a = 1, b = 0"}})"},
    {"assignments_karnaugh", R"({"key":"fs_assign","inputs":{"rule":"a=1 b=0 c=TRUE d=f e=1"}})"},
    {"formula", R"({"key":"fs_formula","inputs":{"f":"(a and b) -> c"}})"},
    {"two_formulas", R"({"key":"fs_formula","inputs":{"f":"a and b","g":"b or not c"}})"},
    {"genotypes", R"({"key":"fs_genes","inputs":{"p":"AaBb","q":"aabb"}})"},
    // The graph, its degree list and its adjacency matrix: only the first two of the batch are kept.
    {"graph", R"({"key":"fs_graph","inputs":{"g":"A-B 4; B-C 2; C-D 1; A-D 3","start":"A"}})"},
    {"graph_coordinates", R"({"key":"fs_graph","inputs":{"g":"0-1; 1-2; 2-0","pos":[[0,0],[3,4],[6,0]]}})"},
    {"points", R"({"key":"fs_points","inputs":{"X":[[0,0],[2,1],[4,2],[1,3]],"w":[1,1],"b":-2.5,"m":[2,2]}})"},
    {"vectors", R"({"key":"fs_vectors","inputs":{"u":[1,2],"v":[3,-1]}})"},
    {"roots", R"({"key":"fs_roots","inputs":{"a":1,"b":2,"c":5}})"},
    {"list_pairs", R"({"key":"fs_pairs","inputs":{"n":6,"x":0.7}})"},
    {"list_index", R"({"key":"fs_series","inputs":{"n":5,"k":2}})"},
    {"list_long", R"({"key":"fs_series","inputs":{"n":60,"k":0.5}})"},
    {"list_paired_long", R"({"key":"fs_pairs","inputs":{"n":300,"x":0.01}})"},
    {"zone_grid", R"({"key":"fs_zone","inputs":{"x":2,"y":2}})"},
    {"prefix_growth", R"({"key":"fs_words","inputs":{"word":"heart rate"}})"},
    {"prefix_table", R"({"key":"fs_words","inputs":{"word":"lung","other":"blood"}})"},
    {"matrix_cells", R"({"key":"fs_matrix","inputs":{"s":2}})"},
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class FigureShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(FigureShapes, MatchTheirGoldens) {
  const ShapeCase& c = GetParam();
  clear_last_solve();
  const std::string list = figures_json(shapes_model(), c.request, still_clock);
  const std::string path = std::string(DWEM_TEST_DATA) + "/figure_shapes/" + c.name + ".json";
  if (const char* regen = std::getenv("DWEM_REGEN_FIGURE_GOLDENS"); regen != nullptr && std::string(regen) == "1") {
    std::ofstream(path, std::ios::binary) << list << '\n';
  }
  EXPECT_EQ(list + "\n", read_file(path)) << c.name;
  if (const char* dir = std::getenv("DWEM_FIGURE_SVG_DIR")) {
    const JsonParseResult parsed = parse_json(list);
    ASSERT_TRUE(parsed.ok());
    for (const JsonValue& figure : parsed.value().items()) {
      std::ofstream(std::string(dir) + "/" + c.name + "-" + figure.find("slug")->as_string() + ".svg")
          << figure.find("svg")->as_string();
    }
  }
}

// The case's name is what the test list and ctest show of it.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(Shapes, FigureShapes, ::testing::ValuesIn(kShapes));

}  // namespace
}  // namespace dwem
