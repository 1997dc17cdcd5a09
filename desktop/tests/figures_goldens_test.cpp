// The figures of respiratory worked examples, byte for byte: the figure list
// JSON of each request, built as the compute worker builds it (solved and
// filed first) with a clock that never moves, against the golden files under
// tests/data/figures. QELMOR_REGEN_FIGURE_GOLDENS=1 rewrites them; look at
// the PNGs (QELMOR_FIGURE_PNG_DIR) before committing new ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "figures/build.h"
#include "figures_support.h"

namespace qelmor {
namespace {

struct GoldenCase {
  const char* name;
  const char* request;
};

// A sweep with its marked point; a sweep and the side-by-side fallback; two
// outputs of their own units; one sweep alone.
const GoldenCase kGoldens[] = {
    {"aa_gradient",
     R"({"key":"hp_aa_gradient","inputs":{"FiO2":"0.21","Patm":"101325 Pa","PH2O":"6266.15 Pa",)"
     R"("PaCO2":"5332.9 Pa","PaO2":"11999 Pa","RQ":"0.8"}})"},
    {"barometric_altitude", R"({"key":"hp_barometric_altitude","inputs":{"h":"3000 m"}})"},
    {"respiratory_mechanics",
     R"({"key":"hp_respiratory_mechanics","inputs":{"VT":"0.0005 m^3","Ppeak":"25","Pplat":"20","PEEP":"5",)"
     R"("flow":"0.001 m^3/s"}})"},
    {"severinghaus_saturation", R"({"key":"hp_severinghaus_saturation","inputs":{"PO2":"5332.9 Pa"}})"},
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class FigureGoldens : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(FigureGoldens, MatchByteForByte) {
  const GoldenCase& c = GetParam();
  testing::solve_and_remember(c.request);
  const std::string list = dwem::figures_json(dwem::physiology_model(), c.request, testing::still_clock);
  const std::string path = std::string(QELMOR_TEST_DATA) + "/figures/" + c.name + ".json";
  if (const char* regen = std::getenv("QELMOR_REGEN_FIGURE_GOLDENS"); regen != nullptr && std::string(regen) == "1") {
    std::ofstream(path, std::ios::binary) << list << '\n';
  }
  EXPECT_EQ(list + "\n", read_file(path)) << c.name;
  const dwem::JsonParseResult parsed = dwem::parse_json(list);
  ASSERT_TRUE(parsed.ok());
  for (const dwem::JsonValue& figure : parsed.value().items()) {
    for (const bool dark : {false, true}) {
      const std::optional<FigureBitmap> bitmap = render_figure_svg(figure.find("svg")->as_string(), dark, 2.0f);
      ASSERT_TRUE(bitmap);
      testing::write_png(*bitmap, figure.find("slug")->as_string() + (dark ? "-dark" : "-light"));
    }
  }
}

// The case's name is what the test list and ctest show of it.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(Respiratory, FigureGoldens, ::testing::ValuesIn(kGoldens));

}  // namespace
}  // namespace qelmor
