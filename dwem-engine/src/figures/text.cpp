// Texts of the figures (see text.h).
#include "figures/text.h"

#include <charconv>
#include <cmath>
#include <unicode/uchar.h>

#include "base/case_map.h"
#include "base/utf8.h"

namespace dwem {

void append_fixed1(std::string& out, double x) {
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
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) pos += utf8_width(text, pos);
  return pos;
}

}  // namespace

std::string shorten_text(std::string_view text, std::size_t n) {
  const std::size_t count = char_count(text);
  if (count <= n) return std::string(text);
  std::string_view head = text.substr(0, byte_after(text, n >= 3 ? n - 3 : 0));
  // Drop trailing white space, character by character.
  for (;;) {
    std::size_t last = 0, pos = 0;
    bool any = false;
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

std::string shorten_keep_end(std::string_view text, std::size_t n) {
  const std::size_t count = char_count(text);
  if (count <= n) return std::string(text);
  std::string out = "..";
  out += text.substr(byte_after(text, count - (n - 2)));
  return out;
}

std::string capitalize_first(std::string_view text) {
  if (text.empty()) return {};
  const std::size_t width = utf8_width(text, 0);
  std::string out;
  append_case_mapped(out, text.substr(0, width), CaseMapping::Upper);
  out += text.substr(width);
  return out;
}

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

std::string strip_paren_note(std::string_view text) {
  const std::size_t at = text.rfind(" (");
  if (at == std::string_view::npos || text.empty() || text.back() != ')') return std::string(text);
  return std::string(text.substr(0, at));
}

std::string computed_title(std::string_view label) {
  const std::string shortened = shorten_text(label, 70);
  const std::string lower = lower_case(shortened);
  if (lower.size() >= 4 && lower.compare(0, 4, "the ") == 0) return capitalize_first(shortened) + ", as computed";
  return "The computed " + lowercase_label(shortened);
}

}  // namespace dwem
