/*
 * Turns JSON text into formula trees and laid-out boxes for the tests, all through one context
 * over a font set built on first use, and picks items out of a box as pointers that stay valid
 * only while that box lives.
 */
#include "math_fixture.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "json/json.h"

namespace qelmor::math::testing {

const FontSet& test_fonts() {
  static const FontSet set = [] {
    auto* atlas = new ImFontAtlas();  // lives as long as the process
    FontSet s = install_fonts(*atlas);
    atlas->Build();
    return s;
  }();
  return set;
}

MathContext test_context() { return MathContext{&test_fonts(), 0xFF000000, 0xFF000000}; }

MathNode tree(std::string_view json) {
  auto parsed = dwem::parse_json(json);
  EXPECT_TRUE(parsed.ok()) << json;
  // The failure above is not fatal, so the caller goes on with an empty node.
  if (!parsed.ok()) return MathNode{};
  MathRead r = read_math_node(parsed.value());
  EXPECT_TRUE(r.ok()) << json << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).node() : MathNode{};
}

MathBox lay(std::string_view json, float size, bool display, float base_size) {
  return layout_math_node(test_context(), tree(json), MathStyle{size, base_size > 0 ? base_size : size, display});
}

MathBox run(std::string_view text, TextFamily family, float size) {
  return layout_math_text(test_context(), text, family, size, 0xFF000000);
}

std::vector<const TextRun*> runs(const MathBox& box) { return items_of<TextRun>(box); }

const TextRun* find_run(const MathBox& box, std::string_view text, int nth) {
  for (const TextRun* r : runs(box)) {
    // nth counts down only on a matching text, so 1 finds the second match.
    if (r->text == text && nth-- == 0) return r;
  }
  return nullptr;
}

}  // namespace qelmor::math::testing
