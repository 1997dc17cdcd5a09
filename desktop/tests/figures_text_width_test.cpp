// The figure builder's width of a text against pango's layout of it in the
// carried fonts, set up as librsvg sets up its text (no hinted metrics, glyph
// positions not rounded): a text the builder judges to fit must fit, so its
// width is never less than pango's, and it is close for characters the face
// has. Wide characters, characters of other faces and of none, combining marks.
#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <string>

#include "figures/text.h"
#include "raster/figure_fonts.h"

namespace qelmor {
namespace {

// Pango's logical width of the text in the figure face at the size, in pixels.
double pango_width(const std::string& text, dwem::TextFace face, double size) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  pango_context_set_round_glyph_positions(context, FALSE);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, face == dwem::TextFace::Mono ? "DejaVu Sans Mono" : "DejaVu Sans");
  pango_font_description_set_weight(font, face == dwem::TextFace::SansBold ? PANGO_WEIGHT_SEMIBOLD
                                                                          : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  pango_font_description_free(font);
  g_object_unref(context);
  return logical.width / static_cast<double>(PANGO_SCALE);
}

struct WidthCase {
  const char* text;
  dwem::TextFace face;
  double size;
  double slack;  // how much wider than pango's the estimate may be, in pixels
};


TEST(FigureTextWidth, NeverNarrowerThanPangoSetsIt) {
  use_figure_fonts_on_this_thread();
  const dwem::TextFace sans = dwem::TextFace::Sans, bold = dwem::TextFace::SansBold, mono = dwem::TextFace::Mono;
  const WidthCase cases[] = {
      // Glyphs wider than one em, in every face and figure size.
      {"\xE2\x80\xB0", sans, 13, 0},                   // ‰
      {"\xE2\x80\xB0", bold, 15, 0},
      {"\xE2\x9F\xB6", sans, 14, 0},                   // ⟶
      {"\xE2\x9F\xB6", bold, 13, 0},
      {"\xD0\xA9\xD0\xB6\xD0\xA8", sans, 13, 0},       // ЩжШ
      {"\xD0\xA9\xD0\xB6\xD0\xA8", bold, 15, 0},
      {"\xE2\x84\x96 \xE2\x84\xA2 \xE2\x80\x94", sans, 14, 0},  // № ™ —
      {"\xE2\x80\xB0\xE2\x9F\xB6\xD0\xA9", mono, 15, 0},  // one cell each in mono
      // Texts of units and numbers as figures show them.
      {"\xC2\xB5mol/L \xC2\xB1 2\xC2\xB0" "C", sans, 13, 0},  // µmol/L ± 2°C
      {"Q = 1.5e-06 m\xC2\xB3/s", bold, 15, 0},
      {"\xE2\x88\x92" "3.5 \xE2\x89\xA4 x \xE2\x89\xA4 7", mono, 14, 0},  // −3.5 ≤ x ≤ 7
      // A combining mark does not advance.
      {"e\xCC\x81" "a\xCC\x88", sans, 14, 0},
      {"e\xCC\x81" "a\xCC\x88", bold, 13, 0},
      // Mono gives its marks a cell that shaping takes away again.
      {"e\xCC\x81", mono, 14, 1233.0 / 2048 * 14},
      // A character only the mono face has, in a sans text.
      {"\xE2\x8C\x92", sans, 14, 0},                   // ⌒
      // One the bold face lacks, in a bold text: the book face sets it.
      {"\xF0\x9D\x96\xA0", bold, 15, 0},              // 𝖠
      {"\xF0\x9F\x98\x80", sans, 14, 0},              // 😀: the faces have some pictographs
      // No carried face has it: one em, at least the box of hex digits pango draws.
      {"\xE4\xB8\xAD", sans, 14, 0.5 * 14},             // 中
      {"\xE4\xB8\xAD", bold, 15, 0.5 * 15},
      {"\xF4\x8F\xBF\xBD", mono, 13, 0.5 * 13},         // U+10FFFD, six hex digits
  };
  for (const WidthCase& c : cases) {
    const double estimate = dwem::text_width(c.text, c.face, c.size);
    const double laid_out = pango_width(c.text, c.face, c.size);
    // Pango rounds each glyph's advance to 1/1024 pixel.
    const double rounding = static_cast<double>(dwem::char_count(c.text)) / PANGO_SCALE;
    EXPECT_GE(estimate, laid_out - rounding) << c.text << " at " << c.size;
    EXPECT_LE(estimate, laid_out + c.slack + rounding) << c.text << " at " << c.size;
  }
}

}  // namespace
}  // namespace qelmor
