// Breaking a text into lines at its blanks, and the wrapped label.
#include "math/line_breaks.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>

#include "base/utf8.h"

namespace qelmor::math {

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
    if (word > line_begin && w <= width) {
      // Blanks that start the paragraph, and a word that fits a line of its
      // own but not after them: the blanks keep a line, the word takes the next.
      lines.push_back({line_begin, word});
      line_begin = line_end = pos = word;
      line_width = 0;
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

std::string wrap_text(std::string_view text, float width, const ImFont* font, float size) {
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

}  // namespace qelmor::math
