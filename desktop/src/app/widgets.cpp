#include "app/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/utf8.h"

namespace qelmor {

namespace {

// The blanks a line may break at: the space, the tab and the other spaces of
// Unicode that allow a break. The no-break spaces (U+00A0, U+2007, U+202F)
// hold their neighbours together, as they are meant to.
bool breaks_at(std::string_view text, std::size_t pos) {
  const char c = text[pos];
  if (c == ' ' || c == '\t') return true;
  if (static_cast<unsigned char>(c) < 0x80) return false;
  const char32_t cp = dwem::utf8_decode(text, pos);
  return cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A && cp != 0x2007) || cp == 0x205F || cp == 0x3000;
}

// Breaks the paragraph [begin, end) (no "\n" inside) into `lines`.
void break_paragraph(std::string_view text, std::size_t begin, std::size_t end, float width,
                     const TextMeasure& measure, std::vector<TextLine>& lines) {
  std::size_t line_begin = begin, line_end = begin;  // the line so far, up to its last word
  float line_width = 0;
  bool has_word = false;
  std::size_t pos = begin;
  while (pos < end) {
    std::size_t word = pos;
    while (word < end && breaks_at(text, word)) word += dwem::utf8_width(text, word);
    if (word == end) {
      // Blanks at the end stay on the last line, where they show nothing.
      line_end = end;
      break;
    }
    std::size_t word_end = word;
    while (word_end < end && !breaks_at(text, word_end)) word_end += dwem::utf8_width(text, word_end);
    const float gap = measure(line_end, word);
    const float w = measure(word, word_end);
    if (line_width + gap + w <= width) {
      line_width += gap + w;
      line_end = pos = word_end;
      has_word = true;
      continue;
    }
    if (has_word) {
      // The word starts the next line; the blanks before it go.
      lines.push_back({line_begin, line_end});
      line_begin = line_end = pos = word;
      line_width = 0;
      has_word = false;
      continue;
    }
    // Too wide for a line of its own: as much of it as fits, at least one
    // character, and the rest on the lines after.
    float used = line_width + gap;
    std::size_t cut = word;
    while (cut < word_end) {
      const std::size_t next = cut + dwem::utf8_width(text, cut);
      const float cw = measure(cut, next);
      if (cut > word && used + cw > width) break;
      used += cw;
      cut = next;
    }
    if (cut == word_end) {
      // One character that is wider than the line: it stays as its word.
      line_width = used;
      line_end = pos = word_end;
      has_word = true;
      continue;
    }
    lines.push_back({line_begin, cut});
    line_begin = line_end = pos = cut;
    line_width = 0;
  }
  lines.push_back({line_begin, line_end});
}

}  // namespace

std::vector<TextLine> break_lines(std::string_view text, float width, const TextMeasure& measure) {
  std::vector<TextLine> lines;
  std::size_t begin = 0;
  while (true) {
    const std::size_t newline = text.find('\n', begin);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    break_paragraph(text, begin, end, width, measure, lines);
    if (end == text.size() || end + 1 == text.size()) break;
    begin = end + 1;
  }
  return lines;
}

std::string wrap_text(std::string_view text, float width, ImFont* font, float size) {
  const TextMeasure measure = [&](std::size_t begin, std::size_t end) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data() + begin, text.data() + end).x;
  };
  std::string out;
  out.reserve(text.size());
  const std::vector<TextLine> lines = break_lines(text, width, measure);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out.append(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
  }
  return out;
}

void wrapped_text(std::string_view text) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  // Where Dear ImGui's own wrapping would end the lines: the region's edge.
  const float width = ImGui::CalcWrapWidthForPos(window->DC.CursorPos, 0.0f);
  const std::string lines = wrap_text(text, width, ImGui::GetFont(), ImGui::GetFontSize());
  ImGui::PushTextWrapPos(-1.0f);
  ImGui::TextUnformatted(lines.data(), lines.data() + lines.size());
  ImGui::PopTextWrapPos();
}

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
  const ImVec2 at = ImGui::GetCursorScreenPos();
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
  if (ImGui::GetCursorScreenPos().x + item_width > right) ImGui::NewLine();
}

ImVec2 interactive_padding(ImVec2 padding, float font_size) {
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
  const float column = std::max((width - spacing * static_cast<float>(k - 1)) / static_cast<float>(k), 1.0f);
  float y = origin.y;
  for (int first = 0; first < count; first += k) {
    float bottom = y;
    for (int i = first; i < std::min(count, first + k); ++i) {
      const float x = origin.x + static_cast<float>(i - first) * (column + spacing);
      ImGui::SetCursorScreenPos(ImVec2(x, y));
      ImGui::PushID(i);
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
  ImGui::Dummy(ImVec2(width, std::max(y - origin.y - ImGui::GetStyle().ItemSpacing.y, 0.0f)));
}

void spinner(float size, ImU32 colour) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  const float r = size * 0.4f;
  const ImVec2 centre(at.x + size / 2, at.y + size / 2);
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(centre, r, start, start + 4.5f, 24);
  dl->PathStroke(colour, 0, 2.5f);
}

}  // namespace qelmor
