#include "fonts.h"

#include <imgui.h>

#include <initializer_list>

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

// What the atlas rasterises for formulas: Latin, Greek, punctuation and
// primes, super- and subscripts, letter-like symbols (ℓ), arrows, the
// mathematical operators, the ceiling and floor brackets, the sun and moon of
// the theme button (☀☾) and the angle brackets (⟨⟩⟪⟫).
#define QELMOR_SYMBOL_RANGES                                                                                     \
  0x0370, 0x03FF, 0x2000, 0x206F, 0x2070, 0x209F, 0x20AC, 0x20AC, 0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF, \
      0x2308, 0x230B, 0x2600, 0x2600, 0x263E, 0x263E, 0x27E6, 0x27EF
const ImWchar kMathRanges[] = {0x0020, 0x017F, QELMOR_SYMBOL_RANGES, 0};
// The interface shows what a user types, so it also carries the scripts the
// DejaVu faces cover that a keyboard writes: Latin Extended-A and -B,
// Cyrillic (with its supplement), Armenian, Hebrew and Arabic (its digits
// too). Characters outside show as the font's fallback glyph.
const ImWchar kInterfaceRanges[] = {0x0020, 0x024F, 0x0400, 0x052F, 0x0530, 0x058F, 0x0590, 0x05FF,
                                    0x0600, 0x06FF, QELMOR_SYMBOL_RANGES, 0};
#undef QELMOR_SYMBOL_RANGES

// Formulas are drawn at 11 to 37 points; text baked at this line height stays
// sharp when scaled down to them. The interface's text is smaller.
constexpr float kMathBakePixels = 32;
constexpr float kInterfaceBakePixels = 20;

std::uint32_t read_be(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | (at + i < b.size() ? b[at + i] : 0);
  return v;
}

// (ascent - descent) / units per em from the font's hhea and head tables: the
// ratio between Dear ImGui's size (line height) and the em.
float line_per_em(FontId id) {
  auto b = font_data(id);
  std::uint32_t head = 0, hhea = 0;
  const std::uint32_t tables = read_be(b, 4, 2);
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::size_t rec = 12 + 16 * std::size_t{i};
    const std::uint32_t tag = read_be(b, rec, 4), offset = read_be(b, rec + 8, 4);
    if (tag == 0x68656164) head = offset;  // 'head'
    if (tag == 0x68686561) hhea = offset;  // 'hhea'
  }
  const auto units = static_cast<float>(read_be(b, head + 18, 2));
  const auto ascent = static_cast<std::int16_t>(read_be(b, hhea + 4, 2));
  const auto descent = static_cast<std::int16_t>(read_be(b, hhea + 6, 2));
  if (head == 0 || hhea == 0 || units <= 0 || ascent - descent <= 0) return 1;
  return static_cast<float>(ascent - descent) / units;
}

// One family: its first font, then each fallback merged in for the characters
// that the fonts before it lack, and Dear ImGui's default font last.
ImFont* add_family(ImFontAtlas& atlas, float pixels, const ImWchar* ranges, std::initializer_list<FontId> fonts) {
  ImFont* family = nullptr;
  for (FontId id : fonts) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.MergeMode = family != nullptr;
    cfg.OversampleH = 2;
    auto bytes = font_data(id);
    ImFont* f = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                           pixels, &cfg, ranges);
    if (family == nullptr) family = f;
  }
  ImFontConfig fallback;
  fallback.MergeMode = true;
  fallback.SizePixels = pixels;
  atlas.AddFontDefault(&fallback);
  return family;
}

}  // namespace

FontSet install_fonts(ImFontAtlas& atlas) {
  using F = FontId;
  struct Family {
    FontFamily family;
    float pixels;
    const ImWchar* ranges;
    std::initializer_list<FontId> fonts;
  };
  // The first family added is Dear ImGui's default font.
  const Family families[] = {
      {FontFamily::Proportional, kInterfaceBakePixels, kInterfaceRanges, {F::Sans}},
      {FontFamily::Monospace, kInterfaceBakePixels, kInterfaceRanges, {F::SansMono, F::Sans}},
      {FontFamily::Bold, kInterfaceBakePixels, kInterfaceRanges, {F::SansBold, F::Sans}},
      {FontFamily::Math, kMathBakePixels, kMathRanges, {F::Serif, F::Sans}},
      {FontFamily::MathItalic, kMathBakePixels, kMathRanges, {F::SerifItalic, F::Serif, F::Sans}},
      {FontFamily::MathBold, kMathBakePixels, kMathRanges, {F::SerifBold, F::Serif, F::Sans}},
  };
  FontSet set;
  for (const Family& f : families) {
    const int i = static_cast<int>(f.family);
    set.fonts[i] = add_family(atlas, f.pixels, f.ranges, f.fonts);
    set.line_per_em[i] = line_per_em(*f.fonts.begin());
  }
  return set;
}

}  // namespace qelmor
