// Where wrapped texts break: at blanks only, so that numbers and
// abbreviations stay whole, with every character one unit wide; then with the
// carried fonts, as the page measures them.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "fonts.h"
#include "math/line_breaks.h"
#include "window_context.h"

namespace qelmor::math {
namespace {

// Every code point one unit wide.
float code_points(std::string_view text, std::size_t begin, std::size_t end) {
  return static_cast<float>(dwem::utf8_length(text.substr(begin, end - begin)));
}

// The lines of `text`, joined by "|".
std::string broken(std::string_view text, float width) {
  const std::vector<TextLine> lines =
      break_lines(text, width, [&](std::size_t b, std::size_t e) { return code_points(text, b, e); });
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '|';
    out.append(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
  }
  return out;
}

TEST(BreakLines, BreaksAtBlanksOnly) {
  struct Case {
    const char* name;
    std::string_view text;
    float width;
    std::string_view lines;
  };
  const Case cases[] = {
      // Punctuation inside a number or an abbreviation is no place to break.
      {"decimal number", "height = 1.75 m.", 10, "height =|1.75 m."},
      {"abbreviation", "(e.g. in mmHg)", 6, "(e.g.|in|mmHg)"},
      {"grouped digits too long for a line", "1,234,567 items", 6, "1,234,|567|items"},
      {"fits exactly", "abc def", 7, "abc def"},
      {"one short", "abc def", 6, "abc|def"},
      // The blanks at a break go; those inside a line, at its start and at its end stay.
      {"blanks at a break", "abc   def", 5, "abc|def"},
      {"blanks inside a line", "a  b", 10, "a  b"},
      {"blanks that start the text", "  ab cd", 5, "  ab|cd"},
      // A word that fits a line of its own is never cut, blanks before it or not.
      {"blanks, then a word that fits only alone", "    abcdef", 8, "    |abcdef"},
      {"blanks, then a word that fits beside them", "  abcdef", 8, "  abcdef"},
      {"blanks wider than the line", "          ab", 8, "          |ab"},
      {"blanks after a line feed, then a word that fits only alone", "x\n    abcdef", 8, "x|    |abcdef"},
      {"blanks, then a word wider than a line", "    abcdefghijklmn", 8, "    abcd|efghijkl|mn"},
      {"blanks that end the text", "ab  ", 2, "ab  "},
      {"only blanks", "   ", 1, "   "},
      // Line feeds always break; a final one starts no line.
      {"line feed", "ab\ncd", 10, "ab|cd"},
      {"final line feed", "ab\n", 10, "ab"},
      {"empty lines", "a\n\nb", 10, "a||b"},
      {"line feed alone", "\n", 10, ""},
      {"empty text", "", 10, ""},
      {"blanks after a line feed stay", "ab\n  cd", 10, "ab|  cd"},
      // Other blanks: a tab and the breaking spaces break, the no-break ones hold.
      {"tab", "a\tb", 1, "a|b"},
      {"thin space", "a\u2009b", 1, "a|b"},
      {"ideographic space", "a\u3000b", 1, "a|b"},
      {"no-break space", "1.75\u00A0m tall", 6, "1.75\u00A0m|tall"},
      {"narrow no-break space", "10\u202Fkg", 3, "10\u202F|kg"},
      {"figure space", "1\u20072", 2, "1\u2007|2"},
      // A word longer than a line is cut between characters, never inside one.
      {"long word after a short one", "see abcdefgh", 5, "see|abcde|fgh"},
      {"code points, not bytes", "\u03bc\u03bc\u03bc\u03bc\u03bc", 2, "\u03bc\u03bc|\u03bc\u03bc|\u03bc"},
      {"no room at all", "ab c", 0, "a|b|c"},
      {"less than a character", "ab", 0.5f, "a|b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(broken(c.text, c.width), c.lines) << c.name;
  }
}

class WrapWithFonts : public ::testing::Test {
 protected:
  void SetUp() override { ctx_ = create_window_context(fonts_); }
  void TearDown() override { ImGui::DestroyContext(ctx_); }
  FontSet fonts_;
  ImGuiContext* ctx_ = nullptr;
};

TEST_F(WrapWithFonts, NumbersStayWholeWhereTheToolkitWouldBreakThem) {
  ImFont* font = fonts_.font(FontFamily::Proportional);
  const float size = fonts_.imgui_size(FontFamily::Proportional, 12);
  const std::string_view caption = "height = 1.75 m.";
  // A line that ends inside the number: Dear ImGui's own wrap breaks after "1.".
  const float width = font->CalcTextSizeA(size, FLT_MAX, 0, "height = 1.7").x;
  const char* toolkit = font->CalcWordWrapPositionA(size / font->FontSize, caption.data(),
                                                    caption.data() + caption.size(), width);
  ASSERT_EQ(std::string_view(caption.data(), toolkit), "height = 1.");
  EXPECT_EQ(wrap_text(caption, width, font, size), "height =\n1.75 m.");
}

// Text with nothing but words and blanks breaks where the toolkit breaks it,
// so that such labels look as they did.
TEST_F(WrapWithFonts, PlainWordsTakeTheToolkitsPlace) {
  const std::string_view text = "Everything is computed on this computer and the app makes no network connection";
  for (const float width : {120.0f, 200.0f, 333.0f, 1000.0f}) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width + 2 * ImGui::GetStyle().WindowPadding.x, 400));
    ImGui::Begin("wrap", nullptr, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoDecoration);
    wrapped_text(text);
    const ImVec2 ours = ImGui::GetItemRectSize();
    ImGui::TextWrapped("%.*s", static_cast<int>(text.size()), text.data());
    const ImVec2 toolkit = ImGui::GetItemRectSize();
    ImGui::End();
    ImGui::Render();
    EXPECT_EQ(ours.x, toolkit.x) << width;
    EXPECT_EQ(ours.y, toolkit.y) << width;
  }
}

}  // namespace
}  // namespace qelmor::math
