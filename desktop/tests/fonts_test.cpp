#include "fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <set>
#include <string>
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

class CompleteFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    atlas_ = new ImFontAtlas;
    fonts_ = install_fonts(*atlas_, FontCoverage::Complete);
    ASSERT_TRUE(atlas_->Build());
  }
  static void TearDownTestSuite() {
    delete atlas_;
    atlas_ = nullptr;
  }
  static ImFontAtlas* atlas_;
  static FontSet fonts_;
};
ImFontAtlas* CompleteFonts::atlas_ = nullptr;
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

// The window's first atlas holds the common characters only, and takes the
// complete one's glyphs later: its fonts stay where they are, with the scale
// the theme gave them, and draw from the complete atlas's pixels.
TEST(CompleteAtlas, MovesEveryCharacterIntoTheShownFonts) {
  ImFontAtlas shown;
  shown.Flags = ImFontAtlasFlags_NoPowerOfTwoHeight;
  const FontSet fonts = install_fonts(shown, FontCoverage::Common);
  ASSERT_TRUE(shown.Build());
  ImFont* body = fonts.font(FontFamily::Proportional);
  body->Scale = 0.75f;
  shown.SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{7}));
  EXPECT_EQ(body->FindGlyphNoFallback(0x10D0), nullptr);
  EXPECT_NE(body->FindGlyphNoFallback(0x03A9), nullptr);

  CompleteAtlas complete(shown.Flags);
  EXPECT_FALSE(complete.take_into(shown));
  complete.build();
  ASSERT_TRUE(complete.take_into(shown));
  EXPECT_FALSE(complete.take_into(shown));

  // The same atlas built complete at once, to compare with.
  ImFontAtlas direct;
  direct.Flags = ImFontAtlasFlags_NoPowerOfTwoHeight;
  const FontSet direct_fonts = install_fonts(direct, FontCoverage::Complete);
  ASSERT_TRUE(direct.Build());
  EXPECT_EQ(shown.TexWidth, direct.TexWidth);
  EXPECT_EQ(shown.TexHeight, direct.TexHeight);
  ASSERT_NE(shown.TexPixelsAlpha8, nullptr);
  EXPECT_EQ(std::memcmp(shown.TexPixelsAlpha8, direct.TexPixelsAlpha8,
                        static_cast<std::size_t>(direct.TexWidth) * static_cast<std::size_t>(direct.TexHeight)),
            0);
  EXPECT_EQ(shown.TexUvWhitePixel.x, direct.TexUvWhitePixel.x);
  EXPECT_EQ(shown.TexUvWhitePixel.y, direct.TexUvWhitePixel.y);
  EXPECT_EQ(shown.TexID, reinterpret_cast<ImTextureID>(std::uintptr_t{7}));
  EXPECT_EQ(fonts.font(FontFamily::Proportional), body);
  EXPECT_EQ(body->Scale, 0.75f);
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Monospace, FontFamily::Bold, FontFamily::Math,
                            FontFamily::MathItalic, FontFamily::MathBold}) {
    SCOPED_TRACE(family_name(family));
    const ImFont* font = fonts.font(family);
    const ImFont* want = direct_fonts.font(family);
    EXPECT_EQ(font->ContainerAtlas, &shown);
    ASSERT_EQ(font->Glyphs.Size, want->Glyphs.Size);
    for (int i = 0; i < want->Glyphs.Size; ++i) {
      const ImFontGlyph& a = font->Glyphs[i];
      const ImFontGlyph& b = want->Glyphs[i];
      ASSERT_TRUE(a.Codepoint == b.Codepoint && a.AdvanceX == b.AdvanceX && a.U0 == b.U0 && a.V0 == b.V0 &&
                  a.U1 == b.U1 && a.V1 == b.V1 && a.X0 == b.X0 && a.Y1 == b.Y1)
          << "glyph " << i;
    }
    ASSERT_NE(font->FallbackGlyph, nullptr);
    EXPECT_EQ(font->FallbackGlyph->Codepoint, want->FallbackGlyph->Codepoint);
  }
  const char* georgian = "\xe1\x83\x90";  // U+10D0
  EXPECT_EQ(body->CalcTextSizeA(20, 1000, 0, georgian).x,
            direct_fonts.font(FontFamily::Proportional)->CalcTextSizeA(20, 1000, 0, georgian).x);
}

}  // namespace
}  // namespace qelmor
