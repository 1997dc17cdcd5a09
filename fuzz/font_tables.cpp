// The reader of a font's tables and character map on any bytes: as a whole
// font file, and as the one Unicode subtable of a font built around them (so
// that the fuzzer reaches the formats without having to find a directory).
// Every read stays within the bytes, every loop ends, and the map is one:
// characters in increasing order, each on a glyph of the font other than 0.
#include "base/font_tables.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_map(dwem::FontBytes font) {
  const std::uint32_t glyphs = dwem::font_number(dwem::font_table(font, "maxp"), 4, 2);
  const std::vector<dwem::CharacterGlyph> map = dwem::font_character_map(font);
  for (std::size_t i = 0; i < map.size(); ++i) {
    const char32_t c = map[i].character;
    check(map[i].glyph != 0 && map[i].glyph < glyphs);
    check(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) && c != 0xFFFF);
    if (i > 0) check(map[i - 1].character < c);
  }
}

// v as a big-endian number of `size` bytes (1 to 4).
void put(std::vector<std::uint8_t>& b, std::uint32_t v, int size) {
  for (int i = size - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const dwem::FontBytes bytes(data, size);
  check_map(bytes);
  if (size < 3) return 0;
  // Two bytes of glyph count, a byte for the subtable's platform, the subtable.
  const std::uint32_t glyphs = data[0] << 8 | data[1];
  const dwem::FontBytes subtable = bytes.subspan(3);
  std::vector<std::uint8_t> font;
  put(font, 0x00010000, 4);
  put(font, 2, 2);
  // The directory's search hints, which the reader does not use.
  for (int hint = 0; hint < 3; ++hint) put(font, 0, 2);
  const std::uint32_t maxp = 12 + 32, cmap = maxp + 6, cmap_size = 12 + static_cast<std::uint32_t>(subtable.size());
  struct Record {
    const char* tag;
    std::uint32_t offset, length;
  };
  for (const Record& r : {Record{"maxp", maxp, 6}, Record{"cmap", cmap, cmap_size}}) {
    for (int i = 0; i < 4; ++i) font.push_back(static_cast<std::uint8_t>(r.tag[i]));
    put(font, 0, 4);
    put(font, r.offset, 4);
    put(font, r.length, 4);
  }
  put(font, 0x00005000, 4);
  put(font, glyphs, 2);
  put(font, 0, 2);
  put(font, 1, 2);
  put(font, data[2] & 1 ? 0 : 3, 2);
  put(font, data[2] & 2 ? 10 : 1, 2);
  put(font, 12, 4);
  font.insert(font.end(), subtable.begin(), subtable.end());
  check(dwem::font_table(font, "cmap").size() == cmap_size);
  check_map(font);
  return 0;
}
