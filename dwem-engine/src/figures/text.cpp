// Texts of the figures (see text.h).
#include "figures/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <unicode/uchar.h>

#include "base/case_map.h"
#include "base/utf8.h"
#include "figures/font_advances.h"

namespace dwem {

// Writes x with one decimal through to_chars, which ignores the locale, so the decimal sign is
// always a point. The largest double takes 309 digits, a sign and ".0", which fits the buffer, so
// the result code needs no check.
void append_fixed1(std::string& out, double x) {
  // NaN is written as 0.0 and the infinities as plus or minus 100000.0, so that the output is
  // always a plain number.
  if (std::isnan(x)) x = 0.0;
  if (std::isinf(x)) x = x > 0 ? 100000.0 : -100000.0;
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 1);
  out.append(buf, r.ptr);
}

std::string fixed1(double x) {
  std::string out;
  append_fixed1(out, x);
  return out;
}

// Works byte by byte, which is sound for UTF-8 because bytes of longer characters never equal
// these ASCII signs. The apostrophe is left alone, so escaped text belongs in double-quoted
// attributes or element content.
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::size_t char_count(std::string_view text) { return utf8_length(text); }

namespace {

// Byte position after the first n characters.
std::size_t byte_after(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  // Stops at the end of the text, so an n beyond its length gives the full size.
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) pos += utf8_width(text, pos);
  return pos;
}

// The first n characters, trailing white space dropped, then "...".
std::string cut_with_dots(std::string_view text, std::size_t n) {
  std::string_view head = text.substr(0, byte_after(text, n));
  // Drop trailing white space, character by character.
  for (;;) {
    std::size_t last = 0, pos = 0;
    bool any = false;
    // Characters vary in width, so the last one is found by stepping through from the start.
    while (pos < head.size()) {
      last = pos;
      any = true;
      pos += utf8_width(head, pos);
    }
    if (!any || !is_white_space_at(head, last)) break;
    head = head.substr(0, last);
  }
  std::string out(head);
  out += "...";
  return out;
}

}  // namespace

std::string shorten_text(std::string_view text, std::size_t n) {
  if (char_count(text) <= n) return std::string(text);
  // The dots count towards n: "temperature" at n = 8 keeps 5 characters and becomes "tempe...".
  // With "cost of goods" the space at the cut goes too, which gives "cost...".
  return cut_with_dots(text, n >= 3 ? n - 3 : 0);
}

namespace {

// The advance of c in the face, in 1/2048 em; none when the face has no glyph for it.
std::optional<unsigned> face_advance(TextFace face, char32_t c) {
  const FaceAdvances& f = kFaceAdvances[static_cast<std::size_t>(face)];
  const AdvanceRun* const end = f.runs + f.count;
  // The binary search needs the runs sorted and free of overlaps. It finds the first run that ends
  // at or after c, and the next line rejects c when it falls in the gap before that run.
  const AdvanceRun* run =
      std::lower_bound(f.runs, end, c, [](const AdvanceRun& r, char32_t code) { return r.last < code; });
  if (run == end || run->first > c) return std::nullopt;
  return run->advance;
}

unsigned advance_units(TextFace face, char32_t c) {
  if (const std::optional<unsigned> own = face_advance(face, c)) return *own;
  // A character its face lacks is set in another carried face: the widest.
  std::optional<unsigned> widest;
  for (const TextFace other : {TextFace::Sans, TextFace::SansBold, TextFace::Mono}) {
    if (const std::optional<unsigned> a = face_advance(other, c)) widest = std::max(widest.value_or(0), *a);
  }
  if (widest) return *widest;
  // No carried face has it: one em, or the mono cell for ASCII.
  return face == TextFace::Mono && c < 0x80 ? 1233 : 2048;
}

}  // namespace

double text_width(std::string_view text, TextFace face, double size) {
  double units = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += utf8_width(text, pos)) {
    units += advance_units(face, utf8_decode(text, pos));
  }
  // Advances are in 1/2048 em, so 2048 units at size 10 measure 10.
  return units / 2048.0 * size;
}

std::string fit_label_keeping(std::string_view head, std::string_view end, std::size_t max_chars, TextFace face,
                              double size, double width) {
  auto fits = [&](std::string_view t) { return char_count(t) <= max_chars && text_width(t, face, size) <= width; };
  std::string whole(head);
  whole += end;
  if (fits(whole)) return whole;
  // The longest start of the head that fits with the end behind it, else the
  // longest start of the whole text.
  for (const auto& [cut, tail] : {std::pair<std::string_view, std::string_view>{head, end}, {whole, ""}}) {
    // Tries ever shorter starts, from one character less than the text or the limit down to none,
    // because width does not follow from the character count. The second round gives up the
    // protected end and cuts the whole text.
    for (std::size_t n = std::min<std::size_t>(char_count(cut), max_chars); n-- > 0;) {
      std::string candidate = cut_with_dots(cut, n);
      candidate += tail;
      if (fits(candidate)) return candidate;
    }
  }
  // The last resort, returned without a test of its width.
  return "...";
}

std::string fit_label(std::string_view text, std::size_t max_chars, TextFace face, double size, double width) {
  const std::size_t at = text.rfind(" (");
  // A bracketed end such as a unit is kept whole while the text before it is cut: "Length (m)"
  // splits into "Length" and " (m)". A text that starts with the bracket has no head to cut and is
  // treated as one piece.
  if (text.ends_with(')') && at != std::string_view::npos && at > 0) {
    return fit_label_keeping(text.substr(0, at), text.substr(at), max_chars, face, size, width);
  }
  return fit_label_keeping(text, "", max_chars, face, size, width);
}

std::string shorten_keep_end(std::string_view text, std::size_t n) {
  const std::size_t count = char_count(text);
  if (count <= n) return std::string(text);
  std::string out = "..";
  // Keeps the last n - 2 characters behind two dots: "abcdefgh" at n = 5 gives "..fgh".
  out += text.substr(byte_after(text, count - (n - 2)));
  return out;
}

std::string capitalize_first(std::string_view text) {
  if (text.empty()) return {};
  // The first character can be several bytes wide, so it is cut out whole before its case is
  // mapped.
  const std::size_t width = utf8_width(text, 0);
  std::string out;
  append_case_mapped(out, text.substr(0, width), CaseMapping::Upper);
  out += text.substr(width);
  return out;
}

// Lowers the first letter only when the first word is one capital followed by lowercase letters.
// "Temperature" becomes "temperature", while "GDP", "X" and "pH" stay as they are, since a change
// of case would spoil an acronym or symbol.
std::string lowercase_label(std::string_view text) {
  if (text.empty() || is_white_space_at(text, 0)) return std::string(text);
  std::size_t pos = 0, count = 0;
  bool shape = true;
  while (pos < text.size() && !is_white_space_at(text, pos)) {
    const char32_t c = utf8_decode(text, pos);
    if (count == 0 ? !u_isupper(static_cast<UChar32>(c)) : !u_islower(static_cast<UChar32>(c))) shape = false;
    ++count;
    pos += utf8_width(text, pos);
  }
  if (!shape || count < 2) return std::string(text);
  const std::size_t width = utf8_width(text, 0);
  std::string out;
  append_case_mapped(out, text.substr(0, width), CaseMapping::Lower);
  out += text.substr(width);
  return out;
}

// Only the last bracket goes, and only when it closes the text: "Cost (total)" becomes "Cost".
std::string strip_paren_note(std::string_view text) {
  const std::size_t at = text.rfind(" (");
  if (at == std::string_view::npos || text.empty() || text.back() != ')') return std::string(text);
  return std::string(text.substr(0, at));
}

std::string computed_title(std::string_view label) {
  const std::string shortened = shorten_text(label, 70);
  const std::string lower = lower_case(shortened);
  // A label that already has its article keeps it: "the cost" gives "The cost, as computed",
  // whereas "Total cost" gives "The computed total cost".
  if (lower.size() >= 4 && lower.compare(0, 4, "the ") == 0) return capitalize_first(shortened) + ", as computed";
  return "The computed " + lowercase_label(shortened);
}

}  // namespace dwem
