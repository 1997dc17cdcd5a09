// Texts of the figures (see text.h).
#include "figures/text.h"

#include <algorithm>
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

// The first n characters, trailing white space dropped, then "...".
std::string cut_with_dots(std::string_view text, std::size_t n) {
  std::string_view head = text.substr(0, byte_after(text, n));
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

}  // namespace

std::string shorten_text(std::string_view text, std::size_t n) {
  if (char_count(text) <= n) return std::string(text);
  return cut_with_dots(text, n >= 3 ? n - 3 : 0);
}

namespace {

// Advance widths of the printable ASCII characters (space to tilde) in units
// of 1/2048 em, as the carried DejaVu faces give them.
constexpr unsigned short kSansAdvance[95] = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,  1303, 1303, 1303,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087, 2048, 1401, 1405, 1430, 1577, 1294,
    1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612, 1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403,
    1251, 1403, 799,  690,  799,  1716, 1024, 1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186,
    569,  1995, 1298, 1253, 1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};
constexpr unsigned short kSansBoldAdvance[95] = {
    713,  934,  1067, 1716, 1425, 2052, 1786, 627,  936,  936,  1071, 1716, 778,  850,  778,  748,  1425, 1425, 1425,
    1425, 1425, 1425, 1425, 1425, 1425, 1425, 819,  819,  1716, 1716, 1716, 1188, 2048, 1585, 1561, 1503, 1700, 1399,
    1399, 1681, 1714, 762,  762,  1587, 1305, 2038, 1714, 1741, 1501, 1741, 1577, 1475, 1397, 1663, 1585, 2259, 1579,
    1483, 1485, 936,  748,  936,  1716, 1024, 1024, 1382, 1466, 1214, 1466, 1389, 891,  1466, 1458, 702,  702,  1362,
    702,  2134, 1458, 1407, 1466, 1466, 1010, 1219, 979,  1458, 1335, 1892, 1321, 1335, 1192, 1458, 748,  1458, 1716};
constexpr unsigned short kMonoAdvance = 1233;

}  // namespace

double text_width(std::string_view text, TextFace face, double size) {
  double units = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += utf8_width(text, pos)) {
    const char32_t c = utf8_decode(text, pos);
    if (face == TextFace::Mono) {
      units += c < 0x80 ? kMonoAdvance : 2048;
    } else if (c >= 0x20 && c < 0x7f) {
      units += (face == TextFace::Sans ? kSansAdvance : kSansBoldAdvance)[c - 0x20];
    } else {
      units += 2048;
    }
  }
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
    for (std::size_t n = std::min<std::size_t>(char_count(cut), max_chars); n-- > 0;) {
      std::string candidate = cut_with_dots(cut, n);
      candidate += tail;
      if (fits(candidate)) return candidate;
    }
  }
  return "...";
}

std::string fit_label(std::string_view text, std::size_t max_chars, TextFace face, double size, double width) {
  const std::size_t at = text.rfind(" (");
  if (text.ends_with(')') && at != std::string_view::npos && at > 0) {
    return fit_label_keeping(text.substr(0, at), text.substr(at), max_chars, face, size, width);
  }
  return fit_label_keeping(text, "", max_chars, face, size, width);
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
