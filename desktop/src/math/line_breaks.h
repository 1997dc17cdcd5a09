// Where a text breaks into lines: at blanks only, never after the punctuation
// inside numbers and abbreviations. The finder is pure (its caller measures);
// the wrapped label on top of it is the one every wrapped text of the window
// uses, the condition lines of the typesetter and the panels' labels alike.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;

namespace qelmor::math {

// One line of a wrapped text: its bytes [begin, end).
struct TextLine {
  std::size_t begin = 0, end = 0;
  bool operator==(const TextLine&) const = default;
};

// The width of the bytes [begin, end) of the text being broken.
using TextMeasure = std::function<float(std::size_t begin, std::size_t end)>;

// Where a text breaks into lines no wider than `width`. Lines break at blanks
// only (the space, the tab and the other Unicode spaces that allow a break,
// not the no-break ones), never after punctuation, so that "1.75 m" and
// "(e.g. in mmHg)" stay whole; they always break at "\n", and a final "\n"
// starts no line. The blanks where a line breaks belong to no line; those that
// start the text or follow a "\n" stay, on a line of their own when the word
// after them fits a line but not beside them. Only a word wider than a line of
// its own is cut, between two characters, with at least one character to a line.
std::vector<TextLine> break_lines(std::string_view text, float width, const TextMeasure& measure);

// The text broken for `width` in `font` at `size`, its lines joined by "\n".
std::string wrap_text(std::string_view text, float width, const ImFont* font, float size);

// A label in the current font and colour that wraps at the right edge of the
// region, as break_lines breaks it; its later lines start where its first does.
void wrapped_text(std::string_view text);

}  // namespace qelmor::math
