// Fences drawn to a height, delimited groups that grow with their body, and
// matrices.
#include <gtest/gtest.h>

#include "math_fixture.h"

namespace qelmor::math {
namespace {

using testing::find_run;
using testing::items_of;
using testing::lay;
using testing::run;
using testing::runs;
using testing::test_context;

// An absolute slack in points, since sums of several float widths can drift past the few units in
// the last place that EXPECT_FLOAT_EQ allows.
constexpr float kTol = 1e-3f;

TEST(StretchedFence, DrawsParenthesesAsArcs) {
  MathBox open = layout_stretched_fence(test_context(), "(", 30, 10, 20);
  EXPECT_FLOAT_EQ(open.width, 9);
  EXPECT_FLOAT_EQ(open.ascent, 30);
  EXPECT_FLOAT_EQ(open.descent, 10);
  auto arc = items_of<PolylineItem>(open);
  ASSERT_EQ(arc.size(), 1u);
  // 34 floats are 17 points of x, y pairs, so indices 16 and 17 hold the middle point and 32 and
  // 33 the last.
  ASSERT_EQ(arc[0]->xy.size(), 34u);
  EXPECT_FLOAT_EQ(arc[0]->stroke, 1.5f);
  EXPECT_NEAR(arc[0]->xy[0], 6.3f, kTol);
  EXPECT_NEAR(arc[0]->xy[1], -30, kTol);
  EXPECT_NEAR(arc[0]->xy[16], 2.25f, kTol);
  EXPECT_NEAR(arc[0]->xy[17], -10, kTol);
  EXPECT_NEAR(arc[0]->xy[32], 6.3f, kTol);
  EXPECT_NEAR(arc[0]->xy[33], 10, kTol);
  MathBox close = layout_stretched_fence(test_context(), ")", 30, 10, 20);
  EXPECT_NEAR(items_of<PolylineItem>(close)[0]->xy[0], 2.7f, kTol);
  EXPECT_NEAR(items_of<PolylineItem>(close)[0]->xy[16], 6.75f, kTol);
}

TEST(StretchedFence, StrokesEveryKnownFence) {
  // Points (x as a fraction of the width, y as top 0, middle 1, bottom 2).
  struct Case {
    const char* fence;
    // One inner list for each polyline, flattened to x, y, x, y. The y is a level written as a
    // float, which the loop turns into an index of ys. Points are compared by index, so their
    // order counts too.
    std::vector<std::vector<float>> lines;
  };
  const Case cases[] = {
      {"[", {{0.8f, 0, 0.35f, 0, 0.35f, 2, 0.8f, 2}}},
      {"]", {{0.2f, 0, 0.65f, 0, 0.65f, 2, 0.2f, 2}}},
      {"⌈", {{0.8f, 0, 0.35f, 0, 0.35f, 2}}},
      {"⌊", {{0.35f, 0, 0.35f, 2, 0.8f, 2}}},
      {"⌉", {{0.2f, 0, 0.65f, 0, 0.65f, 2}}},
      {"⌋", {{0.65f, 0, 0.65f, 2, 0.2f, 2}}},
      {"|", {{0.5f, 0, 0.5f, 2}}},
      {"‖", {{0.35f, 0, 0.35f, 2}, {0.65f, 0, 0.65f, 2}}},
      {"⟨", {{0.8f, 0, 0.25f, 1, 0.8f, 2}}},
      {"⟩", {{0.2f, 0, 0.75f, 1, 0.2f, 2}}},
  };
  const float W = 9, ys[] = {-30, -10, 10};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fence);
    MathBox f = layout_stretched_fence(test_context(), c.fence, 30, 10, 20);
    auto lines = items_of<PolylineItem>(f);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
      ASSERT_EQ(lines[l]->xy.size(), c.lines[l].size());
      for (std::size_t i = 0; i < c.lines[l].size(); i += 2) {
        EXPECT_NEAR(lines[l]->xy[i], c.lines[l][i] * W, kTol);
        EXPECT_NEAR(lines[l]->xy[i + 1], ys[static_cast<int>(c.lines[l][i + 1])], kTol);
      }
    }
  }
}

TEST(StretchedFence, CurlsBracesAndFallsBackToTextForOthers) {
  MathBox brace = layout_stretched_fence(test_context(), "{", 30, 10, 20);
  auto b = items_of<PolylineItem>(brace)[0];
  // 49 points, so xy[24] belongs to point 12, a quarter of the way along, xy[48] to the middle
  // point and xy[96] to the last.
  ASSERT_EQ(b->xy.size(), 98u);
  EXPECT_NEAR(b->xy[0], 0.82f * 9, kTol);    // curls out at the ends
  EXPECT_NEAR(b->xy[48], 0.08f * 9, kTol);   // points in at the middle
  EXPECT_NEAR(b->xy[49], -10, kTol);
  EXPECT_NEAR(b->xy[24], 0.45f * 9, kTol);   // straight in between
  EXPECT_NEAR(b->xy[96], 0.82f * 9, kTol);
  MathBox mirrored = layout_stretched_fence(test_context(), "}", 30, 10, 20);
  EXPECT_NEAR(items_of<PolylineItem>(mirrored)[0]->xy[48], 0.92f * 9, kTol);

  MathBox other = layout_stretched_fence(test_context(), "⟪", 30, 10, 20);
  ASSERT_EQ(runs(other).size(), 1u);
  EXPECT_EQ(runs(other)[0]->text, "⟪");
  // A fence set as text keeps the ascent of a line at size 20, 10.8, and does not grow to the 30
  // asked for.
  EXPECT_FLOAT_EQ(other.ascent, 0.54f * 20);

  // The stroke never thins below 1.3 points.
  EXPECT_FLOAT_EQ(items_of<PolylineItem>(layout_stretched_fence(test_context(), "|", 5, 5, 10))[0]->stroke, 1.3f);
  // The stroke follows the size and not the height, which is 10 in both calls: 0.075 × 30 = 2.25
  // here, while 0.075 × 10 = 0.75 above is raised to 1.3.
  EXPECT_FLOAT_EQ(items_of<PolylineItem>(layout_stretched_fence(test_context(), "|", 5, 5, 30))[0]->stroke, 2.25f);
}

// Each bracket stands 0.04 em = 0.8 from the body. The extents are the brackets' own, 0.74 and
// 0.22 em, as they exceed the 10.8 and 0.4 of the x.
TEST(Delimited, UsesTheFontsBracketsAroundALineOfText) {
  MathBox d = lay(R"j(["d", "(", ")", ["g", [["i", "x"]]]])j", 20);
  EXPECT_TRUE(items_of<PolylineItem>(d).empty());
  const float open = run("(", TextFamily::Math, 20).width, x = run("x", TextFamily::MathItalic, 20).width;
  ASSERT_NE(find_run(d, "("), nullptr);
  EXPECT_NEAR(find_run(d, "x")->x, open + 0.8f, kTol);
  EXPECT_NEAR(find_run(d, ")")->x, open + 0.8f + x + 0.8f, kTol);
  EXPECT_NEAR(d.width, open + x + 1.6f + run(")", TextFamily::Math, 20).width, kTol);
  EXPECT_FLOAT_EQ(d.ascent, 14.8f);
  EXPECT_FLOAT_EQ(d.descent, 4.4f);
}

TEST(Delimited, DrawsFencesAroundATallBody) {
  const char* body = R"j(["g", [["f", ["g", [["n", "1"]]], ["g", [["n", "2"]]]]]])j";
  const MathBox b = lay(body, 20);
  MathBox d = lay(std::string(R"j(["d", "(", ")", )j") + body + "]", 20);
  auto fences = items_of<PolylineItem>(d);
  ASSERT_EQ(fences.size(), 2u);
  EXPECT_EQ(fences[0]->xy.size(), 34u);
  // 0.08 em beyond the body.
  EXPECT_NEAR(fences[0]->xy[1], -(b.ascent + 1.6f), kTol);
  EXPECT_NEAR(fences[0]->xy[33], b.descent + 1.6f, kTol);
  // The closing arc starts at 0.3 of its own 9 points, after the opening fence, the body and a gap
  // of 0.1 em = 2 on each side of the body.
  EXPECT_NEAR(fences[1]->xy[0], 9 + 2 + b.width + 2 + 0.3f * 9, kTol);
  EXPECT_NEAR(d.width, 9 + 2 + b.width + 2 + 9, kTol);
  EXPECT_NEAR(d.ascent, b.ascent + 1.6f, kTol);
  EXPECT_GT(b.ascent, 20);  // the case is tall
}

TEST(Delimited, EmptyAndUnknownFences) {
  const float x = run("x", TextFamily::MathItalic, 20).width;
  MathBox half = lay(R"j(["d", "", ")", ["g", [["i", "x"]]]])j", 20);
  EXPECT_NEAR(find_run(half, "x")->x, 1 + 0.8f, kTol);  // 0.05 em and the gap
  EXPECT_NEAR(half.width, 1.8f + x + 0.8f + run(")", TextFamily::Math, 20).width, kTol);
  MathBox none = lay(R"j(["d", "", "", ["g", [["i", "x"]]]])j", 20);
  EXPECT_NEAR(none.width, 1 + 0.8f + x + 0.8f + 1, kTol);

  // The body is a fraction, as in the tall case above, yet these two fences have no strokes and so
  // stay text runs.
  MathBox angle = lay(R"j(["d", "⟪", "⟫", ["f", ["n", "1"], ["n", "2"]]])j", 20);
  EXPECT_TRUE(items_of<PolylineItem>(angle).empty());
  EXPECT_NE(find_run(angle, "⟪"), nullptr);
  EXPECT_NE(find_run(angle, "⟫"), nullptr);
}

// The second row is one cell short, so the second column is as wide as its single cell.
TEST(Matrix, CentresCellsInColumnsBetweenDrawnFences) {
  MathBox m = lay(R"j(["m", [[["n", "1"], ["n", "2"]], [["n", "3"]]], "(", ")"])j", 20);
  const float w1 = run("1", TextFamily::Math, 20).width, w2 = run("2", TextFamily::Math, 20).width;
  const float w3 = run("3", TextFamily::Math, 20).width;
  const float c0 = std::max(w1, w3), c1 = w2;
  // Fence 9 wide, then 0.18 em.
  const float left = 9 + 3.6f;
  EXPECT_NEAR(find_run(m, "1")->x, left + (c0 - w1) / 2, kTol);
  EXPECT_NEAR(find_run(m, "2")->x, left + c0 + 16, kTol);
  EXPECT_NEAR(find_run(m, "3")->x, left + (c0 - w3) / 2, kTol);
  EXPECT_NEAR(m.width, left + c0 + 16 + c1 + 3.6f + 9, kTol);
  // Rows: ascent 14.8 (digits), descent 4 (0.2 em floor); H = 2 × 18.8 + 5.6.
  const float H = 2 * 18.8f + 5.6f, top = 0.5f * H + 6;
  // The run's place when set alone; subtracting it leaves the row's baseline. H = 43.2 and top =
  // 27.6, so the baselines lie at -12.8 and 11.6, and the rows are centred on the math axis, 6
  // above the matrix's baseline.
  const float b = runs(run("1", TextFamily::Math, 20))[0]->y;
  EXPECT_NEAR(find_run(m, "1")->y - b, -top + 14.8f, kTol);
  EXPECT_NEAR(find_run(m, "3")->y - b, -top + 18.8f + 5.6f + 14.8f, kTol);
  auto fences = items_of<PolylineItem>(m);
  ASSERT_EQ(fences.size(), 2u);
  EXPECT_NEAR(fences[0]->xy[1], -(top + 1.2f), kTol);
  // The fences reach 0.06 em = 1.2 beyond the rows at both ends, from -28.8 to 16.8.
  EXPECT_NEAR(fences[0]->xy[33], H - top + 1.2f, kTol);
  EXPECT_NEAR(m.ascent, top + 1.2f, kTol);
}

TEST(Matrix, ColumnGapsFollowTheAlignment) {
  struct Case {
    const char* align;
    std::vector<float> gaps_em;
    std::vector<int> side;  // -1 left, 0 centre, 1 right in a wider column
  };
  // "r" alone centres its columns just like "c". "rl" alternates right and left, with 1 em inside
  // a right-left pair and no gap between pairs.
  const Case cases[] = {{"c", {0.8f, 0.8f, 0.8f}, {0, 0, 0, 0}},
                        {"r", {0.8f, 0.8f, 0.8f}, {0, 0, 0, 0}},
                        {"l", {1, 1, 1}, {-1, -1, -1, -1}},
                        {"rl", {1, 0, 1}, {1, -1, 1, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    // The second row's cells are wider than the first's.
    MathBox m = lay(std::string(R"j(["m", [[["n", "1"], ["n", "2"], ["n", "3"], ["n", "4"]],)j") +
                        R"j([["n", "55"], ["n", "66"], ["n", "77"], ["n", "88"]]], "", "", ")j" + c.align + "\"]",
                    20);
    // One width serves all columns, so the sums hold only while the digits share one advance.
    const float narrow = run("1", TextFamily::Math, 20).width, wide = run("55", TextFamily::Math, 20).width;
    float x = 0;
    const char* first[] = {"1", "2", "3", "4"};
    const char* second[] = {"55", "66", "77", "88"};
    for (int j = 0; j < 4; ++j) {
      const float spare = wide - narrow;
      const float off = c.side[j] < 0 ? 0 : c.side[j] > 0 ? spare : spare / 2;
      EXPECT_NEAR(find_run(m, first[j])->x, x + off, kTol) << j;
      EXPECT_NEAR(find_run(m, second[j])->x, x, kTol) << j;
      x += wide + (j < 3 ? c.gaps_em[j] * 20 : 0);
    }
    EXPECT_NEAR(m.width, x, kTol);  // no fences, no spaces
    EXPECT_TRUE(items_of<PolylineItem>(m).empty());
  }
}

TEST(Matrix, OneFenceAndNoRows) {
  MathBox open_only = lay(R"j(["m", [[["n", "1"]]], "[", ""])j", 20);
  const float w = run("1", TextFamily::Math, 20).width;
  EXPECT_EQ(items_of<PolylineItem>(open_only).size(), 1u);
  // With a fence on one side, the 0.18 em = 3.6 space stays on both sides; with no fence at all it
  // goes, as in the test above.
  EXPECT_NEAR(open_only.width, 9 + 3.6f + w + 3.6f, kTol);
  MathBox close_only = lay(R"j(["m", [[["n", "1"]]], "", "]"])j", 20);
  EXPECT_NEAR(find_run(close_only, "1")->x, 3.6f, kTol);
  EXPECT_NEAR(close_only.width, 3.6f + w + 3.6f + 9, kTol);

  MathBox empty = lay(R"j(["m", [], "", ""])j", 20);
  EXPECT_EQ(empty.width, 0);
  // With no rows H is 0 and the top lies on the axis, 6 above the baseline. The bottom, H - top,
  // would be -6, so the descent stops at 0.
  EXPECT_FLOAT_EQ(empty.ascent, 6);
  EXPECT_EQ(empty.descent, 0);
  MathBox fenced = lay(R"j(["m", [], "(", ")"])j", 20);
  EXPECT_NEAR(fenced.width, 9 + 3.6f + 3.6f + 9, kTol);
  EXPECT_NEAR(fenced.ascent, 6 + 1.2f, kTol);

  // Cells are set outside display style, so a fraction in a cell shrinks.
  MathBox cell = lay(R"j(["m", [[["f", ["n", "1"], ["n", "2"]]]], "", ""])j", 20);
  // Dividing by the line height per em turns Dear ImGui's size back into points: 0.71 × 20 = 14.2.
  EXPECT_NEAR(runs(cell)[0]->imgui_size / testing::test_fonts().line_per_em[static_cast<int>(FontFamily::Math)],
              14.2f, kTol);
}

}  // namespace
}  // namespace qelmor::math
