// UTF-8 validation shared by the JSON reader (which rejects invalid input) and
// writer (which must never emit invalid output, whatever a caller stored).
#pragma once

#include <cstddef>

namespace dwem::json_detail {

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

}  // namespace dwem::json_detail
