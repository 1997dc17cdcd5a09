// The byte scans of JSON string text, shared by the reader and the writer and
// open to readers of request text: the bytes that stand for themselves inside
// a JSON string, a word or a run at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/word_lanes.h"

namespace dwem {

// The bytes that stand for themselves inside a JSON string, read or written:
// ASCII other than the controls, the quote and the backslash.
inline constexpr auto kJsonPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// The high bits of the lanes of the 8-byte word at p that are not plain,
// exact up to the first such lane, which is all a scan needs. A lane from
// 0x80 up has its own high bit.
inline std::uint64_t json_odd_lanes(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return (w | lanes_below(w, 0x20) | lanes_below(w ^ lanes_of('"'), 1) | lanes_below(w ^ lanes_of('\\'), 1)) &
         lanes_of(0x80);
}

// Number of leading plain bytes of the n bytes at p, tested a word at a time:
// most string text is plain.
inline std::size_t json_plain_prefix(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    if (const std::uint64_t odd = json_odd_lanes(p + i)) return i + static_cast<std::size_t>(std::countr_zero(odd)) / 8;
  }
  while (i < n && kJsonPlainByte[p[i]]) ++i;
  return i;
}

}  // namespace dwem
