// The DejaVu fonts carried inside the program: nothing is read from disk.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct ImFont;
struct ImFontAtlas;

namespace qelmor {

enum class FontId { Sans, SansBold, SansMono, Serif, SerifItalic, SerifBold };
inline constexpr FontId kAllFonts[] = {FontId::Sans,  FontId::SansBold,    FontId::SansMono,
                                       FontId::Serif, FontId::SerifItalic, FontId::SerifBold};

// The font file's bytes, linked into the binary at build time.
std::span<const std::uint8_t> font_data(FontId id);

// The file name the bytes came from ("DejaVuSans.ttf"), which font databases key on.
std::string_view font_file_name(FontId id);

// The font families that the interface and the formulas ask for by name. Each
// tries its fonts in order for every character.
enum class FontFamily { Proportional, Monospace, Bold, Math, MathItalic, MathBold };
inline constexpr int kFontFamilyCount = 6;

// The families as Dear ImGui fonts of one atlas. Dear ImGui sizes a font by its
// line height (ascent - descent); the program sizes text by the em, as a
// typesetter does, so a size in points becomes a Dear ImGui size through
// `imgui_size`.
struct FontSet {
  ImFont* fonts[kFontFamilyCount] = {};
  float line_per_em[kFontFamilyCount] = {1, 1, 1, 1, 1, 1};

  ImFont* font(FontFamily f) const { return fonts[static_cast<int>(f)]; }
  float imgui_size(FontFamily f, float points) const { return points * line_per_em[static_cast<int>(f)]; }
};

// Adds the six carried fonts to the atlas as the families above, each backed by
// the fonts after it in its list and by Dear ImGui's own default font; the
// atlas borrows the bytes (they live as long as the program). The caller builds
// the atlas (or lets its renderer do so) before the first text is measured.
FontSet install_fonts(ImFontAtlas& atlas);

}  // namespace qelmor
