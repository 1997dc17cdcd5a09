// Line breaking and fitting of the page's formulas, and drawing them.
#include "math/blocks.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "math/line_breaks.h"
#include "math/paint.h"

namespace qelmor::math {

namespace {

// The pieces between the wide spaces of a top-level group (wide spaces at the
// start of a piece stay in it); any other tree is one piece.
std::vector<MathNode> pieces_of(const MathNode& math) {
  // A tree that is not a group cannot be cut, so equation_lines can only shrink it when it is too
  // wide.
  if (math.kind != MathKind::Group) return {math};
  std::vector<MathNode> pieces;
  std::vector<MathNode> current;
  for (const MathNode& child : math.parts) {
    // The space that ends a piece is dropped, and equation_lines puts a 1-em space back where two
    // pieces share a line. Of two wide spaces in a row, the first cuts and the second opens the
    // next piece: a, space, space, b gives [a] and [space b].
    if (child.kind == MathKind::Space && child.em >= 0.99 && !current.empty()) {
      pieces.push_back(make_group_node(std::move(current)));
      // Moving from the vector leaves its contents unspecified, so it is cleared before the next
      // piece is collected.
      current.clear();
      continue;
    }
    current.push_back(child);
  }
  if (!current.empty()) pieces.push_back(make_group_node(std::move(current)));
  return pieces;
}

// Paints a box in a row of its own: the row is `width` wide and `pad` taller
// than the box above and below; the painting is clipped to the row grown by 2
// points.
void paint_row(const MathBox& box, float width, float pad, Colour colour) {
  // Read before Dummy, which moves the cursor past the row.
  const ImVec2 top_left = ImGui::GetCursorScreenPos();
  const ImVec2 size(width, box.ascent + box.descent + 2 * pad);
  // The row takes its space even when it is scrolled out of view, so the blocks below keep their
  // places; only the painting is skipped.
  ImGui::Dummy(size);
  if (!ImGui::IsItemVisible()) return;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  // The last argument intersects this rectangle with the clipping already in force, so a row at
  // the edge of a scrolled region cannot paint outside it. The push must be matched by the pop
  // below.
  dl.PushClipRect(ImVec2(top_left.x - 2, top_left.y - 2), ImVec2(top_left.x + size.x + 2, top_left.y + size.y + 2),
                  true);
  paint_math_box(dl, top_left.x, top_left.y + pad + box.ascent, box, colour);
  dl.PopClipRect();
}

}  // namespace

std::vector<MathBox> equation_lines(const FontSet& fonts, const MathNode& math, float available, Colour colour) {
  // The floor keeps the width positive when the column has no room left, which the division by the
  // line's width below also relies on.
  const float W = std::max(available, 80.0f);
  std::vector<MathBox> lines;
  MathBox whole = layout_formula(fonts, math, kEquationSize, colour);
  if (whole.width <= W) {
    lines.push_back(std::move(whole));
    return lines;
  }
  std::vector<std::vector<MathNode>> filled;
  // The estimated width of the last line in `filled`: its pieces' widths plus one kEquationSize
  // for each joining space.
  float acc = 0;
  for (MathNode& piece : pieces_of(math)) {
    const float w = layout_formula(fonts, piece, kEquationSize, colour).width;
    // The first kEquationSize is the 1-em space that would join the piece to the line. With W =
    // 300 and pieces of 150, 120 and 100, the second gives 21 + 150 + 120 = 291 and stays, while
    // the third gives 21 + 291 + 100 = 412 and starts a new line. A piece wider than W still gets
    // a line, since the test needs a line that already holds something.
    if (!filled.empty() && !filled.back().empty() && kEquationSize + acc + w > W) {
      filled.emplace_back();
      acc = 0;
    }
    if (filled.empty()) filled.emplace_back();
    if (!filled.back().empty()) {
      filled.back().push_back(make_space_node(1.0));
      acc += kEquationSize;
    }
    filled.back().push_back(std::move(piece));
    acc += w;
  }
  for (std::vector<MathNode>& nodes : filled) {
    const MathNode line = make_group_node(std::move(nodes));
    MathBox box = layout_formula(fonts, line, kEquationSize, colour);
    if (box.width > W) box = layout_formula(fonts, line, kEquationSize * std::max(W / box.width, 0.7f), colour);
    lines.push_back(std::move(box));
  }
  return lines;
}

MathBox condition_formula(const FontSet& fonts, const MathNode& formula, float available, Colour colour) {
  const float W = std::max(available, 80.0f);
  const MathContext ctx{&fonts, colour, colour};
  MathBox box = layout_math_node(ctx, formula, MathStyle{kConditionSize, kConditionSize, false});
  if (box.width > W) {
    const float size = std::max(kConditionSize * W / box.width, 0.75f * kConditionSize);
    // The base size stays at kConditionSize while the size shrinks, so scripts keep their floor of
    // half of 15.5 points, and a row shrunk below 0.99 of the base gets the tighter operator gaps
    // of layout_math_row.
    box = layout_math_node(ctx, formula, MathStyle{size, kConditionSize, false});
  }
  return box;
}

void show_equation(const FontSet& fonts, const MathNode& math, Colour colour) {
  const float W = std::max(ImGui::GetContentRegionAvail().x, 80.0f);
  for (const MathBox& line : equation_lines(fonts, math, W, colour)) {
    // A line that is too wide even at its smallest size claims just the column's width, and
    // paint_row clips the rest.
    paint_row(line, std::min(line.width, W), 2, colour);
  }
}

void show_condition_line(const FontSet& fonts, Colour formula_colour, Colour bullet_colour, const MathNode* formula,
                         std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, bullet_colour);
  ImGui::TextUnformatted("•");
  ImGui::PopStyleColor();
  ImGui::SameLine();
  if (formula == nullptr) {
    wrapped_text(text);
    return;
  }
  // Measured after SameLine, so the bullet's width is already taken off.
  const float W = std::max(ImGui::GetContentRegionAvail().x, 80.0f);
  const MathBox box = condition_formula(fonts, *formula, W, formula_colour);
  paint_row(box, std::min(box.width, W), 1, formula_colour);
}

// Sets the words with a pen that runs across segments: `x` carries on from one segment to the
// next, so a superscript follows its base directly. The words are views into the segments' text,
// which must outlive the label.
EqLabel lay_out_equation_text(const FontSet& fonts, const std::vector<EqSegment>& segments, float width) {
  const ImFont* font = fonts.font(FontFamily::Proportional);
  const float line = fonts.imgui_size(FontFamily::Proportional, 20);
  const float small = fonts.imgui_size(FontFamily::Proportional, 13.2f);
  EqLabel label;
  float x = 0, top = 0;
  for (const EqSegment& seg : segments) {
    const float size = seg.style == 1 || seg.style == 2 ? small : line;
    // Positions are top-left corners, so a subscript moves down by the difference of the two line
    // heights to stand on the line's bottom; a superscript needs no shift.
    const float dy = seg.style == 2 ? line - small : 0;
    // Words keep the blank after them, so a line breaks only between words.
    for (std::size_t at = 0; at < seg.text.size();) {
      // "a + b" is cut into "a ", "+ " and "b".
      std::size_t end = seg.text.find(' ', at);
      end = end == std::string_view::npos ? seg.text.size() : end + 1;
      const std::string_view word = seg.text.substr(at, end - at);
      at = end;
      const float w = font->CalcTextSizeA(size, FLT_MAX, 0, word.data(), word.data() + word.size()).x;
      // A word at the start of a line is placed even when it is wider than `width`; moving it down
      // would gain nothing and leave an empty line.
      if (x > 0 && x + w > width) {
        x = 0;
        top += line;
      }
      label.words.push_back({word, x, top + dy, size});
      x += w;
      // Can exceed `width` when a single word does.
      label.width = std::max(label.width, x);
    }
  }
  // `top` is where the last line starts, so its height is added.
  label.height = label.words.empty() ? 0 : top + line;
  return label;
}

void show_equation_text(const FontSet& fonts, const std::vector<EqSegment>& segments, Colour colour) {
  const EqLabel label = lay_out_equation_text(fonts, segments, ImGui::GetContentRegionAvail().x);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(label.width, label.height));
  if (!ImGui::IsItemVisible()) return;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const ImFont* font = fonts.font(FontFamily::Proportional);
  for (const EqWord& w : label.words) {
    dl.AddText(font, w.size, ImVec2(at.x + w.x, at.y + w.y), colour, w.text.data(), w.text.data() + w.text.size());
  }
}

}  // namespace qelmor::math
