// Painting formula boxes into a Dear ImGui draw list, and measuring formulas.
#include "math/paint.h"

#include <imgui.h>

#include <charconv>
#include <cmath>

namespace qelmor::math {

// Items are drawn in list order, so a later one covers an earlier one where they overlap. Item
// coordinates are offsets from (x, y), and the box is left unchanged.
void paint_math_box(ImDrawList& painter, float x, float y, const MathBox& box, Colour colour) {
  for (const MathItem& item : box.items) {
    if (const auto* t = std::get_if<TextRun>(&item)) {
      if (t->text.empty() || t->font == nullptr) continue;
      painter.AddText(static_cast<const ImFont*>(t->font), t->imgui_size, ImVec2(x + t->x, y + t->y), t->colour,
                      t->text.data(), t->text.data() + t->text.size());
    } else if (const auto* r = std::get_if<RectItem>(&item)) {
      painter.AddRectFilled(ImVec2(x + r->x0, y + r->y0), ImVec2(x + r->x1, y + r->y1), colour);
    } else if (const auto* p = std::get_if<PolylineItem>(&item)) {
      // A line needs two points, which is four floats.
      if (p->stroke <= 0 || p->xy.size() < 4) continue;
      ImVec2 points[64];
      ImVector<ImVec2> many;
      const int n = static_cast<int>(p->xy.size() / 2);
      ImVec2* pts = points;
      // Up to 64 points stay on the stack; more go to the heap. The vector is declared outside
      // this block so that pts stays valid until AddPolyline has read it.
      if (n > 64) {
        many.resize(n);
        pts = many.Data;
      }
      for (int i = 0; i < n; ++i) pts[i] = ImVec2(x + p->xy[2 * i], y + p->xy[2 * i + 1]);
      painter.AddPolyline(pts, n, colour, ImDrawFlags_None, p->stroke);
    } else if (const auto* d = std::get_if<DiscItem>(&item)) {
      painter.AddCircleFilled(ImVec2(x + d->cx, y + d->cy), d->r, colour);
    } else if (const auto* g = std::get_if<RingItem>(&item)) {
      painter.AddCircle(ImVec2(x + g->cx, y + g->cy), g->r, colour, 0, g->stroke);
    }
  }
}

MathBox layout_formula(const FontSet& fonts, const MathNode& node, float size, Colour colour) {
  const MathContext ctx{&fonts, colour, colour};
  return layout_math_node(ctx, node, MathStyle{size, size, true});
}

std::string float_text(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Negative zero compares equal to 0 as well, so its sign is dropped here.
  if (v == 0) return "0";
  // The shortest digits that read back, then written out positionally.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e = sci.find('e');
  int exponent = 0;
  // from_chars accepts a minus but not a plus, so the plus is stepped over: e+01 is read from 01,
  // e-02 from -02.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  std::string digits;
  bool negative = false;
  for (char c : sci.substr(0, e)) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') digits += c;
  }
  // digits d0 d1 d2 ... stand for d0.d1d2... × 10^exponent.
  std::string out = negative ? "-" : "";
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    // 0.05 is 5e-02, so point is -1 and one zero goes between "0." and the 5.
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // 1500 is 1.5e+03: digits 15 and point 4, so two zeros are appended.
    out += digits + std::string(point - digits.size(), '0');
  } else {
    out += digits.substr(0, point) + "." + digits.substr(point);
  }
  return out;
}

FormulaMeasure measure_formula(const FontSet& fonts, const dwem::JsonValue& node, float size) {
  MathRead read = read_math_node(node);
  if (!read.ok()) return FormulaMeasure::failure(read.error());
  const MathBox box = layout_formula(fonts, read.node(), size, 0xFFFFFFFF);
  // A NaN width would pass the <= 0 test, since comparisons with NaN are false; the finiteness
  // tests catch it.
  if (!std::isfinite(box.width) || !std::isfinite(box.ascent) || !std::isfinite(box.descent) || box.width <= 0) {
    return FormulaMeasure::failure("empty or not finite: " + float_text(box.width) + " x " + float_text(box.ascent) +
                                   "+" + float_text(box.descent));
  }
  return FormulaMeasure::success({box.width, box.ascent, box.descent});
}

}  // namespace qelmor::math
