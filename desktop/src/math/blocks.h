// The page's formula blocks: the equation box, whose formula is broken into
// lines at its wide spaces when the column is too narrow, and the lines of the
// conditions, whose formulas shrink to fit. The line breaking and fitting are
// plain functions; the show_ functions draw into the current Dear ImGui window.
#pragma once

#include <string_view>
#include <vector>

#include "math/layout.h"

namespace qelmor::math {

inline constexpr float kEquationSize = 21;
inline constexpr float kConditionSize = 15.5f;

// The equation's lines for a column `available` points wide (taken as at least
// 80): one line when it fits; otherwise a top-level group is cut into pieces at
// its spaces of 0.99 em or more and the pieces are filled greedily into lines
// joined by 1-em spaces. A line still too wide shrinks, to no less than 0.7 of
// its size.
std::vector<MathBox> equation_lines(const FontSet& fonts, const MathNode& math, float available, Colour colour);

// A condition's formula in text style, shrunk to fit `available` points (taken
// as at least 80) but to no less than 0.75 of its size.
MathBox condition_formula(const FontSet& fonts, const MathNode& formula, float available, Colour colour);

// Draws the equation's lines into the current window, each clipped to its row.
// The caller shows the equation's text instead when it has no tree that reads.
void show_equation(const FontSet& fonts, const MathNode& math, Colour colour);

// One piece of an equation's plain text: style 0 normal, 1 superscript, 2
// subscript.
struct EqSegment {
  std::string_view text;
  int style = 0;
};

// Where each word of an equation's plain text goes: normal text at 20 points
// fills the line; super- and subscripts at 13.2 points sit at its top and its
// bottom. Words wrap at `width`.
struct EqWord {
  std::string_view text;
  float x = 0, y = 0;  // top-left, from the label's top-left
  float size = 0;      // Dear ImGui size
};
struct EqLabel {
  std::vector<EqWord> words;
  float width = 0, height = 0;
};
EqLabel lay_out_equation_text(const FontSet& fonts, const std::vector<EqSegment>& segments, float width);

// The equation's plain text as one label, for a capability whose tree is
// missing or does not read.
void show_equation_text(const FontSet& fonts, const std::vector<EqSegment>& segments, Colour colour);

// A bullet, then the condition's formula, or its text when there is none; the
// text wraps at the region's edge, at blanks only, its lines beside the bullet.
void show_condition_line(const FontSet& fonts, Colour formula_colour, Colour bullet_colour, const MathNode* formula,
                         std::string_view text);

}  // namespace qelmor::math
