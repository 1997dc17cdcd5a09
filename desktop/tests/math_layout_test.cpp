// Layout of text runs, groups, fractions, radicals, scripts, large operators
// and accents: sizes, baselines and where the parts go.
#include <gtest/gtest.h>

#include <cmath>

#include "math_fixture.h"

namespace qelmor::math {
namespace {

using testing::find_run;
using testing::items_of;
using testing::lay;
using testing::run;
using testing::runs;
using testing::test_fonts;

constexpr float kTol = 1e-3f;

// The size a run was shaped at, in points (em).
float run_size(const TextRun& r, FontFamily f) { return r.imgui_size / test_fonts().line_per_em[static_cast<int>(f)]; }
// Where a run's baseline lies in its box.
float baseline_of(const TextRun& r, const TextRun& alone) { return r.y - alone.y; }

// The extents come from a character's class, not from its glyph: at size 20, "x" gives 10.8 and
// 0.4, "d" 14.8 and 0.4, "(" 14.8 and 4.4. Later tests build on these numbers, so a changed class
// shifts their expectations too. An empty text still gets the lowest pair and one run.
TEST(MathText, AscentAndDescentAreEstimatesByCharacter) {
  struct Case {
    const char* text;
    float ascent_em, descent_em;
  };
  const Case cases[] = {{"x", 0.54f, 0.02f}, {"A", 0.74f, 0.02f}, {"7", 0.74f, 0.02f}, {"Δ", 0.74f, 0.02f},
                        {"d", 0.74f, 0.02f}, {"(", 0.74f, 0.22f}, {"g", 0.54f, 0.22f}, {"ρ", 0.54f, 0.22f},
                        {",", 0.54f, 0.22f}, {")", 0.74f, 0.22f}, {"", 0.54f, 0.02f}, {"ac", 0.54f, 0.02f},
                        {"ln", 0.74f, 0.02f}, {"∑", 0.74f, 0.02f}, {"∫", 0.74f, 0.22f}, {"é", 0.54f, 0.02f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MathBox b = run(c.text, TextFamily::Math, 20);
    EXPECT_FLOAT_EQ(b.ascent, c.ascent_em * 20);
    EXPECT_FLOAT_EQ(b.descent, c.descent_em * 20);
    EXPECT_FALSE(b.single_letter);
    ASSERT_EQ(runs(b).size(), 1u);
  }
  EXPECT_EQ(run("", TextFamily::Math, 20).width, 0);
}

TEST(MathText, PutsTheTextBaselineOnTheBoxBaseline) {
  // DejaVu's ascent is 0.928 em; Dear ImGui rounds it to whole pixels of the
  // baked size.
  for (float size : {10.0f, 20.0f, 31.5f}) {
    MathBox b = run("x", TextFamily::MathItalic, size);
    // y is the top of the text line, negative because y grows downwards from the baseline. The
    // slack covers the rounding of the ascent to whole pixels.
    EXPECT_NEAR(runs(b)[0]->y, -0.93f * size, 0.03f * size);
    EXPECT_EQ(runs(b)[0]->x, 0);
    EXPECT_GT(b.width, 0.4f * size);
    EXPECT_LT(b.width, 0.7f * size);
  }
  EXPECT_FLOAT_EQ(runs(run("", TextFamily::Math, 20))[0]->y, -18.6f);  // no glyph
  // Widths scale with the size.
  EXPECT_NEAR(run("mmHg", TextFamily::Math, 30).width, 1.5f * run("mmHg", TextFamily::Math, 20).width, 0.01f);
}

TEST(MathText, FamiliesPickTheirFaces) {
  const FontSet& f = test_fonts();
  EXPECT_EQ(runs(lay(R"j(["i", "x"])j", 20))[0]->font, f.font(FontFamily::MathItalic));
  EXPECT_EQ(runs(lay(R"j(["n", "1"])j", 20))[0]->font, f.font(FontFamily::Math));
  EXPECT_EQ(runs(lay(R"j(["k", "v"])j", 20))[0]->font, f.font(FontFamily::MathBold));
  const MathBox prose = lay(R"j(["t", "if"])j", 20);
  EXPECT_EQ(runs(prose)[0]->font, f.font(FontFamily::Proportional));
  // Prose is set smaller than the formula around it, 0.94 × 20 = 18.8, and its ascent follows that
  // size: 0.74 × 18.8 = 13.912.
  EXPECT_NEAR(run_size(*runs(prose)[0], FontFamily::Proportional), 18.8f, kTol);  // 0.94 em
  EXPECT_FLOAT_EQ(prose.ascent, 0.74f * 18.8f);
}

// The flag counts characters and not bytes, as "α" is two bytes in UTF-8. It goes with the wider
// superscript offset and the shifted accent tested below, and a group around the letter loses it.
TEST(MathNodeLayout, OnlyAnIdentifierOfOneCharacterIsASingleLetter) {
  EXPECT_TRUE(lay(R"j(["i", "x"])j", 20).single_letter);
  EXPECT_TRUE(lay(R"j(["i", "α"])j", 20).single_letter);
  EXPECT_FALSE(lay(R"j(["i", "xy"])j", 20).single_letter);
  EXPECT_FALSE(lay(R"j(["i", ""])j", 20).single_letter);
  EXPECT_FALSE(lay(R"j(["g", [["i", "x"]]])j", 20).single_letter);
  EXPECT_FALSE(lay(R"j(["n", "1"])j", 20).single_letter);
}

TEST(MathNodeLayout, SpacesAreEmptyBoxesInEm) {
  MathBox s = lay(R"j(["s", 0.17])j", 20);
  EXPECT_TRUE(s.items.empty());
  EXPECT_FLOAT_EQ(s.width, 0.17f * 20);
  EXPECT_EQ(s.ascent, 0);
  EXPECT_EQ(s.descent, 0);
  // A negative space moves the pen back.
  const float a = run("a", TextFamily::MathItalic, 20).width, b = run("b", TextFamily::MathItalic, 20).width;
  MathBox row = lay(R"j(["g", [["i", "a"], ["s", -0.5], ["i", "b"]]])j", 20);
  // The pen moves back by 0.5 × 20 = 10, so the b starts 10 points inside the a's advance and the
  // row is narrower than its letters.
  EXPECT_NEAR(row.width, a - 10 + b, kTol);
  EXPECT_NEAR(find_run(row, "b")->x, a - 10, kTol);
  MathBox empty = lay(R"j(["g", []])j", 20);
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.ascent, 0);
  EXPECT_EQ(empty.descent, 0);
}

TEST(PlaceBox, MovesItemsAndWidensTheExtents) {
  MathBox target;
  MathBox part = run("x", TextFamily::Math, 20);
  const float y = runs(part)[0]->y;
  // The part is moved from here, which is why its run's y was saved first. A dy of -3 lifts the
  // part, so the ascent becomes 10.8 + 3 = 13.8, while its descent, 0.4 - 3 = -2.6, leaves the
  // target's 0 in place.
  place_box(target, std::move(part), 5, -3);
  EXPECT_FLOAT_EQ(runs(target)[0]->x, 5);
  EXPECT_FLOAT_EQ(runs(target)[0]->y, y - 3);
  EXPECT_FLOAT_EQ(target.ascent, 10.8f + 3);
  EXPECT_FLOAT_EQ(target.descent, 0);  // -2.6 below is not larger
  EXPECT_EQ(target.width, 0);          // left to the caller

  // A NaN extent must lose against a number on either side. std::max returns its first argument
  // when one of the two is NaN, so with a fixed argument order it would fail one of these cases.
  MathBox nan_side;
  nan_side.ascent = NAN;
  MathBox tall;
  tall.ascent = 7;
  place_box(nan_side, std::move(tall), 0, 0);
  EXPECT_EQ(nan_side.ascent, 7);
  MathBox keeps;
  keeps.ascent = 4;
  MathBox nan_box;
  nan_box.ascent = NAN;
  place_box(keeps, std::move(nan_box), 0, 0);
  EXPECT_EQ(keeps.ascent, 4);
}

// The spacing a group adds between its children, in em, for rows of texts.
TEST(MathRow, SpacesOperatorsWordsAndPunctuation) {
  struct Case {
    const char* json;
    // The row is laid out at size under a base size. At 14.2 under 20 and outside display style
    // the operator spacing drops to 0.6 of itself: 0.6 × 0.44 × 14.2 = 3.7488 points.
    float size, base;
    bool display;
    // The row's width less the widths of its children laid out alone, in em of the row's size. For
    // a − b at 20 that is 0.44 × 20 = 8.8 points.
    float extra_em;
  };
  const Case cases[] = {
      {R"j(["g", [["o", "−"], ["i", "x"]]])j", 20, 20, true, 0},  // unary at the start
      {R"j(["g", [["i", "a"], ["o", "−"], ["i", "b"]]])j", 20, 20, true, 0.44f},
      {R"j(["g", [["i", "a"], ["o", "−"], ["i", "b"]]])j", 14.2f, 20, false, 0.6f * 0.44f},  // in a script
      {R"j(["g", [["i", "a"], ["o", "−"], ["i", "b"]]])j", 14.2f, 20, true, 0.44f},  // display keeps full spacing
      {R"j(["g", [["i", "a"], ["o", "="], ["i", "b"]]])j", 20, 20, true, 0.56f},
      {R"j(["g", [["i", "a"], ["o", "="], ["i", "b"]]])j", 14.2f, 20, false, 0.6f * 0.56f},
      {R"j(["g", [["i", "a"], ["o", "="], ["o", "−"], ["i", "b"]]])j", 20, 20, true, 0.56f},  // unary after =
      {R"j(["g", [["r", "("], ["o", "−"], ["i", "b"]]])j", 20, 20, true, 0},
      {R"j(["g", [["r", ")"], ["o", "−"], ["i", "b"]]])j", 20, 20, true, 0.44f},
      {R"j(["g", [["p", ","], ["o", "+"], ["i", "b"]]])j", 20, 20, true, 0.17f},
      {R"j(["g", [["s", 0.28], ["o", "+"], ["i", "b"]]])j", 20, 20, true, 0},
      {R"j(["g", [["i", "a"], ["o", "≤"], ["i", "b"]]])j", 20, 20, true, 0.56f},
      {R"j(["g", [["o", "="], ["i", "b"]]])j", 20, 20, true, 0.56f},  // relations are never unary
      {R"j(["g", [["i", "a"], ["o", "−+"], ["i", "b"]]])j", 20, 20, true, 0.56f},
      {R"j(["g", [["r", "ln"], ["i", "x"]]])j", 20, 20, true, 0.2f},
      {R"j(["g", [["i", "a"], ["r", "ln"]]])j", 20, 20, true, 0.2f},
      {R"j(["g", [["r", "("], ["r", "ln"]]])j", 20, 20, true, 0},
      {R"j(["g", [["r", ")"], ["r", "ln"]]])j", 20, 20, true, 0.2f},
      {R"j(["g", [["r", "ln"], ["r", "ln"]]])j", 20, 20, true, 0},
      {R"j(["g", [["r", "atan2"], ["i", "x"]]])j", 20, 20, true, 0},
      {R"j(["g", [["r", "kcal/min"], ["i", "x"]]])j", 20, 20, true, 0},
      {R"j(["g", [["n", "2"], ["r", "mmHg"], ["n", "3"]]])j", 20, 20, true, 0.4f},
      {R"j(["g", [["i", "x"], ["p", ","], ["i", "y"]]])j", 20, 20, true, 0.17f},
      {R"j(["g", [["i", "x"], ["p", ","], ["i", "y"]]])j", 14.2f, 20, false, 0.17f},  // never reduced
      {R"j(["g", [5, ["i", "x"], "skip"]])j", 20, 20, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The value gets a variable of its own, since the loop below refers into it and the parse
    // result is a temporary.
    auto parsed = dwem::parse_json(c.json).value();
    // Children that are not nodes cannot come through the reader; lay out the
    // rest.
    MathNode row;
    row.kind = MathKind::Group;
    float sum = 0;
    for (const auto& child : parsed.items()[1].items()) {
      if (!child.is_array()) continue;
      MathRead r = read_math_node(child);
      ASSERT_TRUE(r.ok());
      // Each child is measured in the row's own style before it is moved into the row; after the
      // move the read result no longer holds it.
      sum += layout_math_node(testing::test_context(), r.node(), MathStyle{c.size, c.base, c.display}).width;
      row.parts.push_back(std::move(r).node());
    }
    MathBox box = layout_math_row(testing::test_context(), row.parts, MathStyle{c.size, c.base, c.display});
    EXPECT_NEAR(box.width, sum + c.extra_em * c.size, kTol);
  }
}

TEST(MathRow, PlacesAnOperatorBetweenItsGaps) {
  MathBox box = lay(R"j(["g", [["i", "a"], ["o", "="], ["i", "b"]]])j", 20);
  const float a = run("a", TextFamily::MathItalic, 20).width, eq = run("=", TextFamily::Math, 20).width;
  // The 0.56 em of a relation splits evenly: 0.28 × 20 = 5.6 on each side.
  EXPECT_NEAR(find_run(box, "=")->x, a + 5.6f, kTol);
  EXPECT_NEAR(find_run(box, "b")->x, a + 5.6f + eq + 5.6f, kTol);
  EXPECT_FLOAT_EQ(box.ascent, 0.74f * 20);  // "b" is tall
}

TEST(Fraction, DisplayStyleKeepsTheSizeOfItsParts) {
  MathBox f = lay(R"j(["f", ["g", [["n", "1"]]], ["g", [["n", "2"]]]])j", 20);
  const TextRun* one = find_run(f, "1");
  const TextRun* two = find_run(f, "2");
  ASSERT_TRUE(one && two);
  EXPECT_NEAR(run_size(*one, FontFamily::Math), 20, kTol);
  const MathBox alone = run("1", TextFamily::Math, 20);
  const float w = std::max(alone.width, run("2", TextFamily::Math, 20).width) + 4.8f;  // + 2 × 0.12 em
  EXPECT_NEAR(f.width, w, kTol);
  // Rule 1.1 thick on the axis (0.3 em), 0.06 em shorter than the box at each end.
  auto rules = items_of<RectItem>(f);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_NEAR(rules[0]->x0, 1.2f, kTol);
  EXPECT_NEAR(rules[0]->x1, w - 1.2f, kTol);
  EXPECT_NEAR(rules[0]->y0, -6.55f, kTol);
  EXPECT_NEAR(rules[0]->y1, -5.45f, kTol);
  // Numerator's lowest point (descent 0.4) 3.2 above the rule; denominator's
  // top (ascent 14.8) 3.2 below it.
  const float b = runs(alone)[0]->y;
  // The numerator's baseline comes to -10.15 and the denominator's to 12.55. Adding the 14.8
  // ascent to the one and the 0.4 descent to the other gives a box 24.95 above and 12.95 below.
  EXPECT_NEAR(baseline_of(*one, *runs(alone)[0]), -(6 + 0.55f + 3.2f + 0.4f), kTol);
  EXPECT_NEAR(two->y - b, -6 + 0.55f + 3.2f + 14.8f, kTol);
  EXPECT_NEAR(f.ascent, 6 + 0.55f + 3.2f + 0.4f + 14.8f, kTol);
  EXPECT_NEAR(f.descent, -6 + 0.55f + 3.2f + 14.8f + 0.4f, kTol);
}

TEST(Fraction, OutsideDisplayStyleShrinksItsParts) {
  struct Case {
    float size, base, part_size, rule;
  };
  // The parts take 0.71 of the size but no less than half the base: 20 under a base of 30 gives 15
  // instead of 14.2. The rule is 0.055 em but no thinner than 1: the 0.88 at size 16 becomes 1.0.
  for (const Case& c : {Case{20, 20, 14.2f, 1.1f}, Case{20, 30, 15, 1.1f}, Case{16, 16, 11.36f, 1.0f}}) {
    SCOPED_TRACE(c.size);
    MathBox f = lay(R"j(["f", ["g", [["n", "1"]]], ["g", [["n", "2"]]]])j", c.size, false, c.base);
    EXPECT_NEAR(run_size(*find_run(f, "1"), FontFamily::Math), c.part_size, kTol);
    auto rule = items_of<RectItem>(f)[0];
    EXPECT_NEAR(rule->y1 - rule->y0, c.rule, kTol);
    // The narrower gap, 0.1 em.
    const float desc = 0.02f * c.part_size;
    const float b = runs(run("1", TextFamily::Math, c.part_size))[0]->y;
    EXPECT_NEAR(find_run(f, "1")->y - b, -(0.3f * c.size + c.rule / 2 + 0.1f * c.size + desc), kTol);
  }
  // The number 0 as the last element takes the rule away, while false leaves it.
  EXPECT_TRUE(items_of<RectItem>(lay(R"j(["f", ["n", "1"], ["n", "2"], 0])j", 20)).empty());
  EXPECT_EQ(items_of<RectItem>(lay(R"j(["f", ["n", "1"], ["n", "2"], false])j", 20)).size(), 1u);
}

TEST(Radical, DrawsItsSignOverTheBody) {
  MathBox r = lay(R"j(["q", ["i", "x"]])j", 20);
  const float w = run("x", TextFamily::MathItalic, 20).width;
  // D = 10.8 + 3.2, v = 0.4 + 0.8, u = 12.4.
  auto signs = items_of<PolylineItem>(r);
  ASSERT_EQ(signs.size(), 1u);
  // Five points. The x values are 0, 0.18 and 0.48 of u = 12.4, then u itself and the bar's end;
  // the y values are 0.3 and 0.4 of D = 14 above the baseline, v = 1.2 below it, then D above. The
  // bar ends 1 point past the body, which starts at 13.4.
  const std::vector<float> want = {0, -4.2f, 2.232f, -5.6f, 5.952f, 1.2f, 12.4f, -14, 12.4f + w + 2, -14};
  ASSERT_EQ(signs[0]->xy.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(signs[0]->xy[i], want[i], kTol) << i;
  EXPECT_FLOAT_EQ(signs[0]->stroke, 1.2f);
  EXPECT_NEAR(find_run(r, "x")->x, 13.4f, kTol);
  EXPECT_NEAR(r.width, 12.4f + w + 3.2f, kTol);
  EXPECT_NEAR(r.ascent, 15.2f, kTol);
  EXPECT_NEAR(r.descent, 1.2f, kTol);
  EXPECT_FALSE(r.single_letter);
  // The items go index, sign, body.
  EXPECT_TRUE(std::holds_alternative<PolylineItem>(r.items[0]));
}

TEST(Radical, SetsItsIndexTwoScriptLevelsDown) {
  MathBox r = lay(R"j(["q", ["i", "x"], ["n", "3"]])j", 20);
  ASSERT_TRUE(std::holds_alternative<TextRun>(r.items[0]));
  const TextRun* three = find_run(r, "3");
  // max(0.71 × max(0.71 × 20, 10), 10)
  EXPECT_NEAR(run_size(*three, FontFamily::Math), 10.082f, kTol);
  const MathBox alone = run("3", TextFamily::Math, 10.082f);
  EXPECT_NEAR(three->y - runs(alone)[0]->y, -(2 + 0.15f * 14 + 0.02f * 10.082f), kTol);
  // The index may overlap the sign by 0.35 × 12.4 = 4.34 points; only the rest of its width pushes
  // the sign and the body to the right. An index narrower than that moves nothing, hence the 0.
  const float G = std::max(alone.width - 0.35f * 12.4f, 0.0f);
  EXPECT_NEAR(items_of<PolylineItem>(r)[0]->xy[0], G, kTol);
  EXPECT_NEAR(find_run(r, "x")->x, G + 13.4f, kTol);
}

TEST(Scripts, PlaceSuperscriptsAfterTheItalicCorrection) {
  struct Case {
    const char* json;
    const char* base;
    TextFamily family;
    // The gap before the superscript: 0.06 em after a single italic letter, 0.02 em in the other
    // cases, among them the same letter inside a group.
    float offset_em;
  };
  const Case cases[] = {{R"j(["^", ["i", "x"], ["g", [["n", "2"]]]])j", "x", TextFamily::MathItalic, 0.06f},
                        {R"j(["^", ["r", "ln"], ["g", [["n", "2"]]]])j", "ln", TextFamily::Math, 0.02f},
                        {R"j(["^", ["i", "xy"], ["g", [["n", "2"]]]])j", "xy", TextFamily::MathItalic, 0.02f},
                        {R"j(["^", ["g", [["i", "x"]]], ["g", [["n", "2"]]]])j", "x", TextFamily::MathItalic, 0.02f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    MathBox b = lay(c.json, 20);
    const float bw = run(c.base, TextFamily::Math == c.family ? TextFamily::Math : c.family, 20).width;
    const TextRun* two = find_run(b, "2");
    EXPECT_NEAR(run_size(*two, FontFamily::Math), 14.2f, kTol);
    EXPECT_NEAR(two->x, bw + c.offset_em * 20, kTol);
    // Raised by max(0.42 em, base ascent - 0.3 em, 0.02 × 14.2 + 0.25 em).
    const float base_asc = c.base == std::string("ln") ? 14.8f : 10.8f;
    // For x the first term wins, max(8.4, 4.8, 5.284) = 8.4; for "ln", with its taller base, the
    // second does, max(8.4, 8.8, 5.284) = 8.8.
    const float m = std::max({8.4f, base_asc - 6, 0.284f + 5});
    EXPECT_NEAR(two->y - runs(run("2", TextFamily::Math, 14.2f))[0]->y, -m, kTol);
    EXPECT_NEAR(b.width, bw + c.offset_em * 20 + run("2", TextFamily::Math, 14.2f).width + 0.8f, kTol);
    EXPECT_FALSE(b.single_letter);
  }
}

TEST(Scripts, LowerSubscriptsAndKeepAGapBetweenBoth) {
  const float x = run("x", TextFamily::MathItalic, 20).width;
  MathBox sub = lay(R"j(["_", ["i", "x"], ["g", [["i", "i"]]]])j", 20);
  const TextRun* i = find_run(sub, "i");
  const float bi = runs(run("i", TextFamily::MathItalic, 14.2f))[0]->y;
  EXPECT_NEAR(i->x, x + 0.4f, kTol);
  // The terms are 3.6, 1.6 and -3.332, so the plain minimum decides. 7.668 is the ascent of the i,
  // 0.54 × 14.2.
  EXPECT_NEAR(i->y - bi, 3.6f, kTol);  // max(0.18 em, 0.4 + 1.2, 7.668 - 11)

  // In a "^_" node the subscript comes before the superscript.
  MathBox both = lay(R"j(["^_", ["i", "x"], ["g", [["i", "i"]]], ["g", [["n", "2"]]]])j", 20);
  EXPECT_NEAR(find_run(both, "i")->y - bi, 5, kTol);  // at least 0.25 em with both
  EXPECT_NEAR(find_run(both, "2")->x, x + 1.2f, kTol);

  // A superscript that reaches far down pushes the subscript down until the
  // two are 0.12 em apart.
  MathBox tall = lay(R"j(["^_", ["i", "x"], ["g", [["i", "i"]]], ["g", [["f", ["n", "1"], ["n", "2"]]]]])j", 20);
  // Laid out as the node sets its superscript, at 14.2 under a base of 20 and outside display
  // style, or the rule and descent would not match.
  const MathBox P = lay(R"j(["g", [["f", ["n", "1"], ["n", "2"]]]])j", 14.2f, false, 20);
  const auto rule = items_of<RectItem>(tall)[0];
  const auto rule_alone = items_of<RectItem>(P)[0];
  const float sup_shift = rule->y0 - rule_alone->y0;  // -m
  const float sub_shift = find_run(tall, "i")->y - bi;  // r
  // Both terms are heights above the baseline: the superscript's lowest point less the subscript's
  // top.
  const float gap = (-sup_shift - P.descent) - (7.668f - sub_shift);
  EXPECT_NEAR(gap, 2.4f, kTol);
  // More than 5 shows that the gap moved the subscript, and not the 0.25 em minimum.
  EXPECT_GT(sub_shift, 5);
}

TEST(Scripts, SetPrimesCloseToTheBase) {
  const float F = run("F", TextFamily::MathItalic, 20).width;
  // A prime is set at 0.92 em = 18.4, not at the 14.2 of a script. It stands 0.17 em = 3.4 after
  // an italic letter and is raised by just 0.06 em = 1.2.
  const MathBox prime = run("′", TextFamily::Math, 18.4f);
  MathBox f = lay(R"j(["^", ["i", "F"], ["r", "′"]])j", 20);
  const TextRun* p = find_run(f, "′");
  EXPECT_NEAR(run_size(*p, FontFamily::Math), 18.4f, kTol);
  EXPECT_NEAR(p->x, F + 3.4f, kTol);
  EXPECT_NEAR(p->y - runs(prime)[0]->y, -1.2f, kTol);
  // Unlike an ordinary superscript, a prime adds no 0.8 after itself.
  EXPECT_NEAR(f.width, F + 3.4f + prime.width, kTol);
  EXPECT_FALSE(f.single_letter);
  EXPECT_EQ(runs(f).size(), 2u);

  // With a subscript: the prime first, the subscript after it at 0.02 em.
  MathBox ps = lay(R"j(["^_", ["i", "P"], ["g", [["i", "o"]]], ["r", "′"]])j", 20);
  const float P = run("P", TextFamily::MathItalic, 20).width;
  EXPECT_NEAR(find_run(ps, "o")->x, P + 3.4f + prime.width + 0.4f, kTol);

  // A group starting with a prime: the rest is the superscript, after the
  // prime, at 0.02 em since the prime ends the italic letter.
  MathBox pg = lay(R"j(["^", ["i", "x"], ["g", [["r", "′"], ["n", "2"]]]])j", 20);
  const float x = run("x", TextFamily::MathItalic, 20).width;
  EXPECT_NEAR(find_run(pg, "2")->x, x + 3.4f + prime.width + 0.4f, kTol);
  EXPECT_NEAR(run_size(*find_run(pg, "2"), FontFamily::Math), 14.2f, kTol);

  // After an upright base the prime sits 0.04 em away.
  MathBox pr = lay(R"j(["^", ["r", "ln"], ["g", [["r", "″"]]]])j", 20);
  EXPECT_NEAR(find_run(pr, "″")->x, run("ln", TextFamily::Math, 20).width + 0.8f, kTol);
}

TEST(LargeOperator, WordsTakeTheirWidthAndSymbolsGrow) {
  MathBox min = lay(R"j(["L", "min", null, null])j", 20);
  EXPECT_NEAR(min.width, run("min", TextFamily::Math, 20).width + 2, kTol);
  struct Case {
    const char* op;
    bool display;
    float shaped;
  };
  // In display style the sum is set at 1.45 times the size and the integral at 1.75; outside it,
  // at 1.1 and 1.25.
  for (const Case& c : {Case{"∑", true, 29}, Case{"∑", false, 22}, Case{"∫", true, 35}, Case{"∫", false, 25}}) {
    SCOPED_TRACE(std::string(c.op) + (c.display ? " display" : ""));
    MathBox b = lay(std::string(R"j(["L", ")j") + c.op + R"j(", null, null])j", 20, c.display);
    EXPECT_NEAR(run_size(*runs(b)[0], FontFamily::Math), c.shaped, kTol);
    // Centred on the math axis, 6 points up.
    EXPECT_NEAR((b.descent - b.ascent) / 2, -6, kTol);
  }
}

TEST(LargeOperator, TakesScriptsAsLimits) {
  const char* json = R"j(["_", ["L", "∑", null, null], ["g", [["i", "i"]]]])j";
  MathBox above = lay(json, 20, true);
  const MathBox sum = lay(R"j(["L", "∑", null, null])j", 20, true);
  // The operator's box includes 2 points of space that do not count when the limit is centred on
  // the symbol.
  const float ki = run("i", TextFamily::MathItalic, 14.2f).width, ks = sum.width - 2;
  const TextRun* i = find_run(above, "i");
  EXPECT_NEAR(i->x, (std::max(ks, ki) - ki) / 2, kTol);
  const float bi = runs(run("i", TextFamily::MathItalic, 14.2f))[0]->y;
  EXPECT_NEAR(i->y - bi, sum.descent + 2.4f + 7.668f, kTol);

  MathBox side = lay(json, 20, false);
  const MathBox small = lay(R"j(["L", "∑", null, null])j", 20, false);
  const float kw = small.width - 2.4f;
  EXPECT_NEAR(find_run(side, "i")->x, kw, kTol);
  EXPECT_NEAR(find_run(side, "i")->y - bi, small.descent - 2 + 0.5f * 7.668f, kTol);
  EXPECT_NEAR(side.width, kw + ki + 2.4f, kTol);

  // An integral's limits go at its side even in display style, the lower one
  // tucked under it.
  MathBox integral = lay(R"j(["L", "∫", ["n", "0"], ["n", "1"]])j", 20, true);
  const float iw = runs(integral)[0]->x + run("∫", TextFamily::Math, 35).width;
  EXPECT_NEAR(find_run(integral, "1")->x, iw, kTol);
  // The node's own limits come lower first, then upper. The lower one starts 0.18 em = 3.6 further
  // left.
  EXPECT_NEAR(find_run(integral, "0")->x, iw - 3.6f, kTol);
}

// The single letter shifts the dot by 0.08 em = 1.6 from the middle; in a group the same letter
// loses its flag and the dot stays at v / 2. The centre is at -(10.8 + 2) - 1.2 = -14, and the
// accent adds to the ascent but not to the width.
TEST(Accent, SkewsOverASingleItalicLetter) {
  const float v = run("v", TextFamily::MathItalic, 20).width;
  MathBox dot = lay(R"j(["a", "dot", ["i", "v"]])j", 20);
  auto discs = items_of<DiscItem>(dot);
  ASSERT_EQ(discs.size(), 1u);
  EXPECT_NEAR(discs[0]->cx, v / 2 + 1.6f, kTol);
  EXPECT_NEAR(discs[0]->cy, -(10.8f + 2) - 1.2f, kTol);
  EXPECT_NEAR(discs[0]->r, 1.1f, kTol);
  EXPECT_NEAR(dot.ascent, 10.8f + 6.4f, kTol);
  EXPECT_FLOAT_EQ(dot.width, v);
  EXPECT_FALSE(dot.single_letter);
  MathBox group = lay(R"j(["a", "dot", ["g", [["i", "v"]]]])j", 20);
  EXPECT_NEAR(items_of<DiscItem>(group)[0]->cx, v / 2, kTol);
}

TEST(Accent, ShapesByName) {
  // A bar over a body 10 em wide is clamped to 4 em.
  MathBox bar = lay(R"j(["a", "bar", ["s", 10]])j", 20);
  auto rect = items_of<RectItem>(bar)[0];
  EXPECT_NEAR(rect->x1 - rect->x0, 80, kTol);
  EXPECT_NEAR(rect->y1 - rect->y0, 1, kTol);
  // ... and over a narrow body it is at least 0.36 em.
  const MathBox narrow_bar = lay(R"j(["a", "bar", ["s", 0.1]])j", 20);
  // items_of returns pointers into the box, so the box needs a name; a temporary would be gone
  // after this statement. The body's 0.1 em = 2 points are raised to 0.36 × 20 = 7.2.
  auto narrow = items_of<RectItem>(narrow_bar)[0];
  EXPECT_NEAR(narrow->x1 - narrow->x0, 7.2f, kTol);
  struct Case {
    const char* name;
    // points is checked on the first polyline only. The empty name gives the same counts as the
    // tilde.
    std::size_t polylines, points, discs, rings;
  };
  const Case cases[] = {{"hat", 1, 3, 0, 0},  {"vec", 2, 2, 0, 0},    {"ddot", 0, 0, 2, 0},
                        {"ring", 0, 0, 0, 1}, {"tilde", 1, 13, 0, 0}, {"", 1, 13, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MathBox a = lay(std::string(R"j(["a", ")j") + c.name + R"j(", ["i", "x"]])j", 20);
    auto lines = items_of<PolylineItem>(a);
    ASSERT_EQ(lines.size(), c.polylines);
    if (c.polylines > 0) {
      EXPECT_EQ(lines[0]->xy.size(), 2 * c.points);
    }
    EXPECT_EQ(items_of<DiscItem>(a).size(), c.discs);
    EXPECT_EQ(items_of<RingItem>(a).size(), c.rings);
    // The accent is painted after its body.
    EXPECT_TRUE(std::holds_alternative<TextRun>(a.items[0]));
  }
  // The tilde rises first.
  const MathBox tilde_box = lay(R"j(["a", "tilde", ["i", "n"]])j", 20);
  auto tilde = items_of<PolylineItem>(tilde_box)[0];
  // With two floats a point, xy[7] is the y of the fourth point and xy[19] that of the tenth. A
  // smaller y is higher, so the curve goes above its starting height first and below it later.
  EXPECT_LT(tilde->xy[7], tilde->xy[1]);
  EXPECT_GT(tilde->xy[19], tilde->xy[1]);
}

}  // namespace
}  // namespace qelmor::math
