// UTF-8 text: validating a sequence, stepping and counting code points as
// Python's str does, decoding, and Unicode white space.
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

// Length (2..4) of the well-formed multi-byte sequence at p, or 0 if it is not
// one (overlong forms, UTF-16 surrogates, above U+10FFFF, truncated). p[0]
// must be >= 0x80; `avail` counts the bytes readable from p.
inline std::size_t utf8_sequence_length(const unsigned char* p, std::size_t avail) {
  const unsigned char c = p[0];
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (avail < n || p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return n;
}

// Whether the whole of s is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

// Each well-formed sequence of `text` as its code point, any other byte as
// U+FFFD.
std::u32string decode_utf8(std::string_view text);

}  // namespace dwem
