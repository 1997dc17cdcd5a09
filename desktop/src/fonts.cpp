#include "fonts.h"

#include <imgui.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#define DWEM_EMBEDDED(sym)                       \
  extern "C" const std::uint8_t sym[];           \
  extern "C" const unsigned long long sym##_size;
DWEM_EMBEDDED(dejavu_sans)
DWEM_EMBEDDED(dejavu_sans_bold)
DWEM_EMBEDDED(dejavu_sans_mono)
DWEM_EMBEDDED(dejavu_serif)
DWEM_EMBEDDED(dejavu_serif_italic)
DWEM_EMBEDDED(dejavu_serif_bold)
#undef DWEM_EMBEDDED

namespace qelmor {

namespace {
struct FontEntry {
  const std::uint8_t* data;
  const unsigned long long* size;
  std::string_view file;
};
const FontEntry kFonts[] = {
    {dejavu_sans, &dejavu_sans_size, "DejaVuSans.ttf"},
    {dejavu_sans_bold, &dejavu_sans_bold_size, "DejaVuSans-Bold.ttf"},
    {dejavu_sans_mono, &dejavu_sans_mono_size, "DejaVuSansMono.ttf"},
    {dejavu_serif, &dejavu_serif_size, "DejaVuSerif.ttf"},
    {dejavu_serif_italic, &dejavu_serif_italic_size, "DejaVuSerif-Italic.ttf"},
    {dejavu_serif_bold, &dejavu_serif_bold_size, "DejaVuSerif-Bold.ttf"},
};
}  // namespace

std::span<const std::uint8_t> font_data(FontId id) {
  const FontEntry& f = kFonts[static_cast<int>(id)];
  return {f.data, static_cast<std::size_t>(*f.size)};
}

std::string_view font_file_name(FontId id) { return kFonts[static_cast<int>(id)].file; }

namespace {

std::uint32_t read_be(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | (at + i < b.size() ? b[at + i] : 0);
  return v;
}

// The offset of a table of the font (its tag as four letters), 0 when absent.
std::uint32_t table_offset(std::span<const std::uint8_t> b, std::uint32_t tag) {
  const std::uint32_t tables = read_be(b, 4, 2);
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::size_t rec = 12 + 16 * std::size_t{i};
    if (read_be(b, rec, 4) == tag) return read_be(b, rec + 8, 4);
  }
  return 0;
}

// The characters of a format 12 subtable (groups of consecutive characters
// on consecutive glyphs) at `at`.
void read_cmap_groups(std::span<const std::uint8_t> b, std::size_t at, std::vector<char32_t>& out) {
  const std::uint32_t groups = read_be(b, at + 12, 4);
  for (std::uint32_t g = 0; g < groups && at + 16 + 12 * std::size_t{g} + 12 <= b.size(); ++g) {
    const std::size_t rec = at + 16 + 12 * std::size_t{g};
    const std::uint32_t first = read_be(b, rec, 4), last = read_be(b, rec + 4, 4), glyph = read_be(b, rec + 8, 4);
    if (last < first || last > 0x10FFFF) continue;
    // The group's first character maps to the missing glyph when its glyph is 0.
    for (std::uint32_t c = glyph == 0 ? first + 1 : first; c <= last; ++c) out.push_back(c);
  }
}

// The characters of a format 4 subtable (segments of the Basic Multilingual
// Plane, each by a delta or through an array of glyphs) at `at`.
void read_cmap_segments(std::span<const std::uint8_t> b, std::size_t at, std::vector<char32_t>& out) {
  const std::size_t segments = read_be(b, at + 6, 2) / 2;
  const std::size_t ends = at + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                    range_offsets = deltas + 2 * segments;
  for (std::size_t s = 0; s < segments; ++s) {
    const std::uint32_t last = read_be(b, ends + 2 * s, 2), first = read_be(b, starts + 2 * s, 2);
    const std::uint32_t delta = read_be(b, deltas + 2 * s, 2), range_offset = read_be(b, range_offsets + 2 * s, 2);
    for (std::uint32_t c = first; c <= last && c != 0xFFFF; ++c) {
      std::uint32_t glyph = 0;
      if (range_offset == 0) {
        glyph = (c + delta) & 0xFFFF;
      } else {
        // The offset counts from the offset's own place in its array.
        glyph = read_be(b, range_offsets + 2 * s + range_offset + 2 * std::size_t{c - first}, 2);
        if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
      }
      if (glyph != 0) out.push_back(c);
    }
  }
}

}  // namespace

std::vector<char32_t> font_characters(FontId id) {
  const auto b = font_data(id);
  const std::uint32_t cmap = table_offset(b, 0x636D6170);  // 'cmap'
  std::vector<char32_t> out;
  if (cmap == 0) return out;
  // The Unicode subtables: one of the whole range (format 12) when there is
  // one, else one of the Basic Multilingual Plane (format 4).
  std::size_t whole = 0, bmp = 0;
  const std::uint32_t subtables = read_be(b, cmap + 2, 2);
  for (std::uint32_t i = 0; i < subtables; ++i) {
    const std::size_t rec = cmap + 4 + 8 * std::size_t{i};
    const std::uint32_t platform = read_be(b, rec, 2), encoding = read_be(b, rec + 2, 2);
    const std::size_t at = cmap + std::size_t{read_be(b, rec + 4, 4)};
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode || at + 16 > b.size()) continue;
    const std::uint32_t format = read_be(b, at, 2);
    if (format == 12 && whole == 0) whole = at;
    if (format == 4 && bmp == 0) bmp = at;
  }
  if (whole != 0) {
    read_cmap_groups(b, whole, out);
  } else if (bmp != 0) {
    read_cmap_segments(b, bmp, out);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

namespace {

// What the atlas rasterises for formulas: Latin, Greek, punctuation and
// primes, super- and subscripts, letter-like symbols (ℓ), arrows, the
// mathematical operators, the ceiling and floor brackets, the sun and moon of
// the theme button (☀☾) and the angle brackets (⟨⟩⟪⟫). The interface's
// first atlas holds the same: all that its first frame can show.
const ImWchar kCommonRanges[] = {0x0020, 0x017F, 0x0370, 0x03FF, 0x2000, 0x206F, 0x2070, 0x209F,
                                 0x20AC, 0x20AC, 0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF,
                                 0x2308, 0x230B, 0x2600, 0x2600, 0x263E, 0x263E, 0x27E6, 0x27EF, 0};

// The interface shows what a user types, so once its first frame is on the
// screen it holds every character its faces have: their character maps as
// glyph ranges. Dear ImGui's characters stop at U+FFFF, and control
// characters have nothing to show.
const ImWchar* face_ranges(FontId id) {
  // Never freed: a worker may still be rasterising while the program exits.
  static const auto* ranges = [] {
    auto* all = new std::vector<std::vector<ImWchar>>;
    for (FontId f : kAllFonts) {
      std::vector<ImWchar> r;
      for (char32_t c : font_characters(f)) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
        if (c > 0xFFFF) break;
        if (!r.empty() && r.back() + 1u == c) {
          r.back() = static_cast<ImWchar>(c);
        } else {
          r.push_back(static_cast<ImWchar>(c));
          r.push_back(static_cast<ImWchar>(c));
        }
      }
      r.push_back(0);
      all->push_back(std::move(r));
    }
    return all;
  }();
  return (*ranges)[static_cast<std::size_t>(id)].data();
}

// Formulas are drawn at 11 to 37 points; text baked at this line height stays
// sharp when scaled down to them. The interface's text is smaller.
constexpr float kMathBakePixels = 32;
constexpr float kInterfaceBakePixels = 20;

// (ascent - descent) / units per em from the font's hhea and head tables: the
// ratio between Dear ImGui's size (line height) and the em.
float line_per_em(FontId id) {
  auto b = font_data(id);
  const std::uint32_t head = table_offset(b, 0x68656164), hhea = table_offset(b, 0x68686561);  // 'head', 'hhea'
  const auto units = static_cast<float>(read_be(b, head + 18, 2));
  const auto ascent = static_cast<std::int16_t>(read_be(b, hhea + 4, 2));
  const auto descent = static_cast<std::int16_t>(read_be(b, hhea + 6, 2));
  if (head == 0 || hhea == 0 || units <= 0 || ascent - descent <= 0) return 1;
  return static_cast<float>(ascent - descent) / units;
}

// One family: its first font, then each fallback merged in for the characters
// that the fonts before it lack, and Dear ImGui's default font last. Each font
// gives the characters of `ranges`, then, when `complete`, the rest of its own.
// Those are rare, and glyphs rasterised at twice the width for finer
// placement would double what they add to the atlas.
ImFont* add_family(ImFontAtlas& atlas, float pixels, const ImWchar* ranges, bool complete,
                   std::initializer_list<FontId> fonts) {
  ImFont* family = nullptr;
  for (FontId id : fonts) {
    auto bytes = font_data(id);
    for (bool rest : {false, true}) {
      if (rest && !complete) break;
      ImFontConfig cfg;
      cfg.FontDataOwnedByAtlas = false;
      cfg.MergeMode = family != nullptr;
      cfg.OversampleH = rest ? 1 : 2;
      ImFont* f = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                             pixels, &cfg, rest ? face_ranges(id) : ranges);
      if (family == nullptr) family = f;
    }
  }
  ImFontConfig fallback;
  fallback.MergeMode = true;
  fallback.SizePixels = pixels;
  atlas.AddFontDefault(&fallback);
  return family;
}

}  // namespace

FontSet install_fonts(ImFontAtlas& atlas, FontCoverage coverage) {
  using F = FontId;
  struct Family {
    FontFamily family;
    float pixels;
    bool complete;
    std::initializer_list<FontId> fonts;
  };
  const bool complete = coverage == FontCoverage::Complete;
  // The first family added is Dear ImGui's default font.
  const Family families[] = {
      {FontFamily::Proportional, kInterfaceBakePixels, complete, {F::Sans}},
      {FontFamily::Monospace, kInterfaceBakePixels, complete, {F::SansMono, F::Sans}},
      {FontFamily::Bold, kInterfaceBakePixels, complete, {F::SansBold, F::Sans}},
      {FontFamily::Math, kMathBakePixels, false, {F::Serif, F::Sans}},
      {FontFamily::MathItalic, kMathBakePixels, false, {F::SerifItalic, F::Serif, F::Sans}},
      {FontFamily::MathBold, kMathBakePixels, false, {F::SerifBold, F::Serif, F::Sans}},
  };
  FontSet set;
  for (const Family& f : families) {
    const int i = static_cast<int>(f.family);
    set.fonts[i] = add_family(atlas, f.pixels, kCommonRanges, f.complete, f.fonts);
    set.line_per_em[i] = line_per_em(*f.fonts.begin());
  }
  return set;
}

void release_font_copies(ImFontAtlas& atlas) {
  if (!atlas.IsBuilt()) return;
  for (ImFontConfig& cfg : atlas.ConfigData) {
    if (cfg.FontDataOwnedByAtlas && cfg.FontData != nullptr) {
      IM_FREE(cfg.FontData);
      cfg.FontData = nullptr;
      cfg.FontDataSize = 0;
    }
  }
}

void adopt_glyphs(ImFontAtlas& shown, ImFontAtlas& built) {
  const int fonts = std::min(shown.Fonts.Size, built.Fonts.Size);
  for (int i = 0; i < fonts; ++i) {
    ImFont& to = *shown.Fonts[i];
    ImFont& from = *built.Fonts[i];
    to.IndexAdvanceX.swap(from.IndexAdvanceX);
    to.IndexLookup.swap(from.IndexLookup);
    // The fallback glyph lies in the glyphs, which move with their buffer.
    to.Glyphs.swap(from.Glyphs);
    std::swap(to.FallbackGlyph, from.FallbackGlyph);
    std::swap(to.FallbackAdvanceX, from.FallbackAdvanceX);
    std::swap(to.FallbackChar, from.FallbackChar);
    std::swap(to.EllipsisChar, from.EllipsisChar);
    std::swap(to.DotChar, from.DotChar);
    std::swap(to.DirtyLookupTables, from.DirtyLookupTables);
    std::swap(to.MetricsTotalSurface, from.MetricsTotalSurface);
    std::swap(to.Used4kPagesMap, from.Used4kPagesMap);
  }
  // The glyphs' texture coordinates are those of the pixels they came with.
  std::swap(shown.TexReady, built.TexReady);
  std::swap(shown.TexPixelsUseColors, built.TexPixelsUseColors);
  std::swap(shown.TexPixelsAlpha8, built.TexPixelsAlpha8);
  std::swap(shown.TexPixelsRGBA32, built.TexPixelsRGBA32);
  std::swap(shown.TexWidth, built.TexWidth);
  std::swap(shown.TexHeight, built.TexHeight);
  std::swap(shown.TexUvScale, built.TexUvScale);
  std::swap(shown.TexUvWhitePixel, built.TexUvWhitePixel);
  std::swap(shown.TexUvLines, built.TexUvLines);
  shown.CustomRects.swap(built.CustomRects);
  std::swap(shown.PackIdMouseCursors, built.PackIdMouseCursors);
  std::swap(shown.PackIdLines, built.PackIdLines);
}

CompleteAtlas::CompleteAtlas(int atlas_flags) : atlas_flags_(atlas_flags) {}
CompleteAtlas::~CompleteAtlas() = default;

void CompleteAtlas::build() {
  auto atlas = std::make_unique<ImFontAtlas>();
  atlas->Flags = atlas_flags_;
  install_fonts(*atlas, FontCoverage::Complete);
  if (!atlas->Build()) return;
  release_font_copies(*atlas);
  const std::lock_guard<std::mutex> lock(mutex_);
  built_ = std::move(atlas);
}

bool CompleteAtlas::take_into(ImFontAtlas& shown) {
  std::unique_ptr<ImFontAtlas> built;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    built = std::move(built_);
  }
  if (built == nullptr) return false;
  adopt_glyphs(shown, *built);
  return true;
}

}  // namespace qelmor
