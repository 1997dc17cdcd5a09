// Every figure kind of answers beyond plain numbers, rasterised in both
// themes: the engine's golden figures of its shapes model (files under
// dwem-engine/tests/data/figure_shapes) must each become a bitmap, and
// QELMOR_FIGURE_PNG_DIR receives them to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "figures_support.h"

namespace qelmor {
namespace {

TEST(FigureShapesRender, EveryGoldenFigureRasterisesInBothThemes) {
  const std::filesystem::path dir =
      std::filesystem::path(QELMOR_TEST_DATA) / ".." / ".." / ".." / "dwem-engine" / "tests" / "data" / "figure_shapes";
  std::size_t figures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const dwem::JsonParseResult list = dwem::parse_json(text.str());
    ASSERT_TRUE(list.ok()) << entry.path();
    for (const dwem::JsonValue& figure : list.value().items()) {
      ++figures;
      for (const bool dark : {false, true}) {
        const std::optional<FigureBitmap> bitmap = render_figure_svg(figure.find("svg")->as_string(), dark, 2.0f);
        ASSERT_TRUE(bitmap) << entry.path() << " " << figure.find("slug")->as_string();
        EXPECT_EQ(bitmap->width, 1040u);
        testing::write_png(*bitmap, entry.path().stem().string() + "-" + figure.find("slug")->as_string() +
                                        (dark ? "-dark" : "-light"));
      }
    }
  }
  EXPECT_GT(figures, 0u);
}

}  // namespace
}  // namespace qelmor
