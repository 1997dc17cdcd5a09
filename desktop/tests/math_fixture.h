// What the formula tests share: the carried fonts in a built atlas (no window,
// no renderer), and trees written as JSON text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fonts.h"
#include "math/layout.h"
#include "math/math_node.h"

namespace qelmor::math::testing {

// The fonts, installed into an atlas of their own and built once per process.
const FontSet& test_fonts();
MathContext test_context();

// The tree of a JSON text that must read.
MathNode tree(std::string_view json);
MathBox lay(std::string_view json, float size, bool display = true, float base_size = 0);
// One text run laid out alone, for the widths that a composite adds up.
MathBox run(std::string_view text, TextFamily family, float size);

// The box's text runs, in item order.
std::vector<const TextRun*> runs(const MathBox& box);
const TextRun* find_run(const MathBox& box, std::string_view text, int nth = 0);
template <class T>
std::vector<const T*> items_of(const MathBox& box) {
  std::vector<const T*> out;
  for (const MathItem& i : box.items) {
    if (const T* t = std::get_if<T>(&i)) out.push_back(t);
  }
  return out;
}

}  // namespace qelmor::math::testing
