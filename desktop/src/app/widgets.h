// Small drawing helpers shared by the panels: wrapped and styled labels,
// links, wrapping rows, widgets of the interactive height, a region narrowed
// to a column, equal columns and a busy spinner.
#pragma once

#include <imgui.h>

struct ImGuiWindow;

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/theme.h"
#include "math/line_breaks.h"

namespace qelmor {

// Vertical space of `points` between items, the item spacing included.
void space(float points);

// Whether Enter (either key) went down this frame, repeats included: a text
// box that loses focus on it then submits.
bool enter_pressed();

// The wrapped label and the break finder under it, for the panels as for the
// typesetter's condition lines.
using math::TextLine;
using math::TextMeasure;
using math::break_lines;
using math::wrap_text;
using math::wrapped_text;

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
// else its text. It wraps as wrapped_text does and, being text, keeps the
// height of its lines rather than the interactive height.
bool link(std::string_view text, ImVec4 colour, const void* id_source = nullptr);

// Places the next item on the current line when it still fits there, else on
// the next line: wrapping rows of labels and links. The first item of a row
// calls it with `first`.
void wrap_next(float item_width, bool first);
float text_width(std::string_view text);

// Frame padding that makes a framed widget (button, text box, drop-down,
// header) in the current font at least kInteractiveHeight tall: `padding`
// with its vertical part raised as far as needed. Pushed until destroyed.
ImVec2 interactive_padding(ImVec2 padding, float font_size);
class InteractivePadding {
 public:
  explicit InteractivePadding(ImVec2 padding);
  InteractivePadding();  // the style's frame padding
  ~InteractivePadding();
  InteractivePadding(const InteractivePadding&) = delete;
  InteractivePadding& operator=(const InteractivePadding&) = delete;
};

// A button of the interactive height at least (and at least `size`).
bool button(const char* label, ImVec2 size = ImVec2(0, 0));

// A drop-down whose button is of the interactive height at least; true while
// its list is open, which ImGui::EndCombo then closes.
bool begin_combo(const char* id, const char* preview);

// A selectable label whose area (the one that reacts and is highlighted, item
// spacing included) is at least kInteractiveHeight tall, text centred in it.
bool selectable(const char* label, bool selected);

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
