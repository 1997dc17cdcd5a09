/*
 * Builds small widgets on Dear ImGui, taking their sizes from the current font and style, so those
 * must be pushed before the call. Temporary changes are held by scope objects, InteractivePadding
 * and RegionRight, whose destructors undo them and which must therefore nest. The link and the
 * spinner reserve their space with an unseen item and paint over it; the slanted text instead
 * moves vertices that wrapped_text has just appended.
 */
#include "app/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace qelmor {

// Dear ImGui adds the item spacing after the dummy: 10 points with a spacing of 4 make a dummy of
// 6.
void space(float points) { ImGui::Dummy(ImVec2(0, std::max(points - ImGui::GetStyle().ItemSpacing.y, 0.0f))); }

bool enter_pressed() {
  const int enter = ImGui::GetKeyIndex(ImGuiKey_Enter);
  const int keypad = ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter);
  return (enter >= 0 && ImGui::IsKeyPressed(enter, true)) || (keypad >= 0 && ImGui::IsKeyPressed(keypad, true));
}

void styled_text(const FontSet& fonts, TextStyle style, std::string_view text, const ImVec4* colour, bool wrap) {
  ScopedTextStyle scoped(fonts, style);
  if (colour != nullptr) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
  if (wrap) {
    wrapped_text(text);
  } else {
    ImGui::PushTextWrapPos(-1.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
  }
  if (colour != nullptr) ImGui::PopStyleColor();
}

void italic_text(std::string_view text, ImVec4 colour) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const int first = dl->VtxBuffer.Size;
  const float top = ImGui::GetCursorScreenPos().y;
  const float line = ImGui::GetTextLineHeight();
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  wrapped_text(text);
  ImGui::PopStyleColor();
  // Each glyph is a quad of four vertices; all four lean by the height above
  // the bottom of the glyph's own line.
  for (int q = first; q + 3 < dl->VtxBuffer.Size; q += 4) {
    const float centre = (dl->VtxBuffer[q].pos.y + dl->VtxBuffer[q + 2].pos.y) / 2;
    // With top 100 and lines of 20, a centre at 127 gives floor(27 / 20) + 1 = 2 lines, so a
    // bottom of 140; a vertex 10 above it moves 2 to the right.
    const float bottom = top + (std::floor((centre - top) / line) + 1) * line;
    for (int v = q; v < q + 4; ++v) dl->VtxBuffer[v].pos.x += (bottom - dl->VtxBuffer[v].pos.y) * 0.2f;
  }
}

bool link(std::string_view text, ImVec4 colour, const void* id_source) {
  // Without an identity of its own a link is known by its text.
  if (id_source != nullptr) {
    ImGui::PushID(id_source);
  } else {
    ImGui::PushID(text.data(), text.data() + text.size());
  }
  // A title longer than the room left wraps onto further lines rather than
  // running past its card.
  const float room = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
  const std::string lines = wrap_text(text, room, ImGui::GetFont(), ImGui::GetFontSize());
  const ImVec2 size = ImGui::CalcTextSize(lines.data(), lines.data() + lines.size());
  // Read before the button moves the cursor on; the text is painted there afterwards.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Dear ImGui asserts on an invisible button of zero size, which empty text would give.
  const bool clicked = ImGui::InvisibleButton("##link", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 c = ImGui::ColorConvertFloat4ToU32(colour);
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, c, lines.data(), lines.data() + lines.size());
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    dl->AddLine(ImVec2(at.x, at.y + size.y - 1), ImVec2(at.x + size.x, at.y + size.y - 1), c, 1.0f);
  }
  ImGui::PopID();
  return clicked;
}

float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

void wrap_next(float item_width, bool first) {
  if (first) return;
  ImGui::SameLine();
  const float right = ImGui::GetContentRegionMaxAbs().x;
  // A cursor at 350 and a width of 80 pass an edge at 400, so NewLine undoes the SameLine; an
  // exact fit stays.
  if (ImGui::GetCursorScreenPos().x + item_width > right) ImGui::NewLine();
}

ImVec2 interactive_padding(ImVec2 padding, float font_size) {
  // A frame is as tall as the font size plus twice the vertical padding, so half the shortfall
  // goes above and half below.
  return ImVec2(padding.x, std::max(padding.y, (kInteractiveHeight - font_size) / 2));
}

InteractivePadding::InteractivePadding(ImVec2 padding) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, interactive_padding(padding, ImGui::GetFontSize()));
}

InteractivePadding::InteractivePadding() : InteractivePadding(ImGui::GetStyle().FramePadding) {}

InteractivePadding::~InteractivePadding() { ImGui::PopStyleVar(); }

bool button(const char* label, ImVec2 size) {
  InteractivePadding padding;
  return ImGui::Button(label, size);
}

bool begin_combo(const char* id, const char* preview) {
  // The list's window begins inside: the padding is popped there, which Dear
  // ImGui allows.
  InteractivePadding padding;
  return ImGui::BeginCombo(id, preview);
}

bool selectable(const char* label, bool selected) {
  // Dear ImGui widens a selectable's area by the item spacing around it.
  const float height = std::max(ImGui::GetFontSize(), kInteractiveHeight - ImGui::GetStyle().ItemSpacing.y);
  return ImGui::Selectable(label, selected, 0, ImVec2(0, height));
}

RegionRight::RegionRight(float right) : window_(ImGui::GetCurrentWindow()) {
  saved_work_ = window_->WorkRect.Max.x;
  saved_content_ = window_->ContentRegionRect.Max.x;
  // Widgets read their right edge from one or the other of these rectangles, so both move.
  window_->WorkRect.Max.x = right;
  window_->ContentRegionRect.Max.x = right;
}

RegionRight::~RegionRight() {
  window_->WorkRect.Max.x = saved_work_;
  window_->ContentRegionRect.Max.x = saved_content_;
}

void equal_columns(int count, int k, float row_space, const std::function<void(int)>& cell) {
  if (count <= 0) return;
  k = std::max(k, 1);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // Width 410 with spacing 10 and k = 4 gives (410 - 30) / 4 = 95.
  const float column = std::max((width - spacing * static_cast<float>(k - 1)) / static_cast<float>(k), 1.0f);
  float y = origin.y;
  for (int first = 0; first < count; first += k) {
    float bottom = y;
    for (int i = first; i < std::min(count, first + k); ++i) {
      const float x = origin.x + static_cast<float>(i - first) * (column + spacing);
      ImGui::SetCursorScreenPos(ImVec2(x, y));
      ImGui::PushID(i);
      // The group makes the cell one item, so that its bottom can be read after EndGroup; the
      // tallest cell sets where the next row starts.
      ImGui::BeginGroup();
      {
        RegionRight narrow(x + column);
        cell(i);
      }
      ImGui::EndGroup();
      ImGui::PopID();
      bottom = std::max(bottom, ImGui::GetItemRectMax().y);
    }
    y = bottom + row_space;
  }
  ImGui::SetCursorScreenPos(origin);
  // One item claims the whole grid in the layout. From 100 to 250 with a spacing of 4 it is 146
  // tall, and the spacing added after it puts the next item at 250.
  ImGui::Dummy(ImVec2(width, std::max(y - origin.y - ImGui::GetStyle().ItemSpacing.y, 0.0f)));
}

void spinner(float size, ImU32 colour) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  const float r = size * 0.4f;
  const ImVec2 centre(at.x + size / 2, at.y + size / 2);
  // The angle comes from the clock, 6 radians a second, so no state is kept; the arc turns only as
  // frames are drawn.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(centre, r, start, start + 4.5f, 24);
  dl->PathStroke(colour, 0, 2.5f);
}

}  // namespace qelmor
