// The font families in the atlas: each character comes from the first font of
// its family's list that has it, and sizes convert between the em and Dear
// ImGui's line height.
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_truetype.h>

#include <initializer_list>
#include <vector>

#include "fonts.h"
#include "math_fixture.h"

namespace qelmor {
namespace {

struct Face {
  stbtt_fontinfo info;
  explicit Face(FontId id) {
    auto bytes = font_data(id);
    stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0));
  }
  bool has(int c) const { return stbtt_FindGlyphIndex(&info, c) != 0; }
  // The advance at a Dear ImGui size (line height) in pixels.
  float advance(int c, float pixels) const {
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&info, c, &adv, &lsb);
    return static_cast<float>(adv) * stbtt_ScaleForPixelHeight(&info, pixels);
  }
};

TEST(FontFamilies, TakeEachCharacterFromTheFirstFontThatHasIt) {
  const FontSet& set = math::testing::test_fonts();
  using F = FontId;
  struct Family {
    FontFamily family;
    std::vector<FontId> fonts;
    bool falls_back = true;  // whether the first font lacks some character
  };
  const Family families[] = {
      {FontFamily::Proportional, {F::Sans}, false},
      {FontFamily::Monospace, {F::SansMono, F::Sans}},
      {FontFamily::Bold, {F::SansBold, F::Sans}, false},
      {FontFamily::Math, {F::Serif, F::Sans}},
      {FontFamily::MathItalic, {F::SerifItalic, F::Serif, F::Sans}},
      {FontFamily::MathBold, {F::SerifBold, F::Serif, F::Sans}},
  };
  for (const Family& fam : families) {
    SCOPED_TRACE(static_cast<int>(fam.family));
    const ImFont* font = set.font(fam.family);
    ASSERT_NE(font, nullptr);
    std::vector<Face> faces;
    for (FontId id : fam.fonts) faces.emplace_back(id);
    int checked = 0, from_fallback = 0;
    for (int c = 0x21; c < 0x2800; ++c) {
      const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      if (g == nullptr) continue;
      std::size_t i = 0;
      while (i < faces.size() && !faces[i].has(c)) ++i;
      if (i == faces.size()) continue;  // Dear ImGui's own font
      EXPECT_NEAR(g->AdvanceX, faces[i].advance(c, font->FontSize), 1e-3f) << std::hex << c;
      ++checked;
      if (i > 0) ++from_fallback;
    }
    EXPECT_GT(checked, 800);
    EXPECT_EQ(from_fallback > 0, fam.falls_back);
  }
  // What formulas need is there: Greek, primes, operators, brackets.
  for (ImWchar c : {0x3B1, 0x3C1, 0x2032, 0x2033, 0x2212, 0x2211, 0x221A, 0x2264, 0x221D, 0x2248, 0x230A, 0x27E8,
                    0x2022}) {
    EXPECT_NE(set.font(FontFamily::MathItalic)->FindGlyphNoFallback(c), nullptr) << std::hex << c;
  }
}

TEST(FontFamilies, SizeTextByTheEm) {
  const FontSet& set = math::testing::test_fonts();
  // DejaVu's line height (ascent 1901 + descent 483) is 1.1641 em.
  EXPECT_NEAR(set.line_per_em[static_cast<int>(FontFamily::Math)], 2384.0f / 2048, 1e-6f);
  EXPECT_NEAR(set.imgui_size(FontFamily::MathItalic, 21), 21 * 2384.0f / 2048, 1e-4f);
  // Text at 100 points has an em of 100, whatever size the atlas baked.
  const ImFont* serif = set.font(FontFamily::Math);
  const float m = serif->CalcTextSizeA(set.imgui_size(FontFamily::Math, 100), FLT_MAX, 0, "M").x;
  int advance, lsb;
  const Face face(FontId::Serif);
  stbtt_GetCodepointHMetrics(&face.info, 'M', &advance, &lsb);
  EXPECT_NEAR(m, 100 * static_cast<float>(advance) / 2048, 1e-3f);
}

}  // namespace
}  // namespace qelmor
