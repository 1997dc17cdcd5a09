// The equation box's line breaking and the condition lines' fitting.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string_view>

#include "math/blocks.h"
#include "math/paint.h"
#include "math_corpus.h"
#include "math_fixture.h"
#include "math_raster.h"

namespace qelmor::math {
namespace {

using testing::lay;
using testing::runs;
using testing::test_fonts;
using testing::tree;

constexpr float kTol = 1e-3f;

float shaped_size(const MathBox& b) {
  const TextRun& r = *runs(b)[0];
  return r.imgui_size / test_fonts().line_per_em[static_cast<int>(FontFamily::MathItalic)];
}

TEST(EquationLines, AFormulaThatFitsIsOneLine) {
  const MathNode m = tree(R"j(["g", [["i", "a"], ["o", "="], ["i", "b"], ["s", 1.0], ["i", "c"]]])j");
  auto lines = equation_lines(test_fonts(), m, 300, 0xFF000000);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FLOAT_EQ(lines[0].width, layout_formula(test_fonts(), m, 21, 0xFF000000).width);
}

TEST(EquationLines, BreaksAtWideSpacesAndRejoinsWithOneEm) {
  // Three pieces of a letter and 5.03 em of narrower spaces, which never
  // break: too wide for 300 points together.
  const char* piece = R"j(["i", "x"], ["s", 0.95], ["s", 0.95], ["s", 0.95], ["s", 0.28], ["s", 0.95], ["s", 0.95])j";
  const std::string json = std::string(R"j(["g", [)j") + piece + R"j(, ["s", 1.0], )j" + piece +
                           R"j(, ["s", 1.0], )j" + piece + "]]";
  const MathNode m = tree(json);
  const float x = testing::run("x", TextFamily::MathItalic, 21).width;
  const float p = x + (5 * 0.95f + 0.28f) * 21;
  ASSERT_GT(layout_formula(test_fonts(), m, 21, 0).width, 300);
  auto lines = equation_lines(test_fonts(), m, 300, 0xFF000000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].width, p + 21 + p, 0.01f);
  EXPECT_NEAR(lines[1].width, p, 0.01f);
  EXPECT_NEAR(shaped_size(lines[0]), 21, kTol);
  // Narrower: one piece a line.
  EXPECT_EQ(equation_lines(test_fonts(), m, 2 * p, 0).size(), 3u);
  // A column under 80 points counts as 80: each line shrinks to at most 0.7.
  auto narrow = equation_lines(test_fonts(), m, 10, 0);
  ASSERT_EQ(narrow.size(), 3u);
  EXPECT_NEAR(narrow[0].width, 0.7f * p, 0.01f);
  EXPECT_NEAR(shaped_size(narrow[0]), 14.7f, kTol);
}

TEST(EquationLines, AWideSpaceAtTheStartOfAPieceStaysInIt) {
  std::string narrow_spaces;
  for (int i = 0; i < 8; ++i) narrow_spaces += R"j(, ["s", 0.98])j";
  const MathNode m = tree(R"j(["g", [["s", 1.0], ["i", "x"])j" + narrow_spaces + R"j(, ["s", 1.5], ["i", "y"])j" +
                          narrow_spaces + "]]");
  auto lines = equation_lines(test_fonts(), m, 300, 0);
  ASSERT_EQ(lines.size(), 2u);
  const float x = testing::run("x", TextFamily::MathItalic, 21).width;
  const float y = testing::run("y", TextFamily::MathItalic, 21).width;
  EXPECT_NEAR(lines[0].width, 21 + x + 8 * 0.98f * 21, 0.01f);
  // The 1.5-em space ended the first piece and is dropped.
  EXPECT_NEAR(lines[1].width, y + 8 * 0.98f * 21, 0.01f);
}

TEST(EquationLines, AFormulaThatIsNotAGroupShrinksToSevenTenths) {
  // 600 points wide at 21.
  const MathNode m = tree(R"j(["a", "bar", ["g", [["i", "x"], ["s", 20]]]])j");
  const float w = layout_formula(test_fonts(), m, 21, 0).width;
  auto lines = equation_lines(test_fonts(), m, 300, 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].width, 0.7f * w, 0.01f);
  // Shrunk only as far as it must.
  auto fitted = equation_lines(test_fonts(), m, 0.9f * w, 0);
  EXPECT_NEAR(fitted[0].width, 0.9f * w, 0.01f);
}

TEST(ConditionFormula, ShrinksToFitButNotBelowThreeQuarters) {
  // 200 points wide at 15.5.
  const MathNode m = tree(R"j(["a", "bar", ["s", 12.903226]])j");
  const float w = condition_formula(test_fonts(), m, 500, 0).width;
  EXPECT_NEAR(w, 200, 0.01f);
  EXPECT_NEAR(condition_formula(test_fonts(), m, 150, 0).width, 150, 0.01f);  // at 11.625
  EXPECT_NEAR(condition_formula(test_fonts(), m, 100, 0).width, 150, 0.01f);  // no smaller
  // Text style: a fraction's parts shrink.
  const MathBox f = condition_formula(test_fonts(), tree(R"j(["f", ["i", "a"], ["i", "b"]])j"), 500, 0);
  EXPECT_NEAR(shaped_size(f), 0.71f * 15.5f, kTol);
}

TEST(EquationText, SetsScriptsAtTheTopAndBottomOfTheLine) {
  const FontSet& f = test_fonts();
  const float line = f.imgui_size(FontFamily::Proportional, 20), small = f.imgui_size(FontFamily::Proportional, 13.2f);
  const EqLabel l = lay_out_equation_text(f, {{"D", 0}, {"b", 2}, {"2", 1}, {"x", 7}}, 500);
  ASSERT_EQ(l.words.size(), 4u);
  const ImFont* font = f.font(FontFamily::Proportional);
  const float d = font->CalcTextSizeA(line, FLT_MAX, 0, "D").x, b = font->CalcTextSizeA(small, FLT_MAX, 0, "b").x;
  EXPECT_EQ(l.words[0].size, line);
  EXPECT_EQ(l.words[0].y, 0);
  EXPECT_NEAR(l.words[1].x, d, kTol);
  EXPECT_EQ(l.words[1].size, small);
  EXPECT_NEAR(l.words[1].y, line - small, kTol);  // bottom-aligned
  EXPECT_NEAR(l.words[2].x, d + b, kTol);
  EXPECT_EQ(l.words[2].y, 0);                     // top-aligned
  EXPECT_EQ(l.words[3].size, line);               // any other style is normal
  EXPECT_NEAR(l.height, line, kTol);

  // Words wrap at the width; a word wider than the line stays whole.
  const EqLabel wrapped = lay_out_equation_text(f, {{"GFR = clearance of creatinine", 0}}, 120);
  ASSERT_EQ(wrapped.words.size(), 5u);
  EXPECT_EQ(wrapped.words[0].text, "GFR ");
  EXPECT_GT(wrapped.words.back().y, 0);
  EXPECT_EQ(wrapped.words.back().x, 0);
  EXPECT_NEAR(wrapped.height, wrapped.words.back().y + line, kTol);
  EXPECT_EQ(lay_out_equation_text(f, {}, 100).height, 0);
}

// A Dear ImGui context of the display size given, with the carried fonts in
// its built atlas; destroyed with the helper.
struct HeadlessContext {
  explicit HeadlessContext(ImVec2 display) : ctx(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60;
    fonts = install_fonts(*io.Fonts);
    io.Fonts->GetTexDataAsRGBA32(&tex, &tex_w, &tex_h);
  }
  ~HeadlessContext() { ImGui::DestroyContext(ctx); }
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;
  ImGuiContext* ctx;
  FontSet fonts;
  unsigned char* tex = nullptr;
  int tex_w = 0, tex_h = 0;
};

// The blocks in a window of a headless frame: each line takes a row of its
// height plus padding; a condition without a formula shows its text.
TEST(FormulaBlocks, DrawRowsIntoTheWindow) {
  const HeadlessContext headless(ImVec2(800, 600));
  const FontSet& fonts = headless.fonts;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(700, 500));
  ImGui::Begin("page");
  const MathNode eq = tree(R"j(["g", [["i", "a"], ["o", "="], ["f", ["i", "b"], ["i", "c"]]]])j");
  const MathBox line = layout_formula(fonts, eq, 21, 0);
  const float y0 = ImGui::GetCursorScreenPos().y;
  const int vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size;
  show_equation(fonts, eq, IM_COL32(0, 0, 0, 255));
  EXPECT_NEAR(ImGui::GetItemRectSize().y, line.ascent + line.descent + 4, kTol);
  EXPECT_NEAR(ImGui::GetItemRectSize().x, line.width, kTol);
  EXPECT_NEAR(ImGui::GetItemRectMin().y, y0, kTol);
  EXPECT_GT(ImGui::GetWindowDrawList()->VtxBuffer.Size, vertices);
  const MathNode cond = tree(R"j(["g", [["i", "x"], ["o", ">"], ["n", "0"]]])j");
  show_condition_line(fonts, IM_COL32(0, 0, 0, 255), IM_COL32(224, 48, 111, 255), &cond, "x > 0");
  const MathBox c = condition_formula(fonts, cond, 600, 0);
  EXPECT_NEAR(ImGui::GetItemRectSize().y, c.ascent + c.descent + 2, kTol);
  show_condition_line(fonts, IM_COL32(0, 0, 0, 255), IM_COL32(224, 48, 111, 255), nullptr, "a condition");
  EXPECT_NEAR(ImGui::GetItemRectSize().x, ImGui::CalcTextSize("a condition").x, kTol);
  ImGui::End();
  ImGui::Render();
}

// A condition without a formula wraps its text beside the bullet at blanks
// only: in a row that ends inside its number, where Dear ImGui's own wrap
// (which the page's cards turn on) breaks after "0.", the number goes whole
// onto the second line.
TEST(FormulaBlocks, AConditionTextKeepsItsNumberWhole) {
  const HeadlessContext headless(ImVec2(800, 600));
  const FontSet& fonts = headless.fonts;
  ImGui::NewFrame();
  const std::string_view text = "computed density 0.9-1.2";
  const float row = ImGui::CalcTextSize("computed density 0.9").x + 0.5f;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float text_x = style.WindowPadding.x + ImGui::CalcTextSize("\u2022").x + style.ItemSpacing.x;
  ImFont* font = ImGui::GetFont();
  const char* toolkit = font->CalcWordWrapPositionA(ImGui::GetFontSize() / font->FontSize, text.data(), text.data() + text.size(), row);
  ASSERT_EQ(std::string_view(text.data(), toolkit), "computed density 0.");
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(text_x + row + style.WindowPadding.x, 300));
  ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration);
  ImGui::PushTextWrapPos(0.0f);
  show_condition_line(fonts, IM_COL32(0, 0, 0, 255), IM_COL32(224, 48, 111, 255), nullptr, text);
  EXPECT_NEAR(ImGui::GetItemRectMin().x, text_x, kTol);
  EXPECT_NEAR(ImGui::GetItemRectSize().x, ImGui::CalcTextSize("computed density").x, kTol);
  EXPECT_NEAR(ImGui::GetItemRectSize().y, ImGui::CalcTextSize("computed density\n0.9-1.2").y, kTol);
  ImGui::PopTextWrapPos();
  ImGui::End();
  ImGui::Render();
}

// The A-a gradient's equation in a column too narrow for it, and conditions
// beside their bullets, painted into math_blocks.png (in the build tree's
// desktop/test-output) for a look: the equation breaks after its comma into
// two lines, and no stroke or glyph leaves its row.
TEST(FormulaBlocks, BreakTheEquationInANarrowColumn) {
  const HeadlessContext headless(ImVec2(420, 260));
  const FontSet& fonts = headless.fonts;
  ImGui::StyleColorsLight();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(420, 260));
  ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
  auto trees = dwem::parse_json(testing::kOwnTrees);
  const MathNode aa = std::move(read_math_node(trees.value().items()[0])).node();
  const float top = ImGui::GetCursorScreenPos().y;
  show_equation(fonts, aa, IM_COL32(29, 27, 38, 255));
  const float bottom = ImGui::GetItemRectMax().y;
  const auto lines = equation_lines(fonts, aa, ImGui::GetContentRegionAvail().x, 0);
  EXPECT_EQ(lines.size(), 2u);
  ImGui::Separator();
  const MathNode cond = tree(R"j(["g", [["n", "0"], ["o", "<"], ["_", ["i", "F"], ["g", [["r", "I"],
      ["_", ["r", "O"], ["g", [["n", "2"]]]]]]], ["o", "≤"], ["n", "1"]]])j");
  show_condition_line(fonts, IM_COL32(29, 27, 38, 255), IM_COL32(224, 48, 111, 255), &cond, "0 < FiO2 <= 1");
  show_condition_line(fonts, IM_COL32(29, 27, 38, 255), IM_COL32(224, 48, 111, 255), nullptr, "RQ > 0");
  ImGui::Separator();
  show_equation_text(fonts, {{"P", 0}, {"AO2", 2}, {" = F", 0}, {"IO2", 2}, {"(P", 0}, {"atm", 2}, {" − P", 0},
                             {"H2O", 2}, {") − P", 0}, {"aCO2", 2}, {"/RQ, V", 0}, {"2", 1}},
                     IM_COL32(29, 27, 38, 255));
  ImGui::End();
  ImGui::Render();
  testing::Image image(420, 260, IM_COL32(255, 255, 255, 255));
  testing::rasterise(*ImGui::GetDrawData(), headless.tex, headless.tex_w, headless.tex_h, image);
  EXPECT_TRUE(image.write_png(QELMOR_TEST_OUTPUT "/math_blocks.png"));
  float height = 0;
  for (const MathBox& l : lines) height += l.ascent + l.descent + 4;
  EXPECT_NEAR(bottom - top, height + ImGui::GetStyle().ItemSpacing.y, 1.0f);  // rows start on whole pixels
}

}  // namespace
}  // namespace qelmor::math
