// A font's tables and character map, every read within the bytes.
#include "base/font_tables.h"

#include <algorithm>

namespace dwem {

std::uint32_t font_number(FontBytes bytes, std::size_t at, int size) {
  const auto n = static_cast<std::size_t>(size);
  if (at > bytes.size() || bytes.size() - at < n) return 0;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | bytes[at + i];
  return v;
}

FontBytes font_table(FontBytes font, std::string_view tag) {
  if (tag.size() != 4) return {};
  const std::size_t tables = font_number(font, 4, 2);
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + 16 * i;
    if (record + 16 > font.size()) break;
    if (!std::equal(tag.begin(), tag.end(), font.begin() + static_cast<std::ptrdiff_t>(record),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
      continue;
    }
    const std::size_t offset = font_number(font, record + 8, 4), length = font_number(font, record + 12, 4);
    if (offset > font.size() || font.size() - offset < length) return {};
    return font.subspan(offset, length);
  }
  return {};
}

namespace {

constexpr std::uint32_t kLastCharacter = 0x10FFFF;

bool is_character(std::uint32_t c) { return c <= kLastCharacter && (c < 0xD800 || c > 0xDFFF) && c != 0xFFFF; }

// A group (format 12) or segment (format 4): the codes [first, last], its
// `index` in its table.
struct Run {
  std::uint32_t first, last;
  std::size_t index;
};

void add_run(std::vector<Run>& runs, std::uint32_t first, std::uint32_t last, std::size_t index) {
  if (first <= last && first <= kLastCharacter) runs.push_back({first, std::min(last, kLastCharacter), index});
}

// Each code of the runs with the glyph of the lowest-starting run that covers
// it, when that is one of the font's `glyphs`: in increasing order, as each
// code is looked at once at most.
template <class GlyphOf>
std::vector<CharacterGlyph> map_runs(std::vector<Run>& runs, std::uint32_t glyphs, GlyphOf glyph_of) {
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
  std::vector<CharacterGlyph> out;
  std::uint32_t next = 0;  // the lowest code no run has covered yet
  for (const Run& run : runs) {
    for (std::uint32_t c = std::max(run.first, next); c <= run.last; ++c) {
      const std::uint64_t glyph = glyph_of(run, c);
      if (glyph != 0 && glyph < glyphs && is_character(c)) out.push_back({c, static_cast<std::uint32_t>(glyph)});
    }
    next = std::max(next, run.last + 1);  // at most U+10FFFF + 1
  }
  return out;
}

// Format 12: groups of consecutive codes on consecutive glyphs.
std::vector<CharacterGlyph> read_groups(FontBytes sub, std::uint32_t glyphs) {
  const std::size_t groups = std::min<std::size_t>(font_number(sub, 12, 4), (sub.size() - 16) / 12);
  std::vector<Run> runs;
  for (std::size_t g = 0; g < groups; ++g) {
    add_run(runs, font_number(sub, 16 + 12 * g, 4), font_number(sub, 20 + 12 * g, 4), g);
  }
  return map_runs(runs, glyphs, [&](const Run& run, std::uint32_t c) {
    return std::uint64_t{font_number(sub, 24 + 12 * run.index, 4)} + (c - run.first);
  });
}

// Format 4: segments of the Basic Multilingual Plane, each on glyphs by a
// delta or through an array of glyphs.
std::vector<CharacterGlyph> read_segments(FontBytes sub, std::uint32_t glyphs) {
  const std::size_t declared = font_number(sub, 6, 2) / 2;
  const std::size_t ends = 14, starts = 16 + 2 * declared, deltas = starts + 2 * declared,
                    range_offsets = deltas + 2 * declared;
  // The segments whose four entries lie within the table.
  const std::size_t segments = range_offsets > sub.size() ? 0 : std::min(declared, (sub.size() - range_offsets) / 2);
  std::vector<Run> runs;
  for (std::size_t s = 0; s < segments; ++s) {
    add_run(runs, font_number(sub, starts + 2 * s, 2), font_number(sub, ends + 2 * s, 2), s);
  }
  return map_runs(runs, glyphs, [&](const Run& run, std::uint32_t c) -> std::uint64_t {
    const std::uint32_t delta = font_number(sub, deltas + 2 * run.index, 2);
    const std::size_t range_offset = font_number(sub, range_offsets + 2 * run.index, 2);
    if (range_offset == 0) return (c + delta) & 0xFFFF;
    // The offset counts from its own place in its array; past the end reads 0.
    const std::uint32_t glyph = font_number(sub, range_offsets + 2 * run.index + range_offset + 2 * (c - run.first), 2);
    return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
  });
}

}  // namespace

std::vector<CharacterGlyph> font_character_map(FontBytes font) {
  const FontBytes cmap = font_table(font, "cmap");
  const std::uint32_t glyphs = font_number(font_table(font, "maxp"), 4, 2);
  FontBytes whole, bmp;
  const std::size_t subtables = font_number(cmap, 2, 2);
  for (std::size_t i = 0; i < subtables; ++i) {
    const std::size_t record = 4 + 8 * i;
    if (record + 8 > cmap.size()) break;
    const std::uint32_t platform = font_number(cmap, record, 2), encoding = font_number(cmap, record + 2, 2);
    const std::size_t at = font_number(cmap, record + 4, 4);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    // Both formats have at least 16 bytes before their entries.
    if (!unicode || at > cmap.size() || cmap.size() - at < 16) continue;
    const std::uint32_t format = font_number(cmap, at, 2);
    if (format == 12 && whole.empty()) whole = cmap.subspan(at);
    if (format == 4 && bmp.empty()) bmp = cmap.subspan(at);
  }
  if (!whole.empty()) return read_groups(whole, glyphs);
  if (!bmp.empty()) return read_segments(bmp, glyphs);
  return {};
}

}  // namespace dwem
