#include "fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/font_tables.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace qelmor {
namespace {

// Every embedded font is a whole TrueType file: the sfnt version 1.0 header and
// a table directory that lies within the bytes.
TEST(EmbeddedFonts, AreCompleteTrueTypeFiles) {
  for (FontId id : kAllFonts) {
    auto bytes = font_data(id);
    SCOPED_TRACE(std::string(font_file_name(id)));
    ASSERT_GT(bytes.size(), 100000u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x00);
    unsigned tables = bytes[4] << 8 | bytes[5];
    EXPECT_GT(tables, 5u);
    EXPECT_LT(12 + 16 * tables, bytes.size());
  }
}

TEST(EmbeddedFonts, AreDistinct) {
  EXPECT_NE(font_data(FontId::Serif).size(), font_data(FontId::SerifItalic).size());
  EXPECT_NE(font_data(FontId::Sans).data(), font_data(FontId::SansMono).data());
}

// The characters a face maps to glyphs, as FreeType reads its Unicode
// character map: the program's own reader is checked against it.
std::vector<char32_t> freetype_characters(FontId id) {
  std::vector<char32_t> out;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return out;
  const auto bytes = font_data(id);
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
      FT_UInt glyph = 0;
      for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph)) {
        out.push_back(static_cast<char32_t>(c));
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

TEST(FontCharacters, AreTheFacesCharacterMaps) {
  for (FontId id : kAllFonts) {
    SCOPED_TRACE(std::string(font_file_name(id)));
    const std::vector<char32_t> expected = freetype_characters(id);
    ASSERT_GT(expected.size(), 3000u);
    EXPECT_EQ(font_characters(id), expected);
  }
}

// Each character's glyph is the one FreeType finds: the figures' advance
// widths are looked up by it.
TEST(FontCharacters, AreOnTheGlyphsFreeTypeFinds) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (FontId id : kAllFonts) {
    SCOPED_TRACE(std::string(font_file_name(id)));
    const auto bytes = font_data(id);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
    ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
    const std::vector<dwem::CharacterGlyph> map = dwem::font_character_map(bytes);
    ASSERT_GT(map.size(), 3000u);
    int wrong = 0;
    for (const auto& [c, glyph] : map) {
      if (FT_Get_Char_Index(face, c) != glyph && ++wrong <= 10) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " on glyph " << std::dec << glyph;
      }
    }
    EXPECT_EQ(wrong, 0);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

struct InterfaceFamily {
  FontFamily family;
  std::vector<FontId> faces;
};
const InterfaceFamily kInterfaceFamilies[] = {
    {FontFamily::Proportional, {FontId::Sans}},
    {FontFamily::Bold, {FontId::SansBold, FontId::Sans}},
    {FontFamily::Monospace, {FontId::SansMono, FontId::Sans}},
};

std::string family_name(FontFamily f) { return "family " + std::to_string(static_cast<int>(f)); }

// The window's fonts once complete: built with the common characters, then
// given the rest by `CompleteAtlas`.
struct CompletedAtlas {
  ImFontAtlas atlas;
  FontSet fonts;
};

void build_completed(CompletedAtlas& c) {
  c.atlas.Flags = ImFontAtlasFlags_NoPowerOfTwoHeight;
  c.fonts = install_fonts(c.atlas, FontCoverage::Common);
  ASSERT_TRUE(c.atlas.Build());
  std::promise<void> ready;
  CompleteAtlas complete(c.atlas, c.fonts, [&ready] { ready.set_value(); });
  ASSERT_TRUE(complete.started());
  ready.get_future().wait();
  ASSERT_EQ(complete.take_into(c.atlas), CompleteAtlas::Taken::Added);
}

class CompleteFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    completed_ = new CompletedAtlas;
    build_completed(*completed_);
    fonts_ = completed_->fonts;
  }
  static void TearDownTestSuite() {
    delete completed_;
    completed_ = nullptr;
  }
  static CompletedAtlas* completed_;
  static FontSet fonts_;
};
CompletedAtlas* CompleteFonts::completed_ = nullptr;
FontSet CompleteFonts::fonts_;

// Each interface family holds a glyph for every character that one of its
// faces has, and none for a character that none of them has (Dear ImGui's
// own font adds only control characters). Dear ImGui's characters stop at
// U+FFFF: the faces' few beyond it stay out.
TEST_F(CompleteFonts, HoldEveryCharacterOfTheirFacesAndNoOther) {
  for (const InterfaceFamily& f : kInterfaceFamilies) {
    SCOPED_TRACE(family_name(f.family));
    const ImFont* font = fonts_.font(f.family);
    ASSERT_NE(font, nullptr);
    std::set<char32_t> expected;
    for (FontId id : f.faces) {
      for (char32_t c : freetype_characters(id)) {
        if (c <= 0xFFFF && !is_control(c)) expected.insert(c);
      }
    }
    int missing = 0;
    for (char32_t c : expected) {
      if (font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr && ++missing <= 10) {
        ADD_FAILURE() << "no glyph for U+" << std::hex << static_cast<unsigned>(c);
      }
    }
    EXPECT_EQ(missing, 0);
    int extra = 0;
    for (const ImFontGlyph& g : font->Glyphs) {
      const char32_t c = g.Codepoint;
      if (!is_control(c) && expected.count(c) == 0 && ++extra <= 10) {
        ADD_FAILURE() << "a glyph for U+" << std::hex << static_cast<unsigned>(c) << ", which no face has";
      }
    }
    EXPECT_EQ(extra, 0);
  }
}

// What a user can type shows in the interface's fonts: a word of each
// script the carried faces cover has a glyph for every character in the
// proportional, bold and monospace families (none falls back to "?").
TEST_F(CompleteFonts, CarryEveryScriptAUserTypes) {
  struct Word {
    const char* script;
    const char* text;
  };
  const Word words[] = {
      {"Latin Extended-A", "Łódź Śląsk ĳ œ"},   {"Latin Extended-B", "ǅ ǈ Ș ț ƒ ǻ"},
      {"Greek", "Ωμέγα αβγ"},                      {"Cyrillic", "Привет Ёж ѣ Ґ"},
      {"Armenian", "Բարեւ"},                       {"Hebrew", "שלום"},
      {"Arabic", "مرحبا ٠١٢٣٤٥٦٧٨٩"},            {"punctuation", "– — … ‰ ′ ″"},
      {"letterlike symbols", "ℓ № ℃ Ω"},           {"arrows", "← → ↔ ⇒"},
      {"mathematical operators", "∑ √ ∞ ≤ ≥ ≠ ∂"}, {"Vietnamese", "Tiếng Việt ệ"},
      {"Georgian", "ქართული ა"},                   {"polytonic Greek", "ἄνθρωπος ἄ"},
      {"IPA", "ə ʃ ŋ ɪ"},                          {"combining accents", "e\u0301 a\u0300 n\u0303"},
      {"dingbats", "✓ ✗"},
  };
  for (const InterfaceFamily& f : kInterfaceFamilies) {
    const ImFont* font = fonts_.font(f.family);
    for (const Word& w : words) {
      SCOPED_TRACE(std::string(w.script) + " in " + family_name(f.family));
      for (const char* p = w.text; *p != '\0';) {
        unsigned int c = 0;
        p += ImTextCharFromUtf8(&c, p, nullptr);
        EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << "U+" << std::hex << c;
      }
    }
  }
}

// Once built, the atlas lets its copies of the fonts' bytes go and still
// measures text; an atlas not yet built keeps them to build from.
TEST(FontCopies, GoOnceTheAtlasIsBuilt) {
  ImFontAtlas atlas;
  const FontSet fonts = install_fonts(atlas);
  release_font_copies(atlas);
  for (const ImFontConfig& cfg : atlas.ConfigData) ASSERT_NE(cfg.FontData, nullptr);
  ASSERT_TRUE(atlas.Build());
  const float width = fonts.font(FontFamily::Proportional)->CalcTextSizeA(20, 1000, 0, "Ωμέγα").x;
  release_font_copies(atlas);
  for (const ImFontConfig& cfg : atlas.ConfigData) EXPECT_EQ(cfg.FontData, nullptr);
  EXPECT_EQ(fonts.font(FontFamily::Proportional)->CalcTextSizeA(20, 1000, 0, "Ωμέγα").x, width);
  EXPECT_GT(width, 0);
}

// A glyph's pixels, read through its texture coordinates: its width and
// height, then its rows.
std::vector<unsigned char> glyph_pixels(const ImFontAtlas& atlas, const ImFontGlyph& g) {
  const auto x0 = static_cast<int>(std::lround(g.U0 * static_cast<float>(atlas.TexWidth)));
  const auto x1 = static_cast<int>(std::lround(g.U1 * static_cast<float>(atlas.TexWidth)));
  const auto y0 = static_cast<int>(std::lround(g.V0 * static_cast<float>(atlas.TexHeight)));
  const auto y1 = static_cast<int>(std::lround(g.V1 * static_cast<float>(atlas.TexHeight)));
  if (x0 < 0 || y0 < 0 || x1 > atlas.TexWidth || y1 > atlas.TexHeight) return {};
  std::vector<unsigned char> out{static_cast<unsigned char>(x1 - x0), static_cast<unsigned char>(y1 - y0)};
  for (int y = y0; y < y1; ++y) {
    const unsigned char* row = atlas.TexPixelsAlpha8 + static_cast<std::size_t>(y) * atlas.TexWidth;
    out.insert(out.end(), row + x0, row + x1);
  }
  return out;
}

// The fonts completed after the first frame hold the glyphs that Dear ImGui
// builds when given every character at once: the same characters in every
// family, each with the same box, advance and pixels (the atlas's layout
// differs), and the same replacement glyph. The fonts keep their addresses,
// scales and texture id; the glyphs there were, the white pixel and the
// lines still lie where their coordinates point in the taller texture.
TEST(CompleteAtlas, AddsTheGlyphsOfAnAtlasBuiltCompleteAtOnce) {
  CompletedAtlas shown;
  shown.atlas.Flags = ImFontAtlasFlags_NoPowerOfTwoHeight;
  shown.fonts = install_fonts(shown.atlas, FontCoverage::Common);
  ASSERT_TRUE(shown.atlas.Build());
  release_font_copies(shown.atlas);
  const FontSet fonts = shown.fonts;
  ImFont* body = fonts.font(FontFamily::Proportional);
  body->Scale = 0.75f;
  shown.atlas.SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{7}));
  EXPECT_EQ(body->FindGlyphNoFallback(0x10D0), nullptr);
  const int first_rows = shown.atlas.TexHeight;
  std::vector<std::pair<ImWchar, std::vector<unsigned char>>> first_pixels;
  for (const ImFontGlyph& g : body->Glyphs) {
    first_pixels.emplace_back(static_cast<ImWchar>(g.Codepoint), glyph_pixels(shown.atlas, g));
  }

  std::promise<void> ready;
  CompleteAtlas complete(shown.atlas, fonts, [&ready] { ready.set_value(); });
  ready.get_future().wait();
  ASSERT_EQ(complete.take_into(shown.atlas), CompleteAtlas::Taken::Added);
  EXPECT_EQ(complete.take_into(shown.atlas), CompleteAtlas::Taken::Never);
  EXPECT_GT(shown.atlas.TexHeight, first_rows);
  EXPECT_TRUE(shown.atlas.IsBuilt());
  EXPECT_EQ(shown.atlas.TexID, reinterpret_cast<ImTextureID>(std::uintptr_t{7}));
  EXPECT_EQ(fonts.font(FontFamily::Proportional), body);
  EXPECT_EQ(body->Scale, 0.75f);
  for (const auto& [c, pixels] : first_pixels) {
    ASSERT_EQ(glyph_pixels(shown.atlas, *body->FindGlyphNoFallback(c)), pixels) << "U+" << std::hex << c;
  }
  const ImVec2 white = shown.atlas.TexUvWhitePixel;
  EXPECT_EQ(shown.atlas.TexPixelsAlpha8[static_cast<std::size_t>(white.y * static_cast<float>(shown.atlas.TexHeight)) *
                                            static_cast<std::size_t>(shown.atlas.TexWidth) +
                                        static_cast<std::size_t>(white.x * static_cast<float>(shown.atlas.TexWidth))],
            0xFF);
  const ImFontAtlasCustomRect* lines = shown.atlas.GetCustomRectByIndex(shown.atlas.PackIdLines);
  EXPECT_FLOAT_EQ(shown.atlas.TexUvLines[0].y * static_cast<float>(shown.atlas.TexHeight), lines->Y + 0.5f);

  // The same families built complete at once, to compare with.
  ImFontAtlas direct;
  direct.Flags = ImFontAtlasFlags_NoPowerOfTwoHeight;
  const FontSet direct_fonts = install_fonts(direct, FontCoverage::Complete);
  ASSERT_TRUE(direct.Build());
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Monospace, FontFamily::Bold, FontFamily::Math,
                            FontFamily::MathItalic, FontFamily::MathBold}) {
    SCOPED_TRACE(family_name(family));
    const ImFont* font = fonts.font(family);
    const ImFont* want = direct_fonts.font(family);
    EXPECT_EQ(font->ContainerAtlas, &shown.atlas);
    ASSERT_EQ(font->Glyphs.Size, want->Glyphs.Size);
    for (const ImFontGlyph& b : want->Glyphs) {
      const ImFontGlyph* a = font->FindGlyphNoFallback(static_cast<ImWchar>(b.Codepoint));
      ASSERT_NE(a, nullptr) << "U+" << std::hex << b.Codepoint;
      ASSERT_TRUE(a->X0 == b.X0 && a->Y0 == b.Y0 && a->X1 == b.X1 && a->Y1 == b.Y1 && a->AdvanceX == b.AdvanceX &&
                  a->Visible == b.Visible)
          << "U+" << std::hex << b.Codepoint;
      ASSERT_EQ(glyph_pixels(shown.atlas, *a), glyph_pixels(direct, b)) << "U+" << std::hex << b.Codepoint;
    }
    ASSERT_NE(font->FallbackGlyph, nullptr);
    EXPECT_EQ(font->FallbackGlyph->Codepoint, want->FallbackGlyph->Codepoint);
    EXPECT_EQ(font->EllipsisChar, want->EllipsisChar);
    EXPECT_EQ(font->DotChar, want->DotChar);
    EXPECT_EQ(font->FindGlyph('\t')->AdvanceX, want->FindGlyph('\t')->AdvanceX);
  }
  const char* text = "Tiếng Việt ა ἄ ə\tx";
  EXPECT_EQ(body->CalcTextSizeA(20, 1000, 0, text).x,
            direct_fonts.font(FontFamily::Proportional)->CalcTextSizeA(20, 1000, 0, text).x);
}

// The window lets the atlas's pixels go once nothing will be added below
// them, so it is told so as soon as that is known: when the thread gave up
// (no glyph fits an atlas this narrow), and when the atlas cannot take what
// it rasterised (its pixels went, or it is now of another width). The atlas
// stays as it was.
TEST(CompleteAtlas, SaysWhenNothingWillBeAdded) {
  struct Case {
    const char* what;
    int thread_width;  // the atlas's width as the thread is started, 0 for its own
    bool pixels_gone;
    bool halved;  // the atlas is half as wide when the glyphs are taken
  };
  const Case cases[] = {
      {"the thread gave up", 8, false, false},
      {"the pixels went", 0, true, false},
      {"another width", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompletedAtlas shown;
    shown.atlas.Flags = ImFontAtlasFlags_NoPowerOfTwoHeight;
    shown.fonts = install_fonts(shown.atlas, FontCoverage::Common);
    ASSERT_TRUE(shown.atlas.Build());
    const int width = shown.atlas.TexWidth, rows = shown.atlas.TexHeight;
    if (c.thread_width != 0) shown.atlas.TexWidth = c.thread_width;
    std::promise<void> ready;
    CompleteAtlas complete(shown.atlas, shown.fonts, [&ready] { ready.set_value(); });
    ASSERT_TRUE(complete.started());
    shown.atlas.TexWidth = c.halved ? width / 2 : width;
    if (c.pixels_gone) shown.atlas.ClearTexData();
    ready.get_future().wait();
    EXPECT_EQ(complete.take_into(shown.atlas), CompleteAtlas::Taken::Never);
    EXPECT_EQ(shown.atlas.TexHeight, rows);
    EXPECT_EQ(shown.fonts.font(FontFamily::Proportional)->FindGlyphNoFallback(0x10D0), nullptr);
  }
}

// Dear ImGui's allocator counts in its shared context, so the rasterising
// thread may not use it: every allocation through it while the glyphs are
// rasterised and added is the caller's, on the caller's thread.
std::atomic<int> allocations_off_thread{0};
std::thread::id allocating_thread;
void* count_alloc(std::size_t size, void*) {
  if (std::this_thread::get_id() != allocating_thread) ++allocations_off_thread;
  return std::malloc(size);
}
void count_free(void* p, void*) {
  if (p != nullptr && std::this_thread::get_id() != allocating_thread) ++allocations_off_thread;
  std::free(p);
}

TEST(CompleteAtlas, RasterisesWithoutDearImGui) {
  ImGuiMemAllocFunc alloc = nullptr;
  ImGuiMemFreeFunc free = nullptr;
  void* user = nullptr;
  ImGui::GetAllocatorFunctions(&alloc, &free, &user);
  allocating_thread = std::this_thread::get_id();
  allocations_off_thread = 0;
  ImGui::SetAllocatorFunctions(count_alloc, count_free);
  {
    CompletedAtlas c;
    build_completed(c);
  }
  ImGui::SetAllocatorFunctions(alloc, free, user);
  EXPECT_EQ(allocations_off_thread, 0);
}

// A window closed while the glyphs are rasterised stops the thread at its
// next look at the flag: the thread has ended before the object goes, it
// rasterises no glyph after the drop, nothing is added and the atlas stays as
// it was. The thread is held at a step (the first, one in the middle, the
// one before the last, so that a thread going on would be seen at the next)
// until the drop asks it to stop: where it stops does not depend on how fast
// the machine is.
TEST(CompleteAtlas, StopsWhenDroppedDuringTheWork) {
  CompletedAtlas shown;
  shown.atlas.Flags = ImFontAtlasFlags_NoPowerOfTwoHeight;
  shown.fonts = install_fonts(shown.atlas, FontCoverage::Common);
  ASSERT_TRUE(shown.atlas.Build());
  const int rows = shown.atlas.TexHeight;

  // The glyphs done before each step, in a run left to finish.
  std::vector<std::size_t> steps;
  {
    std::promise<void> ready;
    std::future<void> rasterised = ready.get_future();
    CompleteAtlas complete(
        shown.atlas, shown.fonts, [&ready] { ready.set_value(); },
        [&steps](std::size_t done, const std::atomic<bool>&) { steps.push_back(done); });
    ASSERT_TRUE(complete.started());
    rasterised.wait();
  }
  ASSERT_GE(steps.size(), 3u);

  for (std::size_t held : {std::size_t{0}, steps.size() / 2, steps.size() - 2}) {
    SCOPED_TRACE(held);
    std::vector<std::size_t> seen;
    std::promise<void> holding;
    std::future<void> held_there = holding.get_future();
    std::atomic<bool> ended{false};
    {
      CompleteAtlas complete(
          shown.atlas, shown.fonts, [&ended] { ended = true; },
          [&](std::size_t done, const std::atomic<bool>& stop) {
            seen.push_back(done);
            if (seen.size() != held + 1) return;
            holding.set_value();
            while (!stop) std::this_thread::yield();
          });
      ASSERT_TRUE(complete.started());
      held_there.wait();
    }
    EXPECT_TRUE(ended);
    const std::vector<std::size_t> until_held(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(held) + 1);
    EXPECT_EQ(seen, until_held);
  }
  EXPECT_EQ(shown.atlas.TexHeight, rows);
  EXPECT_EQ(shown.fonts.font(FontFamily::Proportional)->FindGlyphNoFallback(0x10D0), nullptr);
}

}  // namespace
}  // namespace qelmor
