#include "base/quote.h"

#include <charconv>
#include <cstdint>
#include <unicode/uchar.h>

#include "base/utf8.h"

namespace dwem {
namespace {

// The characters a quoted literal keeps as they are: not controls, format
// characters, surrogates, private use, unassigned code points or separators
// other than the space.
bool is_printable(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return c == U' ';
    default:
      return true;
  }
}

}  // namespace

std::string quoted_literal(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t width = utf8_width(text, pos);
    char32_t c = utf8_decode(text, pos);
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (is_printable(c)) {
          out.append(text.substr(pos, width));
        } else {
          char hex[16];
          auto [end, ec] = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c), 16);
          out += "\\u{";
          out.append(hex, end);
          out += '}';
        }
    }
    pos += width;
  }
  out += '"';
  return out;
}

}  // namespace dwem
