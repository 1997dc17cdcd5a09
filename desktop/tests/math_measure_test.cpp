// Measuring formulas without a window, every formula of the model laid out,
// and formulas painted into a draw list and looked at as an image.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "data/model_document.h"
#include "json/json.h"
#include "lib.h"
#include "math/paint.h"
#include "math_corpus.h"
#include "math_fixture.h"
#include "math_raster.h"

namespace qelmor::math {
namespace {

using testing::run;
using testing::test_fonts;

// A parse failure is recorded with EXPECT because ASSERT needs a void function. The caller then
// goes on with a default value instead of stopping here.
dwem::JsonValue json(std::string_view text) {
  auto parsed = dwem::parse_json(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? parsed.value() : dwem::JsonValue();
}

TEST(MeasureFormula, GivesTheSizeOrTheFault) {
  // A space is given in multiples of the size: 1.0 at size 10 is 10 wide. It adds no height, so a
  // width alone is enough to count as a formula.
  FormulaMeasure space = measure_formula(test_fonts(), json(R"j(["s", 1.0])j"), 10);
  ASSERT_TRUE(space.ok());
  EXPECT_FLOAT_EQ(space.size().width, 10);
  EXPECT_EQ(space.size().ascent, 0);
  EXPECT_EQ(space.size().descent, 0);

  FormulaMeasure x = measure_formula(test_fonts(), json(R"j(["i", "x"])j"), 20);
  ASSERT_TRUE(x.ok());
  EXPECT_FLOAT_EQ(x.size().width, run("x", TextFamily::MathItalic, 20).width);
  // The vertical extents scale with the size: 0.54 × 20 = 10.8 above the baseline and 0.02 × 20 =
  // 0.4 below it.
  EXPECT_FLOAT_EQ(x.size().ascent, 10.8f);
  EXPECT_FLOAT_EQ(x.size().descent, 0.4f);

  struct Case {
    const char* json;
    float size;
    const char* error;
  };
  // Two kinds of fault share one error string. A tree that measures to nothing usable reports
  // width x ascent+descent, and a malformed tree names the node at fault. The empty text still has
  // its 10.8 of ascent, so a zero width alone is refused. A factor of -0.5 at size 20 gives -10,
  // and 1e300 is beyond float range and becomes inf.
  const Case faults[] = {
      {R"j(["g", []])j", 20, "empty or not finite: 0 x 0+0"},
      {R"j(["i", ""])j", 20, "empty or not finite: 0 x 10.8+0.39999998"},
      {R"j(["s", -0.5])j", 20, "empty or not finite: -10 x 0+0"},
      {R"j(["s", 1e300])j", 20, "empty or not finite: inf x 0+0"},
      {R"j(["q"])j", 20, "unknown node q with 0 arguments"},
      {R"j(["g", [["i", "x"], ["i"]]])j", 20, "i: text"},
      {R"j("x")j", 20, R"(not a node: "x")"},
  };
  for (const Case& c : faults) {
    SCOPED_TRACE(c.json);
    FormulaMeasure m = measure_formula(test_fonts(), json(c.json), c.size);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), c.error);
  }
  FormulaMeasure nan = measure_formula(test_fonts(), json(R"j(["i", "x"])j"), std::numeric_limits<float>::quiet_NaN());
  ASSERT_FALSE(nan.ok());
  // rfind with position 0 matches only at the start of the string, so just the prefix is pinned
  // and the numbers after it are left open.
  EXPECT_EQ(nan.error().rfind("empty or not finite: ", 0), 0u);
}

TEST(MeasureFormula, WritesNumbersAsShortestDecimals) {
  struct Case {
    float v;
    const char* text;
  };
  // The texts carry no exponent and no sign on zero, and use just enough digits to give the same
  // float back: a third needs eight, 0.33333334. For 1e20f the places after the significant digits
  // are filled with zeros, although the float itself is not exactly that number.
  const Case cases[] = {{0, "0"}, {-0.0f, "0"}, {10.8f, "10.8"}, {-10, "-10"}, {0.4f, "0.4"},
                        {1e-7f, "0.0000001"}, {3e10f, "30000000000"}, {NAN, "NaN"},
                        {INFINITY, "inf"}, {-INFINITY, "-inf"}, {1.0f / 3, "0.33333334"},
                        {1.5e-9f, "0.0000000015"}, {123456.79f, "123456.79"}, {1e20f, "100000000000000000000"}};
  for (const Case& c : cases) EXPECT_EQ(float_text(c.v), c.text);
}

// Every formula of the model, at the size of the equation box (display style)
// and of the condition lines (text style), and our own formulas that use every
// kind of node.
TEST(MeasureFormula, LaysOutEveryFormula) {
  for (const char* corpus : {testing::kModelTrees, testing::kOwnTrees}) {
    const dwem::JsonValue trees = json(corpus);
    ASSERT_TRUE(trees.is_array());
    // An empty or cut-down corpus would let the loop below pass without testing anything.
    ASSERT_GT(trees.items().size(), 4u);
    for (const dwem::JsonValue& t : trees.items()) {
      SCOPED_TRACE(dwem::write_json(t));
      for (float size : {21.0f, 15.5f}) {
        FormulaMeasure m = measure_formula(test_fonts(), t, size);
        ASSERT_TRUE(m.ok()) << m.error();
        EXPECT_GT(m.size().width, size);
        // No formula may be lower than a single run of letters, which at size 21 means at least
        // 11.34 above the baseline and 0.42 below.
        EXPECT_GE(m.size().ascent, 0.54f * size);
        EXPECT_GE(m.size().descent, 0.02f * size);
        MathRead r = read_math_node(t);
        const MathBox text_style =
            layout_math_node(testing::test_context(), r.node(), MathStyle{size, size, false});
        // Both halves are needed: infinity is greater than zero, so the comparison alone would let
        // it through.
        EXPECT_TRUE(std::isfinite(text_style.width) && text_style.width > 0);
      }
    }
  }
}

// Every equation and condition of the carried model document typesets at the
// page's two sizes.
TEST(MeasureFormula, LaysOutEveryFormulaOfTheModelDocument) {
  const ModelDocument& document = model_document(*find_model_descriptor(hp::kModelId));
  std::size_t equations = 0;
  std::size_t conditions = 0;
  for (const auto& [key, cap] : document.caps) {
    SCOPED_TRACE(key);
    if (cap.math) {
      ++equations;
      const FormulaMeasure m = measure_formula(test_fonts(), *cap.math, 21.0f);
      EXPECT_TRUE(m.ok()) << m.error();
    }
    for (const std::optional<dwem::JsonValue>& tree : cap.cond_math) {
      // Conditions without a tree are passed over and not counted, so the totals below tell how
      // many were really measured.
      if (!tree) continue;
      ++conditions;
      const FormulaMeasure m = measure_formula(test_fonts(), *tree, 15.5f);
      EXPECT_TRUE(m.ok()) << m.error();
    }
  }
  // The caps are counted exactly, so adding or removing one in the document means changing this
  // number. The two lower bounds catch trees that go missing, which the loop would otherwise skip
  // silently.
  EXPECT_EQ(document.caps.size(), 96u);
  EXPECT_GT(equations, 90u);
  EXPECT_GT(conditions, 100u);
}

// The self-test measures on several threads at once with one font set: a
// built atlas is only read.
TEST(MeasureFormula, GivesTheSameSizesOnEveryThread) {
  const dwem::JsonValue trees = json(testing::kModelTrees);
  // Filled on this thread before the workers start and only read by them afterwards, so it needs
  // no lock.
  std::vector<FormulaSize> alone;
  for (const dwem::JsonValue& t : trees.items()) alone.push_back(measure_formula(test_fonts(), t, 21).size());
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k) {
    // k is captured by value because the loop changes it while the threads run. Each worker writes
    // only to its own slot of mismatches, whose size is fixed beforehand.
    threads.emplace_back([&, k] {
      for (int round = 0; round < 20; ++round) {
        for (std::size_t i = 0; i < trees.items().size(); ++i) {
          const FormulaMeasure m = measure_formula(test_fonts(), trees.items()[i], 21);
          // Exact float comparison is intended, since the same tree and size must give the same
          // result. The ok() test comes first so that size() is not asked of a failed measure.
          if (!m.ok() || m.size().width != alone[i].width || m.size().ascent != alone[i].ascent) ++mismatches[k];
        }
      }
    });
  }
  // Joining comes before the counts are read, and also before the locals that the lambdas hold by
  // reference go away.
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(mismatches[k], 0);
}

// A Dear ImGui context without a renderer: the atlas is built, frames run and
// draw lists fill, and nothing is drawn to a screen.
class PaintTest : public ::testing::Test {
 protected:
  // The order matters: the context must exist before GetIO, and the fonts must be installed and
  // the atlas built before NewFrame. A null IniFilename keeps Dear ImGui from writing a settings
  // file during tests.
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.DeltaTime = 1.0f / 60;
    fonts_ = install_fonts(*io.Fonts);
    io.Fonts->GetTexDataAsRGBA32(&tex_, &tex_w_, &tex_h_);
    ImGui::NewFrame();
  }
  void TearDown() override { ImGui::DestroyContext(ctx_); }

  static constexpr int kWidth = 900, kHeight = 560;
  ImGuiContext* ctx_ = nullptr;
  FontSet fonts_;
  // Pixels owned by the font atlas, valid until the context is destroyed, so they are not freed
  // here.
  unsigned char* tex_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
};

TEST_F(PaintTest, EmptyTextAndZeroStrokesPaintNothing) {
  ImDrawList& dl = *ImGui::GetBackgroundDrawList();
  const MathContext ctx{&fonts_, IM_COL32(0, 0, 0, 255), IM_COL32(0, 0, 0, 255)};
  const int before = dl.VtxBuffer.Size;
  MathBox empty = layout_math_text(ctx, "", TextFamily::Math, 20, IM_COL32(0, 0, 0, 255));
  // The polyline of stroke 0 joins the box of the empty text, so one paint call covers both cases.
  empty.items.emplace_back(PolylineItem{{0, 0, 10, 10}, 0});
  paint_math_box(dl, 10, 10, empty, IM_COL32(0, 0, 0, 255));
  EXPECT_EQ(dl.VtxBuffer.Size, before);
  // The counter-check: a visible letter must add vertices, or the equality above would prove
  // nothing.
  paint_math_box(dl, 10, 10, layout_math_text(ctx, "x", TextFamily::Math, 20, IM_COL32(0, 0, 0, 255)),
                 IM_COL32(0, 0, 0, 255));
  EXPECT_GT(dl.VtxBuffer.Size, before);
}

// Paints a fraction, a root, matrices, fences and the A-a gradient's equation
// into an image (math_formulas.png in the build tree's desktop/test-output),
// and checks that ink falls inside each formula's box and nowhere else.
TEST_F(PaintTest, InkLandsInsideTheLaidOutBoxes) {
  const dwem::JsonValue own = json(testing::kOwnTrees);
  std::vector<dwem::JsonValue> formulas(own.items().begin(), own.items().end());
  formulas.push_back(json(R"j(["g", [["_", ["i", "C"], ["g", [["i", "x"]]]], ["o", "="],
      ["f", ["g", [["_", ["i", "U"], ["g", [["i", "x"]]]], ["a", "dot", ["g", [["i", "V"]]]]]],
            ["g", [["_", ["i", "P"], ["g", [["i", "x"]]]]]]]]])j"));
  ImDrawList& dl = *ImGui::GetBackgroundDrawList();
  const ImU32 ink = IM_COL32(29, 27, 38, 255);
  struct Placed {
    float x, y;
    MathBox box;
  };
  std::vector<Placed> placed;
  float y = 16;
  for (const dwem::JsonValue& f : formulas) {
    MathRead r = read_math_node(f);
    ASSERT_TRUE(r.ok()) << r.error();
    MathBox box = layout_formula(fonts_, r.node(), 21, ink);
    // y runs from the top of a formula to its baseline, where the box is painted, and then past
    // its descent and a gap of 18. With ascent 12 and descent 5, the first baseline is at 28 and
    // the next top at 51.
    y += box.ascent;
    paint_math_box(dl, 16, y, box, ink);
    placed.push_back({16, y, std::move(box)});
    // The box was moved into placed, so its descent is read from there.
    y += placed.back().box.descent + 18;
  }
  // Formulas that ran off the bottom of the image would lose ink unnoticed, so the stack has to
  // fit its height.
  ASSERT_LT(y, kHeight);
  // Render closes the frame, and GetDrawData has nothing valid to hand out before it.
  ImGui::Render();
  testing::Image image(kWidth, kHeight, IM_COL32(255, 255, 255, 255));
  testing::rasterise(*ImGui::GetDrawData(), tex_, tex_w_, tex_h_, image);
  ASSERT_TRUE(image.write_png(QELMOR_TEST_OUTPUT "/math_formulas.png"));

  // Glyphs may reach a little past the estimated extents; strokes half their
  // width.
  auto owner = [&](int px, int py) -> int {
    // The margin of 4 on either side uses 8 of the 18 between neighbours, so no pixel has two
    // owners and a strip of about 10 remains where ink counts as stray.
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const Placed& p = placed[i];
      const float m = 4;
      if (px >= p.x - m && px <= p.x + p.box.width + m && py >= p.y - p.box.ascent - m &&
          py <= p.y + p.box.descent + m) {
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  std::vector<int> inked(placed.size(), 0);
  int stray = 0;
  for (int py = 0; py < kHeight; ++py) {
    for (int px = 0; px < kWidth; ++px) {
      // The ink has 29 in this channel and the paper 255, so a threshold of 128 leaves out the
      // faint edges of strokes and glyphs.
      if (image.at(px, py)[0] > 128) continue;  // light
      const int o = owner(px, py);
      if (o < 0) {
        ++stray;
      } else {
        ++inked[o];
      }
    }
  }
  EXPECT_EQ(stray, 0);
  // A blank image would also have no stray ink, so each formula must show more than 100 dark
  // pixels of its own.
  for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_GT(inked[i], 100) << i;
}

}  // namespace
}  // namespace qelmor::math
