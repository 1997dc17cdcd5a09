#include "fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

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

// What a user can type shows in the interface's fonts: a word of each
// script the carried faces cover has a glyph for every character in the
// proportional, bold and monospace families (none falls back to "?").
TEST(InterfaceFonts, CarryEveryScriptAUserTypes) {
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
      {"mathematical operators", "∑ √ ∞ ≤ ≥ ≠ ∂"},
  };
  ImFontAtlas atlas;
  const FontSet fonts = install_fonts(atlas);
  ASSERT_TRUE(atlas.Build());
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Bold, FontFamily::Monospace}) {
    ImFont* font = fonts.font(family);
    ASSERT_NE(font, nullptr);
    for (const Word& w : words) {
      SCOPED_TRACE(std::string(w.script) + " in family " + std::to_string(static_cast<int>(family)));
      for (const char* p = w.text; *p != '\0';) {
        unsigned int c = 0;
        p += ImTextCharFromUtf8(&c, p, nullptr);
        EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << "U+" << std::hex << c;
      }
    }
  }
}

}  // namespace
}  // namespace qelmor
