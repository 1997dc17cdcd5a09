// The tables of a TrueType font file and its character map, read in place
// with every offset checked against the bytes: a malformed font reads as one
// that lacks the table or the characters concerned, never past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace dwem {

using FontBytes = std::span<const std::uint8_t>;

// The big-endian unsigned number of `size` bytes (1 to 4) at `at` of `bytes`;
// 0 when it does not lie wholly within them.
std::uint32_t font_number(FontBytes bytes, std::size_t at, int size);

// The table `tag` ("cmap", four letters) of the font's table directory;
// empty when the font has none or its record points past the end.
FontBytes font_table(FontBytes font, std::string_view tag);

struct CharacterGlyph {
  char32_t character;
  std::uint32_t glyph;
  bool operator==(const CharacterGlyph&) const = default;
};

// The characters of the font and their glyphs, in increasing order, from its
// Unicode character map: the subtable of the whole range (format 12) when it
// has one, else that of the Basic Multilingual Plane (format 4). A character
// mapped to glyph 0 (.notdef, the missing glyph) or to a glyph past the
// font's last is not in the font, nor is a code that is no character (a
// surrogate, U+FFFF, beyond U+10FFFF). Where groups or segments overlap, a
// character keeps the glyph of the one that starts lowest (the earlier in the
// table of two that start together).
std::vector<CharacterGlyph> font_character_map(FontBytes font);

}  // namespace dwem
