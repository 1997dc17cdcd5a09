// UTF-8 stepping for texts that count code points, as Python's str does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dwem {

// Bytes taken by the code point that starts at pos. A stray byte counts as one,
// so a malformed text still advances.
inline std::size_t utf8_width(std::string_view s, std::size_t pos) {
  auto b = static_cast<unsigned char>(s[pos]);
  std::size_t n = b < 0x80 ? 1 : b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  return pos + n <= s.size() ? n : 1;
}

// The code point that starts at pos (U+FFFD for a stray byte).
char32_t utf8_decode(std::string_view s, std::size_t pos);

// Appends code point c in UTF-8.
void utf8_append(std::string& out, char32_t c);

std::size_t utf8_length(std::string_view s);

// Whether the code point at pos has the Unicode White_Space property, the
// white space that Python's str.strip() and float() skip.
bool is_white_space_at(std::string_view s, std::size_t pos);

// s without White_Space at either end; a malformed tail is not white space.
std::string_view trim_white_space(std::string_view s);

}  // namespace dwem
