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

// A bullet, then the condition's formula, or its text when there is none.
void show_condition_line(const FontSet& fonts, Colour formula_colour, Colour bullet_colour, const MathNode* formula,
                         std::string_view text);

}  // namespace qelmor::math
