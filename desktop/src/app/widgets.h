// Small drawing helpers shared by the panels: styled labels, links, wrapping
// rows, a region narrowed to a column, equal columns and a busy spinner.
#pragma once

#include <imgui.h>

struct ImGuiWindow;

#include <functional>
#include <string_view>

#include "app/theme.h"

namespace qelmor {

// Vertical space of `points` between items, the item spacing included.
void space(float points);

// Whether Enter (either key) went down this frame, repeats included: a text
// box that loses focus on it then submits.
bool enter_pressed();

// A label in a style and colour (the text colour of the style when no colour).
void styled_text(const FontSet& fonts, TextStyle style, std::string_view text, const ImVec4* colour = nullptr,
                 bool wrap = true);
inline void styled_text(const FontSet& fonts, TextStyle style, std::string_view text, Rgb colour, bool wrap = true) {
  const ImVec4 c = colour.vec4();
  styled_text(fonts, style, text, &c, wrap);
}

// Wrapped text slanted like an italic: the program carries no italic sans
// face, so the glyphs of the regular one are sheared as they are drawn.
void italic_text(std::string_view text, ImVec4 colour);

// Text that reacts to clicks with a pointing hand and an underline on hover;
// its identity is `id_source` (which must stay the same from frame to frame),
// else its text.
bool link(std::string_view text, ImVec4 colour, const void* id_source = nullptr);

// Places the next item on the current line when it still fits there, else on
// the next line: wrapping rows of labels and links. The first item of a row
// calls it with `first`.
void wrap_next(float item_width, bool first);
float text_width(std::string_view text);

// Narrows the current window's content region to end at `right` (screen x)
// until destroyed, so that widgets sized to the available width and wrapped
// text stop there.
class RegionRight {
 public:
  explicit RegionRight(float right);
  ~RegionRight();
  RegionRight(const RegionRight&) = delete;
  RegionRight& operator=(const RegionRight&) = delete;

 private:
  ImGuiWindow* window_;  // the window narrowed, restored whatever window is current at the end
  float saved_work_ = 0, saved_content_ = 0;
};

// `count` items laid out `k` to a row in columns of equal width across the
// available width; `cell(i)` draws item i. Leaves `row_space` points after
// each row.
void equal_columns(int count, int k, float row_space, const std::function<void(int)>& cell);

// The busy indicator: a turning arc as tall as `size`.
void spinner(float size, ImU32 colour);

}  // namespace qelmor
