// The byte scans of string text shared by the JSON reader (which rejects
// invalid input) and writer (which must never emit invalid output, whatever a
// caller stored): runs of plain ASCII, and UTF-8 validation.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dwem::json_detail {

// The bytes that stand for themselves inside a JSON string, read or written:
// ASCII other than the controls, the quote and the backslash.
inline constexpr auto kPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");

// The byte b in every lane (byte) of a word.
constexpr std::uint64_t lanes_of(unsigned char b) { return std::uint64_t{0x0101010101010101} * b; }

// For b <= 0x80, the high bit of the lowest lane of x below b, and of no
// lane under it, since only a lane below b borrows; lanes above it may be
// marked wrongly, but scans need only the first.
inline std::uint64_t lanes_below(std::uint64_t x, unsigned char b) { return (x - lanes_of(b)) & ~x; }

// The high bits of the lanes of the 8-byte word at p that are not plain,
// exact up to the first such lane, which is all a scan needs. A lane from
// 0x80 up has its own high bit.
inline std::uint64_t odd_lanes(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return (w | lanes_below(w, 0x20) | lanes_below(w ^ lanes_of('"'), 1) | lanes_below(w ^ lanes_of('\\'), 1)) &
         lanes_of(0x80);
}

// Number of leading plain bytes of the n bytes at p, tested a word at a time:
// most string text is plain.
inline std::size_t plain_prefix(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    if (const std::uint64_t odd = odd_lanes(p + i)) return i + static_cast<std::size_t>(std::countr_zero(odd)) / 8;
  }
  while (i < n && kPlainByte[p[i]]) ++i;
  return i;
}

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
