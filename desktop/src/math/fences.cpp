// Brackets that grow with what they enclose, drawn as strokes rather than taken
// from the font; the delimited group, which draws them only around a body
// taller than a line of text; and matrices, which always draw them.
#include <algorithm>
#include <cmath>

#include "math/layout.h"

namespace qelmor::math {

namespace {

// Runs from 0 to 1 with slope 0 at both ends, so a curve built on it meets a straight stroke
// without a kink. The input is not clamped; brace_profile keeps it within 0 to 1.
float smoothstep(float x) { return x * x * (3 - 2 * x); }

// The brace's profile across its width, q being the distance from its middle
// relative to half its height: a straight stroke at 0.45 that curls out to 0.82
// at both ends and points in to 0.08 at the middle.
float brace_profile(float q) {
  // Expects q in 0 to 1. At q = 0.82 the added term is 0, at 0.91 it is half of 0.37, which gives
  // 0.635, and at 1 the profile reaches 0.82.
  if (q > 0.82f) return 0.45f + 0.37f * smoothstep((q - 0.82f) / 0.18f);
  if (q < 0.18f) return 0.45f - 0.37f * smoothstep((0.18f - q) / 0.18f);
  return 0.45f;
}

MathBox empty_box(float width) {
  MathBox b;
  b.width = width;
  return b;
}

}  // namespace

// Builds the fence from polylines of alternating x and y, with the baseline at 0 and y growing
// downwards, so it reaches from -up to down. The x values are fractions of a fixed width W: a
// taller fence stretches in height and keeps its width and stroke.
MathBox layout_stretched_fence(const MathContext& ctx, std::string_view fence, float up, float down, float size) {
  // The stroke is 0.075 of the size but no thinner than 1.3: at size 21 it is 1.575, while at 15.5
  // the 1.1625 is raised to 1.3.
  const float W = 0.45f * size, k = std::max(0.075f * size, 1.3f);
  const float top = -up, bottom = down, middle = (down - up) / 2;
  std::vector<PolylineItem> lines;
  auto line = [&](std::initializer_list<float> xy) { lines.push_back(PolylineItem{xy, k}); };
  if (fence == "(" || fence == ")") {
    PolylineItem arc{{}, k};
    // The bulge is 0 at both ends and 0.45 W halfway, so "(" runs from 0.7 W in to 0.25 W and
    // back, and ")" mirrors it from 0.3 W out to 0.75 W.
    for (int i = 0; i <= 16; ++i) {
      const auto bulge = 0.45f * W * static_cast<float>(std::sin(M_PI * i / 16));
      arc.xy.push_back(fence == "(" ? 0.7f * W - bulge : 0.3f * W + bulge);
      arc.xy.push_back(top + (bottom - top) * static_cast<float>(i) / 16);
    }
    lines.push_back(std::move(arc));
  } else if (fence == "[") {
    line({0.8f * W, top, 0.35f * W, top, 0.35f * W, bottom, 0.8f * W, bottom});
  } else if (fence == "⌈") {
    line({0.8f * W, top, 0.35f * W, top, 0.35f * W, bottom});
  } else if (fence == "⌊") {
    line({0.35f * W, top, 0.35f * W, bottom, 0.8f * W, bottom});
  } else if (fence == "]") {
    line({0.2f * W, top, 0.65f * W, top, 0.65f * W, bottom, 0.2f * W, bottom});
  } else if (fence == "⌉") {
    line({0.2f * W, top, 0.65f * W, top, 0.65f * W, bottom});
  } else if (fence == "⌋") {
    line({0.65f * W, top, 0.65f * W, bottom, 0.2f * W, bottom});
  } else if (fence == "{" || fence == "}") {
    PolylineItem brace{{}, k};
    // The brace is centred on its own extent, not on the baseline. With up = 12 and down = 4 the
    // middle is at -4 and half the height is 8, so both ends have q = 1.
    const float half = (up + down) / 2;
    // The curls fill only 0.18 of each half, so 48 steps are used to give each curl about four of
    // them. Step 24 falls on the middle, where the point of the brace is.
    for (int i = 0; i <= 48; ++i) {
      const float y = top + (bottom - top) * static_cast<float>(i) / 48;
      // The min catches a rounding error at the ends, which would take q above the range of
      // brace_profile.
      const float q = std::min(std::fabs(y - middle) / half, 1.0f);
      const float f = brace_profile(q);
      brace.xy.push_back((fence == "{" ? f : 1 - f) * W);
      brace.xy.push_back(y);
    }
    lines.push_back(std::move(brace));
  } else if (fence == "|") {
    line({0.5f * W, top, 0.5f * W, bottom});
  } else if (fence == "‖") {
    line({0.35f * W, top, 0.35f * W, bottom});
    line({0.65f * W, top, 0.65f * W, bottom});
  } else if (fence == "⟨") {
    line({0.8f * W, top, 0.25f * W, middle, 0.8f * W, bottom});
  } else if (fence == "⟩") {
    line({0.2f * W, top, 0.75f * W, middle, 0.2f * W, bottom});
  } else {
    // A fence with no drawn form is set as ordinary text at `size`; `up` and `down` have no effect
    // on it.
    return layout_math_text(ctx, fence, TextFamily::Math, size, ctx.colour);
  }
  MathBox box;
  for (PolylineItem& l : lines) box.items.emplace_back(std::move(l));
  box.width = W;
  // The box reports the reach that was asked for and ignores the thickness of the strokes.
  box.ascent = up;
  box.descent = down;
  return box;
}

MathBox layout_delimited(const MathContext& ctx, std::string_view open, std::string_view close, MathBox body,
                         float size) {
  const float s = size;
  // At size 20 the limit is 23 points. A body with the tallest and deepest plain characters comes
  // to 0.74 + 0.22 = 0.96 em, or 19.2 points, and keeps the font's own brackets.
  const bool tall = body.ascent + body.descent > 1.15f * s;
  // The fences never reach less than a line of text.
  const float a = std::max(body.ascent, 0.74f * s), d = std::max(body.descent, 0.22f * s);
  auto fence = [&](std::string_view text) {
    // A missing fence leaves a sliver of 0.05 em, so a group may be open on one side.
    if (text.empty()) return empty_box(0.05f * s);
    // Drawn fences overshoot the body by 0.08 em at both ends. At size 20 a body reaching 20 up
    // and 2 down gets a fence from 21.6 above to 4.4 + 1.6 = 6 below.
    if (tall) return layout_stretched_fence(ctx, text, a + 0.08f * s, d + 0.08f * s, s);
    return layout_math_text(ctx, text, TextFamily::Math, s, ctx.colour);
  };
  const float gap = (tall ? 0.1f : 0.04f) * s;
  MathBox box;
  float x = 0;
  MathBox o = fence(open);
  // Widths are read before their boxes are moved into place_box, here and for the body and the
  // closing fence.
  const float ow = o.width;
  place_box(box, std::move(o), x, 0);
  x += ow + gap;
  const float bw = body.width;
  place_box(box, std::move(body), x, 0);
  x += bw + gap;
  MathBox c = fence(close);
  const float cw = c.width;
  place_box(box, std::move(c), x, 0);
  // place_box updates the ascent and descent but not the width, which is set here from the pen.
  box.width = x + cw;
  return box;
}

// Lays out every cell first, since a column's width and a row's height depend on all the cells in
// them, then places the cells and finally draws the fences around the finished content.
MathBox layout_matrix(const MathContext& ctx, const std::vector<std::vector<MathNode>>& rows, std::string_view open,
                      std::string_view close, std::string_view align, float size, float base_size) {
  const float s = size;
  const MathStyle cell_style{s, base_size, false};
  std::vector<std::vector<MathBox>> cells(rows.size());
  std::size_t columns = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const MathNode& n : rows[r]) cells[r].push_back(layout_math_node(ctx, n, cell_style));
    // Rows may differ in length: the longest sets the number of columns, and a shorter row leaves
    // its last columns blank.
    columns = std::max(columns, cells[r].size());
  }
  std::vector<float> col_width(columns, 0.0f);
  std::vector<float> row_asc(rows.size()), row_desc(rows.size());
  float H = 0;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    // A row is at least 0.9 em high, so an empty row or one of small symbols keeps the spacing of
    // a line of text.
    row_asc[r] = 0.7f * s;
    row_desc[r] = 0.2f * s;
    for (std::size_t j = 0; j < cells[r].size(); ++j) {
      col_width[j] = std::max(col_width[j], cells[r][j].width);
      row_asc[r] = std::max(row_asc[r], cells[r][j].ascent);
      row_desc[r] = std::max(row_desc[r], cells[r][j].descent);
    }
    H += row_asc[r] + row_desc[r];
  }
  // The check matters: rows.size() is unsigned, and subtracting 1 from 0 would wrap to a huge
  // number.
  if (!rows.empty()) H += static_cast<float>(rows.size() - 1) * 0.28f * s;
  // Centred on the math axis.
  const float top = 0.5f * H + 0.3f * s;

  // "l" aligns each column to the left; "rl" sets even columns, counted from 0, to the right and
  // odd ones to the left; any other value centres the cells.
  const bool left = align == "l", pairs = align == "rl";
  std::vector<float> col_x(columns, 0.0f);
  float x = 0;
  for (std::size_t j = 0; j < columns; ++j) {
    col_x[j] = x;
    x += col_width[j];
    // The last column gets no gap after it, so `x` ends at the right edge of the content.
    if (j + 1 < columns) x += (left ? 1.0f : pairs ? (j % 2 == 0 ? 1.0f : 0.0f) : 0.8f) * s;
  }
  MathBox content;
  float y = -top;
  for (std::size_t r = 0; r < cells.size(); ++r) {
    const float baseline = y + row_asc[r];
    for (std::size_t j = 0; j < cells[r].size(); ++j) {
      MathBox& c = cells[r][j];
      const float spare = col_width[j] - c.width;
      const float dx = left ? 0 : pairs ? (j % 2 == 0 ? spare : 0) : spare / 2;
      place_box(content, std::move(c), col_x[j] + dx, baseline);
    }
    // The next row starts 0.28 em below this one, the same gap that went into H; the two must stay
    // equal for the matrix to be centred.
    y = baseline + row_desc[r] + 0.28f * s;
  }
  content.width = x;
  // place_box knows just the reach of the cells. The least row heights count too: two plain rows
  // at size 20 give H = 41.6 and reach 26.8 up and 14.8 down, with the middle 6 points, or 0.3 em,
  // above the baseline.
  content.ascent = std::max(content.ascent, top);
  content.descent = std::max(content.descent, H - top);
  if (open.empty() && close.empty()) return content;

  const float U = content.ascent + 0.06f * s, V = content.descent + 0.06f * s;
  MathBox box;
  float pen = 0;
  if (!open.empty()) {
    MathBox o = layout_stretched_fence(ctx, open, U, V, s);
    pen = o.width;
    place_box(box, std::move(o), 0, 0);
  }
  // Both sides get this padding even when one fence is missing, as in a list of cases with a
  // single brace.
  pen += 0.18f * s;
  const float cw = content.width;
  place_box(box, std::move(content), pen, 0);
  pen += cw + 0.18f * s;
  if (!close.empty()) {
    MathBox c = layout_stretched_fence(ctx, close, U, V, s);
    const float w = c.width;
    place_box(box, std::move(c), pen, 0);
    pen += w;
  }
  box.width = pen;
  return box;
}

}  // namespace qelmor::math
