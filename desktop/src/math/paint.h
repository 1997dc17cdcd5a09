// Putting a laid-out formula on the screen, and measuring formulas without a
// window (the self-test's way of finding formulas that cannot be typeset).
#pragma once

#include <string>
#include <variant>

#include "json/json.h"
#include "math/layout.h"

struct ImDrawList;

namespace qelmor::math {

// Paints the box's items with their baseline origin at screen point (x, y).
// Text keeps the colour it was shaped with; rules, strokes and dots take
// `colour`.
void paint_math_box(ImDrawList& painter, float x, float y, const MathBox& box, Colour colour);

// Lays a tree out at the top level: display style, `colour` for text and prose.
// The font atlas must have been built.
MathBox layout_formula(const FontSet& fonts, const MathNode& node, float size, Colour colour);

struct FormulaSize {
  float width = 0, ascent = 0, descent = 0;
};

class FormulaMeasure {
 public:
  static FormulaMeasure success(FormulaSize s) { return FormulaMeasure(s); }
  static FormulaMeasure failure(std::string e) { return FormulaMeasure(std::move(e)); }
  bool ok() const { return r_.index() == 0; }
  const FormulaSize& size() const { return std::get<0>(r_); }
  const std::string& error() const { return std::get<1>(r_); }

 private:
  explicit FormulaMeasure(FormulaSize s) : r_(std::in_place_index<0>, s) {}
  explicit FormulaMeasure(std::string e) : r_(std::in_place_index<1>, std::move(e)) {}
  std::variant<FormulaSize, std::string> r_;
};

// Reads the JSON tree and lays it out at `size`, drawing nothing. Fails with the
// reader's error text, or with "empty or not finite: {w} x {asc}+{desc}" when
// the layout is 0 wide or less or any extent is not finite.
FormulaMeasure measure_formula(const FontSet& fonts, const dwem::JsonValue& node, float size);

// The shortest decimal text that reads back to the same float, never in
// exponent form: "10.8", "0", "NaN", "inf", "-inf".
std::string float_text(float v);

}  // namespace qelmor::math
