#include "fonts.h"

#include <imgui.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "base/font_tables.h"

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

std::vector<char32_t> font_characters(FontId id) {
  std::vector<char32_t> out;
  for (const dwem::CharacterGlyph& c : dwem::font_character_map(font_data(id))) out.push_back(c.character);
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
  const dwem::FontBytes head = dwem::font_table(font_data(id), "head"), hhea = dwem::font_table(font_data(id), "hhea");
  const auto units = static_cast<float>(dwem::font_number(head, 18, 2));
  const auto ascent = static_cast<std::int16_t>(dwem::font_number(hhea, 4, 2));
  const auto descent = static_cast<std::int16_t>(dwem::font_number(hhea, 6, 2));
  if (units <= 0 || ascent - descent <= 0) return 1;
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
