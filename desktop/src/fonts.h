// The DejaVu fonts carried inside the program: nothing is read from disk.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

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

// The characters the font maps to glyphs, read from its 'cmap' table, in
// increasing order.
std::vector<char32_t> font_characters(FontId id);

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

// How much of the faces the interface's families (proportional, monospace,
// bold) carry: the common characters (Latin, Greek and the symbols of the
// formulas and the theme button, as the formula families always do), which
// are all the first frame can show, or every character the faces have, which
// takes about twice as long to rasterise.
enum class FontCoverage { Common, Complete };

// Adds the six carried fonts to the atlas as the families above, each backed by
// the fonts after it in its list and by Dear ImGui's own default font; the
// atlas borrows the bytes (they live as long as the program). The caller builds
// the atlas (or lets its renderer do so) before the first text is measured.
FontSet install_fonts(ImFontAtlas& atlas, FontCoverage coverage = FontCoverage::Common);

// Dear ImGui builds from copies of the fonts' bytes that its atlas keeps
// (some 7 MB for the six faces in their families); once the atlas is built
// they are not read again and go here (an atlas not yet built keeps them).
// The atlas cannot be built again.
void release_font_copies(ImFontAtlas& atlas);

// Moves the glyphs of `built` into `shown`, two built atlases that
// `install_fonts` filled with the same families: each font's glyphs, and the
// atlas's pixels and texture coordinates. The fonts of `shown` keep their
// addresses, scales and texture id, so nothing that holds them changes;
// `built` gets what `shown` had and can go. Between frames only.
void adopt_glyphs(ImFontAtlas& shown, ImFontAtlas& built);

// The interface's every character, rasterised away from the UI thread once
// the first frame (built with the common characters) is on the screen: a
// worker builds the complete atlas, and the UI thread takes it between frames.
class CompleteAtlas {
 public:
  // `atlas_flags`: the shown atlas's build flags.
  explicit CompleteAtlas(int atlas_flags);
  ~CompleteAtlas();
  CompleteAtlas(const CompleteAtlas&) = delete;
  CompleteAtlas& operator=(const CompleteAtlas&) = delete;

  // On a worker: rasterises every character; once.
  void build();
  // On the UI thread, between frames: when the complete atlas is built,
  // moves its glyphs into `shown` (`adopt_glyphs`) and returns true, once;
  // the caller then uploads the atlas's pixels again.
  bool take_into(ImFontAtlas& shown);

 private:
  const int atlas_flags_;
  std::mutex mutex_;
  std::unique_ptr<ImFontAtlas> built_;  // set when built, until taken
};

}  // namespace qelmor
