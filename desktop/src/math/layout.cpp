// The layout dispatcher and the routines of text runs, groups, fractions,
// radicals, scripts, large operators and accents. Each routine lays out its
// parts through layout_math_node and composes them with place_box into a box
// that starts empty.
#include "math/layout.h"

#include <imgui.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/utf8.h"

namespace qelmor::math {

float MathStyle::script_size() const {
  // A NaN base size means there is none, and the scripts then shrink without a floor.
  if (std::isnan(base_size)) return 0.71f * size;
  // From 21 points with a base of 21 the levels are 14.91, then about 10.59, then 10.5, where the
  // floor of half the base stops the shrinking.
  return std::max(0.71f * size, 0.5f * base_size);
}

// Moves the items of `box` into `target`, shifted by dx and dy, and widens the target's ascent and
// descent to take them in. Since y grows downwards, a negative dy raises the box. The target's
// width is left alone: the caller sets it once everything is placed.
void place_box(MathBox& target, MathBox&& box, float dx, float dy) {
  for (MathItem& item : box.items) {
    std::visit(
        [&](auto& it) {
          using T = std::decay_t<decltype(it)>;
          if constexpr (std::is_same_v<T, TextRun>) {
            it.x += dx, it.y += dy;
          } else if constexpr (std::is_same_v<T, RectItem>) {
            it.x0 += dx, it.x1 += dx, it.y0 += dy, it.y1 += dy;
          } else if constexpr (std::is_same_v<T, PolylineItem>) {
            // The points are stored flat as x, y, x, y, so the loop steps by two.
            for (std::size_t i = 0; i + 1 < it.xy.size(); i += 2) it.xy[i] += dx, it.xy[i + 1] += dy;
          } else {  // disc or ring
            it.cx += dx, it.cy += dy;
          }
        },
        item);
    target.items.push_back(std::move(item));
  }
  // fmax keeps the other value when one side is NaN.
  target.ascent = std::fmax(target.ascent, box.ascent - dy);
  // A box with ascent 10 and descent 3 placed at dy = -8 reaches 18 up and -5 down, so it raises
  // the ascent and leaves a descent of 0 or more as it was.
  target.descent = std::fmax(target.descent, box.descent + dy);
}

namespace {

// A set of code points, with a table for the ASCII ones that most texts hold.
class CharSet {
 public:
  // The set keeps a view of `all`, not a copy, so the characters must outlive it; the sets below
  // are made from string literals, which last as long as the program.
  explicit constexpr CharSet(std::u32string_view all) : others_(all) {
    for (char32_t c : all) {
      if (c < 128) ascii_[c] = true;
    }
  }
  bool has(char32_t c) const { return c < 128 ? ascii_[c] : others_.find(c) != std::u32string_view::npos; }
  // Whether any code point of `text` is in the set.
  bool any_in(std::string_view text) const {
    for (std::size_t i = 0; i < text.size();) {
      // The cast matters where char is signed: a byte of a multi-byte character would otherwise be
      // negative, pass as ASCII and index before the table.
      const auto b = static_cast<unsigned char>(text[i]);
      if (b < 0x80) {
        if (ascii_[b]) return true;
        ++i;
        continue;
      }
      if (has(dwem::utf8_decode(text, i))) return true;
      i += dwem::utf8_width(text, i);
    }
    return false;
  }

 private:
  bool ascii_[128] = {};
  std::u32string_view others_;
};

// Characters that reach above the x-height, below the baseline, and the
// operators that are binary between operands.
constexpr CharSet kTall(U"0123456789bdfhklt()[]{}|/∑∏∫√‖⌊⌋⌈⌉ℓ∂");
constexpr CharSet kDeep(U"gjpqyβγζημξρφχψ()[]{}|/,;∫⌊⌋");
// An operator missing from this set, such as "=", gets the wider gap of a relation in
// layout_math_row, even at the start of a row.
constexpr CharSet kBinary(U"+−·×÷±∓∩∪∖∧∨⊕⊗⊙∘∗∙⊔");

std::size_t code_points(std::string_view text) { return dwem::utf8_length(text); }

bool one_of(std::string_view text, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), text) != set.end();
}

// Uppercase letters, digits and the tall symbols reach 0.74 em; others the
// x-height.
bool has_tall(std::string_view text) {
  // The set of symbols is tried first, since it answers for ASCII by a table lookup; ASCII
  // capitals are not in it and are found by the loop.
  if (kTall.any_in(text)) return true;
  for (std::size_t i = 0; i < text.size(); i += dwem::utf8_width(text, i)) {
    const auto b = static_cast<unsigned char>(text[i]);
    // ASCII is decided by range, and ICU is asked just about the other characters, such as a Greek
    // capital.
    if (b < 0x80 ? (b >= 'A' && b <= 'Z')
                 : u_hasBinaryProperty(static_cast<UChar32>(dwem::utf8_decode(text, i)), UCHAR_UPPERCASE)) {
      return true;
    }
  }
  return false;
}

FontFamily font_family(TextFamily f) {
  switch (f) {
    case TextFamily::Math:
      return FontFamily::Math;
    case TextFamily::MathItalic:
      return FontFamily::MathItalic;
    case TextFamily::MathBold:
      return FontFamily::MathBold;
    case TextFamily::Prose:
      break;
  }
  // Prose ends here, in the interface's own proportional font.
  return FontFamily::Proportional;
}

MathBox empty_box(float width) {
  MathBox b;
  b.width = width;
  return b;
}

}  // namespace

// Makes a single run whose width comes from the font but whose ascent and descent come from the
// kinds of characters in it. Without fonts the width is 0, while the heights and the run itself
// are still filled in.
MathBox layout_math_text(const MathContext& ctx, std::string_view text, TextFamily family, float size,
                         Colour colour) {
  const FontFamily ff = font_family(family);
  const ImFont* font = ctx.fonts != nullptr ? ctx.fonts->font(ff) : nullptr;
  TextRun run;
  run.text = std::string(text);
  run.font = font;
  // `size` is in em and Dear ImGui sizes by line height, so the run carries the converted size;
  // the heights below stay in em.
  run.imgui_size = ctx.fonts != nullptr ? ctx.fonts->imgui_size(ff, size) : size;
  run.colour = colour;
  float width = 0;
  float baseline = 0.93f * size;  // where a run without glyphs has it
  // A font size of 0 would make the division for the baseline below fail.
  if (font != nullptr && font->FontSize > 0) {
    width = font->CalcTextSizeA(run.imgui_size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
    // Every glyph of a Dear ImGui font, merged ones included, sits on the
    // first font's baseline; line breaks draw nothing.
    if (text.find_first_not_of("\r\n") != std::string_view::npos) {
      // The ascent is stored for the font's own size and is scaled to this run's: 30 at a font
      // size of 32 becomes 15 at 16.
      baseline = font->Ascent * run.imgui_size / font->FontSize;
    }
  }
  // A run is positioned by its top, so this puts its baseline at y = 0, the reference that all the
  // routines here share.
  run.y = -baseline;
  MathBox box;
  box.items.emplace_back(std::move(run));
  box.width = width;
  // At size 20, "x" has ascent 10.8, "b" 14.8, and "y" a descent of 4.4. These steps keep scripts
  // and accents at even heights over similar letters, where measured glyphs would make them
  // jitter.
  box.ascent = (has_tall(text) ? 0.74f : 0.54f) * size;
  box.descent = (kDeep.any_in(text) ? 0.22f : 0.02f) * size;
  return box;
}

// Sends each kind to its routine, and those call back here for their parts, so the recursion
// follows the tree. The parts are indexed without a check: a fraction must have two, and radicals,
// scripts, accents and delimited groups at least one.
MathBox layout_math_node(const MathContext& ctx, const MathNode& node, const MathStyle& style) {
  const float s = style.size;
  switch (node.kind) {
    case MathKind::Ident: {
      MathBox b = layout_math_text(ctx, node.text, TextFamily::MathItalic, s, ctx.colour);
      // Marks a lone italic letter. layout_scripts and layout_accent read the mark to allow for
      // its slant.
      b.single_letter = !node.text.empty() && code_points(node.text) == 1;
      return b;
    }
    case MathKind::Number:
    case MathKind::Operator:
    case MathKind::Punct:
    case MathKind::Roman:
      return layout_math_text(ctx, node.text, TextFamily::Math, s, ctx.colour);
    case MathKind::Bold:
      return layout_math_text(ctx, node.text, TextFamily::MathBold, s, ctx.colour);
    case MathKind::Prose:
      // Prose is set at 0.94 of the size and in its own colour.
      return layout_math_text(ctx, node.text, TextFamily::Prose, 0.94f * s, ctx.prose_colour);
    case MathKind::Space:
      return empty_box(static_cast<float>(node.em) * s);
    case MathKind::Group:
      return layout_math_row(ctx, node.parts, style);
    case MathKind::Fraction:
      return layout_fraction(ctx, node.parts[0], node.parts[1], node.bar, style);
    case MathKind::Radical:
      return layout_radical(ctx, node.parts[0], node.index(), style);
    case MathKind::Sub:
    case MathKind::Sup:
    case MathKind::SubSup:
      return layout_scripts(ctx, node.parts[0], node.sub(), node.sup(), style);
    case MathKind::Accent:
      return layout_accent(ctx, node.text, node.parts[0], style);
    case MathKind::LargeOp:
      return layout_large_operator(ctx, node.text, node.lower(), node.upper(), style);
    case MathKind::Delimited:
      // The body is laid out first because its height decides whether the brackets are drawn or
      // taken from the font.
      return layout_delimited(ctx, node.text, node.close, layout_math_node(ctx, node.parts[0], style), s);
    case MathKind::Matrix:
      return layout_matrix(ctx, node.rows, node.text, node.close, node.align, s, style.base_size);
  }
  // A kind with no case above takes no room.
  return MathBox{};
}

namespace {

// What a row remembers of the child before: its kind, or that it was an
// opening or closing bracket; None at the start.
enum class Prev : std::uint8_t { None, Open, Close, Kind };

// The single-character operators that are binary between operands and unary
// at the start, after an operator, punctuation, a space or an opening bracket.
bool is_binary_operator(std::string_view t) {
  // Just one code point may count, so a longer operator is spaced as a relation even when it
  // contains a character of the set.
  return code_points(t) == 1 && kBinary.any_in(t);
}

// A word set upright ("ln", "mmHg"): more than one character, all alphabetic.
bool is_word(const MathNode& n) {
  // A single upright letter is not a word, and neither is a text with a digit or a sign in it, so
  // these get no thin spaces.
  if (n.kind != MathKind::Roman || code_points(n.text) < 2) return false;
  for (std::size_t i = 0; i < n.text.size(); i += dwem::utf8_width(n.text, i)) {
    if (!u_hasBinaryProperty(static_cast<UChar32>(dwem::utf8_decode(n.text, i)), UCHAR_ALPHABETIC)) return false;
  }
  return true;
}

// The kinds beside which a word keeps a thin space.
bool spaces_word(MathKind k) {
  // Roman is not in the list, so a word next to another word, or before an opening bracket as in
  // "ln(", gets no thin space from it. A closing bracket is Roman too and is handled through
  // Prev::Close.
  switch (k) {
    case MathKind::SubSup:
    case MathKind::Sup:
    case MathKind::Sub:
    case MathKind::Accent:
    case MathKind::Delimited:
    case MathKind::Fraction:
    case MathKind::Group:
    case MathKind::Ident:
    case MathKind::Bold:
    case MathKind::Number:
    case MathKind::Radical:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Places the children from left to right on one baseline, with gaps that depend on each child and
// the one before it. `x` is the pen.
MathBox layout_math_row(const MathContext& ctx, const std::vector<MathNode>& children, const MathStyle& style) {
  const float w = style.size;
  // True at the base size or in display style; smaller rows, such as scripts, get 0.6 of the
  // operator gaps. With a NaN base size the comparison is false, so display alone decides.
  const bool full = w >= 0.99f * style.base_size || style.display;
  MathBox box;
  float x = 0;
  Prev prev = Prev::None;
  MathKind prev_kind = MathKind::Group;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const MathNode& c = children[i];
    if (c.kind == MathKind::Operator) {
      // In "a = −b" the minus follows an operator and is unary; in "(a)−b" it follows a closing
      // bracket and is binary.
      const bool unary = prev == Prev::None || prev == Prev::Open ||
                         (prev == Prev::Kind && (prev_kind == MathKind::Operator || prev_kind == MathKind::Punct ||
                                                 prev_kind == MathKind::Space));
      // At size 20 a binary operator gets 4.4 points on each side, a relation 5.6, and a unary
      // sign none, so it sits tight against its operand.
      const float factor = is_binary_operator(c.text) ? (unary ? 0 : 0.22f) : 0.28f;
      float gap = factor * w;
      if (!full) gap *= 0.6f;
      x += gap;
      MathBox op = layout_math_text(ctx, c.text, TextFamily::Math, w, ctx.colour);
      const float ow = op.width;
      place_box(box, std::move(op), x, 0);
      x += ow + gap;
    } else {
      const bool word = is_word(c);
      // The space before a word is added here and the one after it below. Since no word is of a
      // kind that spaces_word accepts, the two are not both added between the same two children.
      if (word && (prev == Prev::Close || (prev == Prev::Kind && spaces_word(prev_kind)))) x += 0.2f * w;
      MathBox part = layout_math_node(ctx, c, style);
      const float pw = part.width;
      place_box(box, std::move(part), x, 0);
      x += pw;
      if (word && i + 1 < children.size() && spaces_word(children[i + 1].kind)) x += 0.2f * w;
      // Added inside the pen, so a comma at the end of a row makes the row wider as well.
      if (c.kind == MathKind::Punct) x += 0.17f * w;
    }
    // Brackets count only as upright text of exactly one of these characters. Their kind is not
    // recorded, so the next child sees Open or Close instead.
    if (c.kind == MathKind::Roman && one_of(c.text, {"(", "[", "{"})) {
      prev = Prev::Open;
    } else if (c.kind == MathKind::Roman && one_of(c.text, {")", "]", "}"})) {
      prev = Prev::Close;
    } else {
      prev = Prev::Kind;
      prev_kind = c.kind;
    }
  }
  box.width = x;
  return box;
}

// Builds the fraction around the math axis, 0.3 em above the baseline, with the bar centred on it
// and both parts centred in a width 0.24 em wider than the wider part.
MathBox layout_fraction(const MathContext& ctx, const MathNode& num, const MathNode& den, bool bar,
                        const MathStyle& style) {
  const float s = style.size;
  // In display style the parts keep their size but lose the display flag, so a fraction inside a
  // fraction goes to script size.
  const MathStyle part = style.display ? MathStyle{s, style.base_size, false} : style.script();
  MathBox n = layout_math_node(ctx, num, part);
  MathBox d = layout_math_node(ctx, den, part);
  const float t = std::max(0.055f * s, 1.0f), h = t / 2;
  const float g = style.display ? 0.16f * s : 0.1f * s;
  const float p = 0.12f * s, a = 0.3f * s;
  const float W = std::max(n.width, d.width) + 2 * p;
  MathBox box;
  // The clear gap g lies between the bar and the facing edges of the parts. In display style at
  // size 20 the bar spans -6.55 to -5.45 and the denominator's top is at -2.25, which is 3.2
  // lower. The numerator mirrors this above.
  const float nx = (W - n.width) / 2, ny = -(a + h + g + n.descent);
  const float dx = (W - d.width) / 2, dy = -a + h + g + d.ascent;
  place_box(box, std::move(n), nx, ny);
  place_box(box, std::move(d), dx, dy);
  // Without a bar the parts keep the same distance, as in a binomial coefficient.
  if (bar) box.items.emplace_back(RectItem{p / 2, -a - h, W - p / 2, -a + h});
  box.width = W;
  return box;
}

// Draws the sign as one polyline: a short tick, the descent to the bottom, the rise to the top and
// the line over the body. D and v are its reach above and below the baseline, u the width of the
// sign before the body.
MathBox layout_radical(const MathContext& ctx, const MathNode& body, const MathNode* index, const MathStyle& style) {
  const float s = style.size;
  MathBox b = layout_math_node(ctx, body, style);
  const float D = b.ascent + 0.16f * s, v = b.descent + 0.04f * s, u = 0.62f * s;
  MathBox box;
  float G = 0;
  if (index != nullptr) {
    const MathStyle once = style.script();
    // The index is two script steps smaller than the body.
    MathBox i = layout_math_node(ctx, *index, once.script());
    // The index may overlap the sign's left part by 0.35 of its width, and only what is wider
    // pushes the sign to the right. At size 20 that part is 4.34, so an index 6 wide moves the
    // sign by 1.66 and one 4 wide by nothing.
    G = std::max(i.width - 0.35f * u, 0.0f);
    const float iy = -(0.1f * s + 0.15f * D + i.descent);
    place_box(box, std::move(i), 0, iy);
  }
  const float stroke = std::max(0.06f * s, 1.0f);
  box.items.emplace_back(PolylineItem{{G, -0.3f * D, G + 0.18f * u, -0.4f * D, G + 0.48f * u, v, G + u, -D,
                                       G + u + b.width + 0.1f * s, -D},
                                      stroke});
  const float bw = b.width;
  // The overline is 0.1 em longer than the body, so this offset leaves 0.05 em of it on both
  // sides.
  place_box(box, std::move(b), G + u + 0.05f * s, 0);
  box.width = G + u + bw + 0.16f * s;
  // The polyline was added without place_box, so its reach, with the stroke on top, is counted by
  // hand.
  box.ascent = std::max(box.ascent, D + stroke);
  box.descent = std::max(box.descent, v);
  return box;
}

namespace {

bool is_prime(const MathNode& n) { return n.kind == MathKind::Roman && one_of(n.text, {"′", "″", "‴"}); }

}  // namespace

MathBox layout_scripts(const MathContext& ctx, const MathNode& base, const MathNode* sub, const MathNode* sup,
                       const MathStyle& style) {
  // A large operator has its own rules for where limits go, so its scripts are handed over as
  // lower and upper limits.
  if (base.kind == MathKind::LargeOp) return layout_large_operator(ctx, base.text, sub, sup, style);
  const float s = style.size;
  MathBox b = layout_math_node(ctx, base, style);
  bool italic = b.single_letter;
  // Where the scripts start: the right edge of the base, moved past a prime when there is one.
  float x0 = b.width;
  // A prime is set close to the base, not as a superscript; what a group
  // holds after its prime stays the superscript.
  MathNode rest;
  if (sup != nullptr) {
    const bool group_prime = sup->kind == MathKind::Group && !sup->parts.empty() && is_prime(sup->parts[0]);
    if (is_prime(*sup) || group_prime) {
      MathBox p = layout_math_text(ctx, (group_prime ? sup->parts[0] : *sup).text, TextFamily::Math, 0.92f * s,
                                   ctx.colour);
      // A single italic letter leans to the right at its top, so the prime keeps further away from
      // it: 3.4 points at size 20 against 0.8.
      const float px = x0 + (italic ? 0.17f : 0.04f) * s;
      x0 = px + p.width;
      place_box(b, std::move(p), px, -0.06f * s);
      // The scripts now follow the prime, which is upright, so the allowance for slant no longer
      // applies.
      italic = false;
      if (group_prime && sup->parts.size() > 1) {
        rest = make_group_node(std::vector<MathNode>(sup->parts.begin() + 1, sup->parts.end()));
        // `sup` now points at `rest`, which is declared outside this block so that it lives until
        // the scripts are laid out.
        sup = &rest;
      } else {
        sup = nullptr;
      }
      if (sup == nullptr && sub == nullptr) {
        b.width = x0;
        b.single_letter = false;
        return b;
      }
    }
  }
  const MathStyle script = style.script();
  MathBox box;
  const float base_asc = b.ascent, base_desc = b.descent;
  place_box(box, std::move(b), 0, 0);
  float right = 0;
  if (sup != nullptr && sub != nullptr) {
    MathBox S = layout_math_node(ctx, *sub, script);
    MathBox P = layout_math_node(ctx, *sup, script);
    // The superscript's baseline rises by the largest of three: 0.42 em, 0.3 em less than the
    // base's top, and enough to keep its bottom 0.25 em above the baseline. At size 20 over "x"
    // the second gives 10.8 - 6 = 4.8, so 8.4 wins; over a base 40 high it gives 34.
    const float m = std::max({0.42f * s, base_asc - 0.3f * s, P.descent + 0.25f * s});
    float r = std::max({0.18f * s, base_desc + 0.06f * s, S.ascent - 0.55f * s});
    r = std::max(r, 0.25f * s);
    // The space between the superscript's bottom and the subscript's top. At size 20 with m = 8.4,
    // a superscript descent of 3, a subscript ascent of 9 and r = 5, it is 5.4 - 4 = 1.4. That is
    // under 2.4, so the subscript alone moves down, to r = 6.
    const float gap = m - P.descent - (S.ascent - r);
    if (gap < 0.12f * s) r += 0.12f * s - gap;
    const float off = (italic ? 0.06f : 0.02f) * s;
    // The scripts stand one above the other, so the wider one counts and not their sum.
    right = std::max({0.0f, off + P.width, 0.02f * s + S.width});
    place_box(box, std::move(P), x0 + off, -m);
    place_box(box, std::move(S), x0 + 0.02f * s, r);
  } else if (sup != nullptr) {
    MathBox P = layout_math_node(ctx, *sup, script);
    const float m = std::max({0.42f * s, base_asc - 0.3f * s, P.descent + 0.25f * s});
    const float off = (italic ? 0.06f : 0.02f) * s;
    right = std::max(0.0f, off + P.width);
    place_box(box, std::move(P), x0 + off, -m);
  } else if (sub != nullptr) {
    MathBox S = layout_math_node(ctx, *sub, script);
    // Low enough to clear the base's bottom by 0.06 em and to keep the subscript's top at most
    // 0.55 em above the baseline.
    const float r = std::max({0.18f * s, base_desc + 0.06f * s, S.ascent - 0.55f * s});
    right = std::max(0.0f, 0.02f * s + S.width);
    place_box(box, std::move(S), x0 + 0.02f * s, r);
  }
  box.width = x0 + right + 0.04f * s;
  return box;
}

// Sets the limits above and below the operator or beside it. A name such as "lim" has them above
// and below in any style, a sign like the sum only in display style, and an integral beside it in
// both.
MathBox layout_large_operator(const MathContext& ctx, std::string_view op, const MathNode* lower,
                              const MathNode* upper, const MathStyle& style) {
  const float s = style.size;
  const MathStyle script = style.script();
  MathBox lo = lower != nullptr ? layout_math_node(ctx, *lower, script) : MathBox{};
  MathBox up = upper != nullptr ? layout_math_node(ctx, *upper, script) : MathBox{};
  MathBox k;
  bool above_below = true, integral = false;
  if (code_points(op) > 1) {
    k = layout_math_text(ctx, op, TextFamily::Math, s, ctx.colour);
  } else {
    integral = one_of(op, {"∫", "∬", "∭", "∮", "∯"});
    const float l = integral ? (style.display ? 1.75f : 1.25f) : (style.display ? 1.45f : 1.1f);
    MathBox run = layout_math_text(ctx, op, TextFamily::Math, s * l, ctx.colour);
    // Reach of the enlarged sign above and below its own baseline, as fixed shares of its size.
    // The box from layout_math_text assumes ordinary letters and would be too small for it.
    const float d = (integral ? 0.93f : 0.77f) * s * l;
    const float c = (integral ? 0.26f : 0.25f) * s * l;
    // Centred on the math axis, 0.3 em above the baseline.
    const float b = -0.3f * s + (d - c) / 2;
    k.width = run.width;
    place_box(k, std::move(run), 0, b);
    // Replaces what place_box recorded. A sum at size 20 in display style has d = 22.33, c = 7.25
    // and b = 1.54, which gives 20.79 up and 8.79 down, centred 6 points above the baseline.
    k.ascent = d - b;
    k.descent = c + b;
    above_below = !integral && style.display;
  }
  MathBox box;
  const float kw = k.width, ka = k.ascent, kd = k.descent;
  const float low = lower != nullptr ? lo.width : 0, upw = upper != nullptr ? up.width : 0;
  if (above_below) {
    // The widest of the three sets the width, and the other two are centred in it.
    const float M = std::max({kw, low, upw});
    place_box(box, std::move(k), (M - kw) / 2, 0);
    if (upper != nullptr) {
      const float y = -(ka + 0.12f * s + up.descent);
      place_box(box, std::move(up), (M - upw) / 2, y);
    }
    if (lower != nullptr) {
      const float y = kd + 0.12f * s + lo.ascent;
      place_box(box, std::move(lo), (M - low) / 2, y);
    }
    box.width = M + 0.1f * s;
  } else {
    place_box(box, std::move(k), 0, 0);
    if (upper != nullptr) {
      // The upper limit's baseline lies 0.35 em under the sign's top, raised by its own descent up
      // to 0.1 em.
      const float y = -(ka - 0.35f * s + std::min(up.descent, 0.1f * s));
      place_box(box, std::move(up), integral ? kw : kw + 0.04f * s, y);
    }
    if (lower != nullptr) {
      const float y = kd - 0.1f * s + 0.5f * lo.ascent;
      // An integral sign leans, so its lower limit is pulled back 0.18 em under the slant while
      // the upper one stays at the right edge.
      place_box(box, std::move(lo), integral ? kw - 0.18f * s : kw, y);
    }
    box.width = kw + std::max({0.0f, upw, low}) + 0.12f * s;
  }
  return box;
}

MathBox layout_accent(const MathContext& ctx, std::string_view name, const MathNode& body, const MathStyle& style) {
  const float g = style.size;
  MathBox b = layout_math_node(ctx, body, style);
  // `o` is the height where accents start, 0.1 em above the body's top; `r` is the stroke, at
  // least 1 point thick.
  const float o = b.ascent + 0.1f * g, r = std::max(0.05f * g, 1.0f), t = 0.08f * g;
  // The top of a single italic letter lies right of its middle, so the accent moves 0.08 em to the
  // right.
  const float u = b.width / 2 + (b.single_letter ? 0.08f * g : 0);
  // Half the accent's width. At size 20 a body 10 wide gives 4.5, one 4 wide is raised to 3.6, and
  // a very wide one stops at 40.
  const float hw = std::clamp(0.45f * b.width, 0.18f * g, 2 * g);
  MathBox box;
  const float bw = b.width;
  place_box(box, std::move(b), 0, 0);
  auto& items = box.items;
  if (name == "hat") {
    items.emplace_back(PolylineItem{{u - hw, -o, u, -o - 0.16f * g, u + hw, -o}, r});
  } else if (name == "bar") {
    items.emplace_back(RectItem{u - hw, -o - r, u + hw, -o});
  } else if (name == "vec") {
    items.emplace_back(PolylineItem{{u - hw, -o - t, u + hw, -o - t}, r});
    // The arrowhead is a second polyline through the shaft's end, with its arms 0.08 em above and
    // below the shaft.
    items.emplace_back(PolylineItem{{u + hw - 0.12f * g, -o - 2 * t, u + hw, -o - t, u + hw - 0.12f * g, -o}, r});
  } else if (name == "dot") {
    items.emplace_back(DiscItem{u, -o - 0.06f * g, 0.055f * g});
  } else if (name == "ddot") {
    items.emplace_back(DiscItem{u - 0.12f * g, -o - 0.06f * g, 0.055f * g});
    items.emplace_back(DiscItem{u + 0.12f * g, -o - 0.06f * g, 0.055f * g});
  } else if (name == "ring") {
    items.emplace_back(RingItem{u, -o - 0.09f * g, t, 0.8f * r});
  } else {
    // A tilde: one full wave, rising first.
    PolylineItem tilde{{}, r};
    // A name that matches none of the above ends up here too. Thirteen points cover one sine
    // period, and subtracting the sine makes it rise first, as y grows downwards.
    for (int i = 0; i <= 12; ++i) {
      tilde.xy.push_back(u - hw + 2 * hw * static_cast<float>(i) / 12);
      tilde.xy.push_back(-o - t - 0.06f * g * static_cast<float>(std::sin(2 * M_PI * i / 12)));
    }
    items.emplace_back(std::move(tilde));
  }
  // The width stays the body's, so an accent does not push its neighbours apart, though it may
  // overhang a narrow letter.
  box.width = bw;
  // The accent's items were added without place_box, so a fixed 0.22 em above `o` is reserved, the
  // same for each accent.
  box.ascent = std::max(box.ascent, o + 0.22f * g);
  return box;
}

}  // namespace qelmor::math
