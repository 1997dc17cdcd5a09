// Rasterising figures: the geometry pass that bounds a document's numbers,
// the dark theme's greys, straight alpha, the sizes of the scales, and text
// drawn with the carried fonts only.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/theme.h"
#include "raster/figure_fonts.h"
#include "raster/render.h"
#include "raster/svg_geometry.h"
#include "figures_support.h"

namespace qelmor {
namespace {

// Checks the figure rasteriser from the inside out: first the string passes that rewrite an SVG
// before it is drawn, then the pixel arithmetic, then whole bitmaps. Helpers `svg_doc` and
// `text_in` build small documents and `pixel` and `inked` read the results back, so a render test
// states only its size, shape or font. Font tests compare complete pixel buffers, which works
// because the same document is expected to rasterise to identical bytes, on other threads too. The
// last tests go through `compute_figures`, with a solve filed on the same thread just before each
// themed run.
TEST(FigureNumbers, FlushesOneToken) {
  // Tokens within ±100000, and tokens that are no number such as "1e" or "1e5e5", come out as
  // written. "1.000005e5" is 100000.5 and so becomes the limit, while "1e999" overflows to
  // infinity and becomes 0, not the limit.
  struct Case {
    std::string pending, out;
  } cases[] = {
      {"12.5", "12.5"},     {"100000", "100000"}, {"-100000", "-100000"}, {"1e", "1e"},
      {"-", "-"},           {".", "."},           {"1e5e5", "1e5e5"},     {"1.000005e5", "100000"},
      {"-2.5e5", "-100000"}, {"1e6", "100000"},   {"1e999", "0"},         {"-1e999", "0"},
  };
  for (const Case& c : cases) {
    // The leading "<" shows that the flush appends to the output instead of replacing it.
    std::string pending = c.pending, out = "<";
    flush_svg_number(pending, out);
    EXPECT_EQ(out, "<" + c.out) << c.pending;
    EXPECT_TRUE(pending.empty());
  }
  // With nothing pending, the flush must add nothing, not even a 0.
  std::string empty, out = "x";
  flush_svg_number(empty, out);
  EXPECT_EQ(out, "x");
}

TEST(FigureNumbers, FormatsTwoDecimalsWithoutTrailingZeros) {
  EXPECT_EQ(format_svg_number(4520), "4520");
  EXPECT_EQ(format_svg_number(12.5), "12.5");
  // The sign survives the rounding: -0.00 loses its zeros and stays "-0".
  EXPECT_EQ(format_svg_number(-0.001), "-0");
  EXPECT_EQ(format_svg_number(0.125), "0.12");  // a tie goes to the even digit
  EXPECT_EQ(format_svg_number(1.005), "1");     // 1.005 is a little below it
}

TEST(FigureNumbers, ClampsEveryNumberOfAValue) {
  EXPECT_EQ(clamp_svg_numbers("250000"), "100000");
  EXPECT_EQ(clamp_svg_numbers("-1e300"), "-100000");
  EXPECT_EQ(clamp_svg_numbers("1e999"), "0");
  EXPECT_EQ(clamp_svg_numbers("10,20 30,40"), "10,20 30,40");
  // A minus straight after a digit starts a new number, as path data allows, so this is two
  // values, each clamped by itself.
  EXPECT_EQ(clamp_svg_numbers("1e6-2e6"), "100000-100000");
  // Numbers in range keep their spelling: "161.0" is not shortened to "161".
  EXPECT_EQ(clamp_svg_numbers("translate(16,161.0) rotate(-90)"), "translate(16,161.0) rotate(-90)");
}

TEST(FigureGeometry, ClipsStraightPathsToTheGrownArea) {
  // The expected x limits are -4000 and 4520, which is 4000 beyond either side of a 520 wide
  // figure. In the four-point path the first segment is cut at 4520, the second lies wholly
  // outside and is dropped, and the third needs a fresh M where it re-enters at 4520,100. A path
  // with nothing left becomes "M0,0" rather than empty data. Relative commands are not clipped,
  // and 9000 is below the clamp of 100000.
  struct Case {
    std::string d, out;
  } cases[] = {
      {"M96.0,278.0 L504.0,44.0", "M96.0,278.0 L504.0,44.0"},
      {"M0,0 L10000,0", "M0,0 L4520,0"},
      {"M-9000,100 L9000,100", "M-4000,100 L4520,100"},
      {"M-9000,-9000 L-8000,-9000", "M0,0"},
      {"M0,0 L5000,0 L5000,100 L0,100", "M0,0 L4520,0 M4520,100 L0,100"},
      {"M0,0 C6000,1 2,3 4,5", "M0,0 C6000,1 2,3 4,5"},  // not simple: only clamped
      {"M0,0 C600000,1 2,3 4,5", "M0,0 C100000,1 2,3 4,5"},
      {"m0,0 l9000,0", "m0,0 l9000,0"},
  };
  for (const Case& c : cases) EXPECT_EQ(clip_path_data(c.d), c.out) << c.d;
}

TEST(FigureGeometry, RewritesOnlyGeometryAttributesAfterABlank) {
  EXPECT_EQ(bound_figure_geometry("<rect x=\"250000\" y=\"5\" stroke-width=\"900000\"/>"),
            "<rect x=\"100000\" y=\"5\" stroke-width=\"900000\"/>");
  EXPECT_EQ(bound_figure_geometry("<circle cy=\"-1e300\" r=\"1e999\"/>"), "<circle cy=\"-100000\" r=\"0\"/>");
  // Neither x is rewritten: the first has no character before it, and the second follows a tab,
  // which does not count as the blank.
  EXPECT_EQ(bound_figure_geometry("x=\"900000\"<a\tx=\"900000\"/>"), "x=\"900000\"<a\tx=\"900000\"/>");
  EXPECT_EQ(bound_figure_geometry("<path d=\"M0,0 L10000,0\"/><p points=\"10,20 30,40\"/>"),
            "<path d=\"M0,0 L4520,0\"/><p points=\"10,20 30,40\"/>");
  // A value whose closing quote never comes is copied as it stands.
  EXPECT_EQ(bound_figure_geometry("<a x=\"1"), "<a x=\"1");
}

// The halos' white becomes the dark card, and the heat numbers' ink becomes
// white after it (not the card).
TEST(FigureGeometry, DarkThemeSwapsTheInksAndTheGreyExactly) {
  // Matching is case-sensitive, so "#8A8794" stays while "#8a8794" changes.
  EXPECT_EQ(dark_figure_greys("#6b6878 #57545f #2e2c38 #141319 #06633f #8a8794 #8A8794 #000000 #18a874 #ffffff"),
            "#b4b1bf #b9b6c4 #f4f3f8 #ffffff #3dd69b #a19eac #8A8794 #000000 #18a874 #1d1c25");
}

TEST(FigureBitmapPixels, AreUnpremultiplied) {
  // 64 * 255 / 128 is 127.5 and rounds up to 128; cutting off the fraction would give 127.
  EXPECT_EQ(unpremultiply(64, 128), 128);
  EXPECT_EQ(unpremultiply(32, 128), 64);
  EXPECT_EQ(unpremultiply(128, 128), 255);
  // Zero alpha has to be handled apart, since the formula would divide by zero.
  EXPECT_EQ(unpremultiply(0, 0), 0);
  EXPECT_EQ(unpremultiply(200, 255), 200);
}

// The viewBox stays at 520 by 340 whatever `size` says, so a test can change the output size
// without touching the drawing's coordinates.
std::string svg_doc(const std::string& body, const std::string& size = "width=\"520\" height=\"340\"") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 520 340\" " + size + " font-family=\"system-ui, "
         "sans-serif\" font-size=\"12\">" + body + "</svg>";
}

const std::uint8_t* pixel(const FigureBitmap& b, std::uint32_t x, std::uint32_t y) {
  // Rows are packed without padding, four bytes to a pixel in the order red, green, blue, alpha.
  // The caller keeps x and y inside the bitmap.
  return &b.pixels[(static_cast<std::size_t>(y) * b.width + x) * 4];
}

TEST(RenderFigure, SizesFollowTheScaleAndStayBounded) {
  // Width and height are bounded separately: 5000 by 10 becomes 4096 by 10, not a proportional
  // reduction. Sizes below one pixel are raised to 1.
  struct Case {
    std::string size;
    float scale;
    std::uint32_t width, height;
  } cases[] = {
      {"width=\"520\" height=\"340\"", 2.0f, 1040, 680},
      {"width=\"520\" height=\"340\"", 1.0f, 520, 340},
      {"width=\"5000\" height=\"10\"", 1.0f, 4096, 10},
      {"width=\"0.2\" height=\"0.2\"", 1.0f, 1, 1},
  };
  for (const Case& c : cases) {
    const std::optional<FigureBitmap> b = render_figure_svg(svg_doc("", c.size), false, c.scale);
    ASSERT_TRUE(b) << c.size;
    EXPECT_EQ(b->width, c.width) << c.size;
    EXPECT_EQ(b->height, c.height) << c.size;
    EXPECT_EQ(b->pixels.size(), std::size_t{c.width} * c.height * 4);
  }
}

TEST(RenderFigure, RefusesWhatIsNotAnSvgDocument) {
  EXPECT_FALSE(render_figure_svg("", false, 1.0f));
  EXPECT_FALSE(render_figure_svg("<svg", false, 1.0f));
  EXPECT_FALSE(render_figure_svg("not xml at all", false, 1.0f));
}

TEST(RenderFigure, GivesStraightAlpha) {
  const std::optional<FigureBitmap> b =
      render_figure_svg(svg_doc("<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"#e0306f99\"/>"), false, 1.0f);
  ASSERT_TRUE(b);
  const std::uint8_t* p = pixel(*b, 50, 50);
  EXPECT_EQ(p[3], 0x99);
  // Eight-bit premultiplied storage loses a little: 0xe0 is 224, stored at alpha 153 as 134, which
  // comes back as 223. Hence the tolerance of 1.
  EXPECT_NEAR(p[0], 0xe0, 1);
  EXPECT_NEAR(p[1], 0x30, 1);
  EXPECT_NEAR(p[2], 0x6f, 1);
  // Transparent pixels carry the card's colour, so that linear filtering
  // blends an opaque edge towards the card the page lays the figure on.
  const std::uint8_t* outside = pixel(*b, 300, 300);
  EXPECT_EQ(std::vector<int>(outside, outside + 4), (std::vector<int>{255, 255, 255, 0}));
  const std::optional<FigureBitmap> dark = render_figure_svg(svg_doc(""), true, 1.0f);
  ASSERT_TRUE(dark);
  EXPECT_EQ(std::vector<int>(dark->pixels.begin(), dark->pixels.begin() + 4), (std::vector<int>{29, 28, 37, 0}));
  for (const bool d : {false, true}) {
    const Rgb card = palette(d).card;
    // Ties the rasteriser's packed 0xRRGGBB constant to the page's palette; if only one changed,
    // figure edges would blend towards the wrong card.
    EXPECT_EQ(kFigureCard[d ? 1 : 0], std::uint32_t{card.r} << 16 | std::uint32_t{card.g} << 8 | card.b);
  }
}

// Pixels of a region that are not fully transparent.
std::size_t inked(const FigureBitmap& b, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  // The far edges x1 and y1 are excluded, so passing a bitmap's own width and height covers all of
  // it.
  std::size_t n = 0;
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) n += pixel(b, x, y)[3] != 0;
  }
  return n;
}

TEST(FigureFonts, HoldOnlyTheThreeCarriedFaces) {
  FcConfig* config = figure_font_config();
  // Fontconfig may hand back no system set or an empty one; both mean that no font of the host can
  // slip in.
  EXPECT_EQ(FcConfigGetFonts(config, FcSetSystem) == nullptr ? 0 : FcConfigGetFonts(config, FcSetSystem)->nfont, 0);
  FcFontSet* fonts = FcConfigGetFonts(config, FcSetApplication);
  ASSERT_NE(fonts, nullptr);
  std::vector<std::string> faces;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    FcChar8* style = nullptr;
    FcChar8* file = nullptr;
    FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family);
    FcPatternGetString(fonts->fonts[i], FC_STYLE, 0, &style);
    FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file);
    faces.push_back(std::string(reinterpret_cast<char*>(family)) + " " + reinterpret_cast<char*>(style));
    // `rfind` with position 0 tests for a prefix: each face is loaded through an open file
    // descriptor, not an installed path.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file)).rfind("/proc/self/fd/", 0), 0u);
  }
  EXPECT_EQ(faces, (std::vector<std::string>{"DejaVu Sans Book", "DejaVu Sans Bold", "DejaVu Sans Mono Book"}));
}

std::optional<FigureBitmap> text_in(const std::string& family, const std::string& weight = "400") {
  // An empty family leaves the attribute out altogether, which is the case of text that names no
  // font.
  const std::string family_attribute = family.empty() ? "" : " font-family=\"" + family + "\"";
  return render_figure_svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"520\" height=\"340\"><text x=\"20\" "
                           "y=\"100\"" + family_attribute + " font-weight=\"" + weight +
                           "\" font-size=\"40\">Figure 12.5</text></svg>",
                           false, 1.0f);
}

TEST(FigureFonts, GenericFamiliesResolveToTheCarriedFaces) {
  EXPECT_EQ(text_in("sans-serif")->pixels, text_in("DejaVu Sans")->pixels);
  EXPECT_EQ(text_in("serif")->pixels, text_in("DejaVu Sans")->pixels);
  EXPECT_EQ(text_in("ui-monospace,Menlo,Consolas,monospace")->pixels, text_in("DejaVu Sans Mono")->pixels);
  // Weight 600 has no face of its own and takes the bold one; the next check makes sure that the
  // weight is not simply ignored.
  EXPECT_EQ(text_in("sans-serif", "600")->pixels, text_in("DejaVu Sans", "700")->pixels);
  EXPECT_NE(text_in("sans-serif", "600")->pixels, text_in("sans-serif")->pixels);
}

TEST(FigureFonts, AFamilyNoFaceHasStillDraws) {
  for (const std::string family : {"cursive", "Comic Nonexistent", "fantasy", "system-ui", ""}) {
    const std::optional<FigureBitmap> b = text_in(family);
    ASSERT_TRUE(b) << family;
    // A bitmap comes back even when no glyph is drawn, so ink is counted in the band around the
    // baseline at y=100.
    EXPECT_GT(inked(*b, 0, 50, 520, 120), 500u) << family;
  }
  // Text without a family, or in one no face has, is drawn in DejaVu Sans.
  EXPECT_EQ(text_in("")->pixels, text_in("DejaVu Sans")->pixels);
  EXPECT_EQ(text_in("Comic Nonexistent")->pixels, text_in("DejaVu Sans")->pixels);
}

TEST(FigureFonts, EveryRenderingThreadDraws) {
  const std::vector<std::uint8_t> here = text_in("sans-serif")->pixels;
  // Sized before the threads start, so the references they capture stay valid and each thread
  // writes only its own slot. The slots are read after the joins.
  std::vector<std::vector<std::uint8_t>> there(4);
  std::vector<std::thread> threads;
  for (auto& pixels : there) {
    threads.emplace_back([&pixels] { pixels = text_in("sans-serif")->pixels; });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& pixels : there) EXPECT_EQ(pixels, here);
}

constexpr std::string_view kAaGradient =
    R"({"key":"hp_aa_gradient","inputs":{"FiO2":"0.21","Patm":"101325 Pa","PH2O":"6266.15 Pa",)"
    R"("PaCO2":"5332.9 Pa","PaO2":"11999 Pa","RQ":"0.8"}})";

TEST(ComputeFigures, DrawsEveryFigureOfASolvedAnswerInBothThemes) {
  testing::solve_and_remember(kAaGradient);
  const std::vector<FigureView> light = compute_figures(&dwem::physiology_model, kAaGradient, false, 2.0f);
  testing::solve_and_remember(kAaGradient);
  const std::vector<FigureView> dark = compute_figures(&dwem::physiology_model, kAaGradient, true, 2.0f);
  ASSERT_GE(light.size(), 2u);
  // Must hold before the loop, which indexes both lists with one counter.
  ASSERT_EQ(light.size(), dark.size());
  for (std::size_t i = 0; i < light.size(); ++i) {
    ASSERT_TRUE(light[i].bitmap && dark[i].bitmap) << light[i].slug;
    EXPECT_EQ(light[i].slug, "hp-aa-gradient-live-" + std::to_string(i + 1));
    EXPECT_EQ(light[i].bitmap->width, 1040u);
    EXPECT_EQ(light[i].bitmap->height, 680u);
    // Curves, ticks and labels are drawn; most of the canvas stays transparent.
    const std::size_t ink = inked(*light[i].bitmap, 0, 0, 1040, 680);
    // The canvas has 707200 pixels. The lower limit catches an almost empty figure, the upper one,
    // 353600, a painted background.
    EXPECT_GT(ink, 20000u);
    EXPECT_LT(ink, 1040u * 680u / 2);
    EXPECT_NE(light[i].bitmap->pixels, dark[i].bitmap->pixels);
    // Does nothing unless QELMOR_FIGURE_PNG_DIR is set.
    testing::write_png(*light[i].bitmap, light[i].slug + "-light");
    testing::write_png(*dark[i].bitmap, light[i].slug + "-dark");
  }
}

TEST(ComputeFigures, AnUnreadableRequestGivesNoFigures) {
  EXPECT_TRUE(compute_figures(&dwem::physiology_model, "{not json", false, 1.0f).empty());
}

}  // namespace
}  // namespace qelmor
