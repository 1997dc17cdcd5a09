// Byte lanes of a 64-bit word, for scans that test eight bytes of text at a
// time.
#pragma once

#include <bit>
#include <cstdint>

namespace dwem {

static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");

// The byte b in every lane (byte) of a word.
constexpr std::uint64_t lanes_of(unsigned char b) { return std::uint64_t{0x0101010101010101} * b; }

// For b <= 0x80, the high bit of the lowest lane of x below b, and of no
// lane under it, since only a lane below b borrows; lanes above it may be
// marked wrongly, but scans need only the first.
inline std::uint64_t lanes_below(std::uint64_t x, unsigned char b) { return (x - lanes_of(b)) & ~x; }

}  // namespace dwem
