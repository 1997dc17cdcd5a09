// Formula layout: the boxes that a formula tree becomes and the routines that
// make them. Geometry is in points with y downwards and the baseline at y = 0;
// every length is a fixed multiple of the current size, so a formula scales as
// a whole. Layout is a pure function of the tree, the style, the colours and
// the fonts: nothing is cached between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fonts.h"
#include "math/math_node.h"

namespace qelmor::math {

// Colours as Dear ImGui keeps them (ImU32, 8-bit RGBA).
using Colour = std::uint32_t;

struct MathStyle {
  float size = 0;       // the current em, in points
  float base_size = 0;  // the formula's top-level size; the same down the tree
  bool display = false;

  // Scripts shrink by 0.71 a level but never below half the top-level size.
  float script_size() const;
  MathStyle script() const { return {script_size(), base_size, false}; }
};

struct MathContext {
  const FontSet* fonts = nullptr;
  Colour colour = 0xFFFFFFFF;       // every text run but prose
  Colour prose_colour = 0xFFFFFFFF;  // "t" nodes
};

// The font families a text run is set in; Prose is the interface's face.
enum class TextFamily : std::uint8_t { Math, MathItalic, MathBold, Prose };

// Drawing instructions, in the coordinates of the box that holds them.
struct TextRun {
  std::string text;
  const void* font = nullptr;  // the ImFont shaped with
  float imgui_size = 0;        // the Dear ImGui size it was shaped at
  Colour colour = 0;
  float x = 0, y = 0;          // top-left corner
};
struct RectItem {
  float x0, y0, x1, y1;  // filled
};
struct PolylineItem {
  std::vector<float> xy;  // x0, y0, x1, y1, ...; an open line
  float stroke;
};
struct DiscItem {
  float cx, cy, r;  // filled
};
struct RingItem {
  float cx, cy, r, stroke;  // outline
};
using MathItem = std::variant<TextRun, RectItem, PolylineItem, DiscItem, RingItem>;

// A laid-out formula or part of one: origin on the baseline at the left edge.
struct MathBox {
  std::vector<MathItem> items;
  float width = 0;
  float ascent = 0;   // above the baseline, positive upwards
  float descent = 0;  // below the baseline, positive downwards
  bool single_letter = false;  // the box of an "i" node of one character
};

// Moves the box's items by (dx, dy) onto the target and widens the target's
// ascent and descent to cover them; the width is the caller's.
void place_box(MathBox& target, MathBox&& box, float dx, float dy);

MathBox layout_math_node(const MathContext& ctx, const MathNode& node, const MathStyle& style);

MathBox layout_math_text(const MathContext& ctx, std::string_view text, TextFamily family, float size, Colour colour);
MathBox layout_math_row(const MathContext& ctx, const std::vector<MathNode>& children, const MathStyle& style);
MathBox layout_fraction(const MathContext& ctx, const MathNode& num, const MathNode& den, bool bar,
                        const MathStyle& style);
MathBox layout_radical(const MathContext& ctx, const MathNode& body, const MathNode* index, const MathStyle& style);
MathBox layout_scripts(const MathContext& ctx, const MathNode& base, const MathNode* sub, const MathNode* sup,
                       const MathStyle& style);
MathBox layout_large_operator(const MathContext& ctx, std::string_view op, const MathNode* lower,
                              const MathNode* upper, const MathStyle& style);
MathBox layout_accent(const MathContext& ctx, std::string_view name, const MathNode& body, const MathStyle& style);

// Fences drawn as strokes to a height, and the kinds that use them.
MathBox layout_stretched_fence(const MathContext& ctx, std::string_view fence, float up, float down, float size);
MathBox layout_delimited(const MathContext& ctx, std::string_view open, std::string_view close, MathBox body,
                         float size);
MathBox layout_matrix(const MathContext& ctx, const std::vector<std::vector<MathNode>>& rows, std::string_view open,
                      std::string_view close, std::string_view align, float size, float base_size);

}  // namespace qelmor::math
