// The break finder of the desktop's wrapped texts on any bytes and any width:
// lines in order, each starting and ending between two characters; nothing
// left out but blanks and line feeds; no line wider than the width unless it
// is one word or a piece of one; a word cut only when it is wider than the
// width; a line feed always ends a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "math/line_breaks.h"

namespace {

// Independent of the finder: the blanks that may end a line.
bool blank(char32_t c) {
  return c == ' ' || c == '\t' || c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x205F ||
         c == 0x3000;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte is the width, in quarters of a character; characters are
  // 0 to 3 units wide by their value, so that some take no room.
  const float width = static_cast<float>(data[0]) / 4;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The texts shown are well-formed UTF-8 (the toolkit's text boxes and the
  // engine's JSON give nothing else).
  for (std::size_t i = 0; i < text.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data() + i);
    const std::size_t n = *p < 0x80 ? 1 : dwem::utf8_sequence_length(p, text.size() - i);
    if (n == 0) return 0;
    i += n;
  }
  std::vector<bool> starts(text.size() + 1, false);  // where a character starts
  for (std::size_t i = 0; i < text.size(); i += dwem::utf8_width(text, i)) starts[i] = true;
  starts[text.size()] = true;
  const qelmor::math::TextMeasure measure = [&](std::size_t b, std::size_t e) {
    check(b <= e && e <= text.size() && starts[b] && starts[e]);
    float w = 0;
    for (std::size_t i = b; i < e; i += dwem::utf8_width(text, i)) {
      w += static_cast<float>(dwem::utf8_decode(text, i) % 4);
    }
    return w;
  };
  const std::vector<qelmor::math::TextLine> lines = qelmor::math::break_lines(text, width, measure);
  check(!lines.empty());
  std::size_t at = 0;
  for (const qelmor::math::TextLine& line : lines) {
    check(at <= line.begin && line.begin <= line.end && line.end <= text.size());
    check(starts[line.begin] && starts[line.end]);
    // What lies between two lines is blanks and line feeds; a line feed ends a line.
    for (std::size_t i = at; i < line.begin; i += dwem::utf8_width(text, i)) {
      const char32_t c = dwem::utf8_decode(text, i);
      check(c == '\n' || blank(c));
    }
    for (std::size_t i = line.begin; i < line.end; ++i) check(text[i] != '\n');
    // The blanks that end a paragraph stay on its last line, where they show
    // nothing and take no room that counts; those that start one may make a
    // line of their own.
    std::size_t shown = line.begin;
    for (std::size_t i = line.begin; i < line.end; i += dwem::utf8_width(text, i)) {
      if (!blank(dwem::utf8_decode(text, i))) shown = i + dwem::utf8_width(text, i);
    }
    const bool starts_paragraph = line.begin == 0 || text[line.begin - 1] == '\n';
    if (shown < line.end) {
      check(line.end == text.size() || text[line.end] == '\n' || (shown == line.begin && starts_paragraph));
    }
    if (measure(line.begin, shown) > width) {
      // Wider than the width: one word (after the blanks that start a
      // paragraph) or a piece of one.
      std::size_t i = line.begin;
      while (i < shown && blank(dwem::utf8_decode(text, i))) i += dwem::utf8_width(text, i);
      check(i == line.begin || starts_paragraph);
      for (; i < shown; i += dwem::utf8_width(text, i)) check(!blank(dwem::utf8_decode(text, i)));
    }
    // A line that ends inside a word cuts a word wider than the width.
    const auto in_word = [&](std::size_t i) { return text[i] != '\n' && !blank(dwem::utf8_decode(text, i)); };
    if (line.end > line.begin && line.end < text.size() && in_word(line.end)) {
      std::size_t word = line.end, word_end = line.end;
      while (word > 0) {
        std::size_t prev = word - 1;
        while (!starts[prev]) --prev;
        if (!in_word(prev)) break;
        word = prev;
      }
      while (word_end < text.size() && in_word(word_end)) word_end += dwem::utf8_width(text, word_end);
      if (word < line.end) check(measure(word, word_end) > width);
    }
    at = line.end;
  }
  for (std::size_t i = at; i < text.size(); i += dwem::utf8_width(text, i)) {
    const char32_t c = dwem::utf8_decode(text, i);
    check(c == '\n' || blank(c));
  }
  // Every line feed but a final one starts a line.
  std::size_t feeds = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) feeds += text[i] == '\n';
  check(lines.size() >= feeds + 1);
  return 0;
}
