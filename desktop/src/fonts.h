// The DejaVu fonts carried inside the program: nothing is read from disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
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
// takes about twice as long to rasterise. The window shows the common ones
// first and adds the rest with `CompleteAtlas`; an atlas built complete at
// once is what that must come to.
enum class FontCoverage { Common, Complete };

// Adds the six carried fonts to the atlas as the families above, each backed by
// the fonts after it in its list and by Dear ImGui's own default font. The
// atlas copies each font's bytes (some 7 MB for the six faces in their
// families), since it may not free the program's own; `release_font_copies`
// lets the copies go once it is built. The caller builds the atlas (or lets
// its renderer do so) before the first text is measured.
FontSet install_fonts(ImFontAtlas& atlas, FontCoverage coverage = FontCoverage::Common);

// Dear ImGui builds from the copies of the fonts' bytes that its atlas keeps;
// once the atlas is built they are not read again and go here (an atlas not
// yet built keeps them). The atlas cannot be built again.
void release_font_copies(ImFontAtlas& atlas);

// Glyphs and their pixels as the rasterising thread hands them over.
struct RasterisedGlyphs;

// The rest of the interface's characters, rasterised once the first frame
// (built with the common characters) is on the screen. Dear ImGui is not
// thread-safe, its allocator included (it counts in the shared context), so
// a thread of its own rasterises them with stb_truetype, the rasteriser Dear
// ImGui builds with, into plain buffers; only the UI thread, between frames,
// puts them into the atlas. The thread never outlives this object.
class CompleteAtlas {
 public:
  // For tests, which hold the thread at a step to drop the object there: runs
  // on the thread before each look at the flag that stops it (one before each
  // step of the rasterising), with the glyphs rasterised so far and that flag.
  using StepHook = std::function<void(std::size_t glyphs_done, const std::atomic<bool>& stop)>;

  // On the UI thread: notes which characters the interface families of
  // `fonts` lack in `shown` (built with the common characters) and starts the
  // thread; `ready` runs on it once the glyphs are rasterised (or when it
  // gave up). A thread that cannot be started adds nothing.
  CompleteAtlas(const ImFontAtlas& shown, const FontSet& fonts, std::function<void()> ready, StepHook step = {});
  // Stops the rasterising where it is and joins the thread.
  ~CompleteAtlas();
  CompleteAtlas(const CompleteAtlas&) = delete;
  CompleteAtlas& operator=(const CompleteAtlas&) = delete;

  // False when the thread could not be started: nothing will be added.
  bool started() const { return worker_.joinable(); }

  enum class Taken {
    Pending,  // still rasterising
    Added,    // the glyphs are in the atlas
    Never,    // nothing will be added: the atlas's pixels are not needed for it
  };
  // On the UI thread, between frames: once the glyphs are rasterised, adds
  // them to the fonts of `shown`, their pixels below the atlas's own (which
  // it must still hold: the texture grows downwards and the other glyphs'
  // texture coordinates follow), and answers Added, once. The fonts keep
  // their addresses, scales and texture id; the caller uploads the atlas's
  // pixels again. Never when the thread did not start or gave up, when the
  // atlas cannot take the glyphs, and after Added.
  Taken take_into(ImFontAtlas& shown);

 private:
  const FontSet fonts_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::unique_ptr<RasterisedGlyphs> rasterised_;  // set when rasterised, until taken
  bool ended_ = false;                            // the thread has set rasterised_ if it will
  std::thread worker_;
};

}  // namespace qelmor
