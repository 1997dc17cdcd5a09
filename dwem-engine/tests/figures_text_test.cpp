// The texts of the figures: one-decimal coordinates with their ties, XML
// escaping, shortening, case changes, the labels of computed values, numbers
// read with their units, and the SVG document frame of a draft.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "figures/document.h"
#include "figures/text.h"
#include "figures/values.h"

namespace dwem {
namespace {

// Rounding works on the stored double. 0.25, 0.75 and 1.25 are exact in binary, so they are true
// ties and go to the even digit: 0.2, 0.8, 1.2. The stored 0.05 lies slightly above its decimal
// text and gives 0.1, 0.15 slightly below and also gives 0.1, and 1.35 slightly above and gives
// 1.4.
TEST(FigureText, WritesCoordinatesWithOneDecimalTiesToEven) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {96, "96.0"},       {177.6, "177.6"},    {0.25, "0.2"},   {0.75, "0.8"},  {-0.25, "-0.2"},
      {1.25, "1.2"},      {0.05, "0.1"},       {0.15, "0.1"},   {1.35, "1.4"},  {2.5, "2.5"},
      {-0.04, "-0.0"},    {1e20, "100000000000000000000.0"},
      {std::numeric_limits<double>::quiet_NaN(), "0.0"},  // never a non-finite coordinate
      {INFINITY, "100000.0"}, {-INFINITY, "-100000.0"},
  };
  // The infinities become plus or minus 100000.0, but that is no clamp on size: the finite 1e20 is
  // written out in full. A small negative keeps its sign, so -0.04 reads -0.0.
  for (const Case& c : cases) EXPECT_EQ(fixed1(c.x), c.text) << c.x;
}

// The apostrophe stays as it is, so the result fits a double-quoted attribute but not a
// single-quoted one. An ampersand that already starts an entity is escaped again, so text must be
// escaped exactly once.
TEST(FigureText, EscapesTheFourXmlCharacters) {
  EXPECT_EQ(xml_escape("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; 'd'&gt;");
  EXPECT_EQ(xml_escape("&amp;"), "&amp;amp;");
}

TEST(FigureText, ShortensByCharacters) {
  const std::string t48(48, 'a');
  EXPECT_EQ(shorten_text(t48, 48), t48);
  // The three dots count towards the limit: 49 characters against 48 keep 45 and add 3.
  EXPECT_EQ(shorten_text(t48 + "b", 48), std::string(45, 'a') + "...");
  // The cut after 45 characters would leave a blank before the dots. It is dropped, so the result
  // has 47 characters, one less than the limit allows.
  EXPECT_EQ(shorten_text(std::string(44, 'a') + " bcdef", 48), std::string(44, 'a') + "...");
  // The limit counts characters, not bytes: one two-byte letter and three dots make 4. A cut by
  // bytes could split a letter and leave invalid UTF-8.
  EXPECT_EQ(shorten_text("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4), "\xC3\xA9...");  // five é
  // The literal is in two pieces because a hex escape takes as many hex digits as follow it;
  // joined, the e and f of efgh would be read into the last byte.
  EXPECT_EQ(shorten_text("abcd\xE2\x80\x83" "efgh", 8), "abcd...");  // an em space is white space
  // This one marks the cut with two dots at the front, so a limit of 6 leaves room for the last
  // four characters.
  EXPECT_EQ(shorten_keep_end("abcdefghij", 6), "..ghij");
  EXPECT_EQ(shorten_keep_end("abcdef", 6), "abcdef");
}

// Widths from the carried faces' advances, in 1/2048 em (the desktop's test
// holds them to pango's layout): mono is 1233 a character; a character its
// face lacks takes the widest face that has it; one no face has, one em.
TEST(FigureText, MeasuresAndFitsLabelsByWidth) {
  struct Width {
    const char* text;
    TextFace face;
    double units;
  } widths[] = {
      {"0.0007", TextFace::Mono, 6 * 1233},
      {"i", TextFace::Sans, 569},
      {"i", TextFace::SansBold, 702},
      {"\xC2\xB5", TextFace::Sans, 1303},             // µ
      {"\xE2\x80\xB0", TextFace::Sans, 2748},         // ‰, wider than an em
      {"\xE2\x80\xB0", TextFace::SansBold, 2949},
      {"\xE2\x9F\xB6", TextFace::Sans, 2936},         // ⟶
      {"\xD0\xA9", TextFace::SansBold, 2715},         // Щ
      {"\xE2\x80\xB0", TextFace::Mono, 1233},         // every mono glyph is one cell
      {"e\xCC\x81", TextFace::Sans, 1260},            // e and a combining acute, which does not advance
      {"\xE2\x8C\x92", TextFace::Sans, 1233},         // ⌒: only the mono face has it
      {"\xF0\x9D\x96\xA0", TextFace::SansBold, 1401},   // 𝖠: the bold face lacks it, the book face has it
      {"\xE4\xB8\xAD", TextFace::Sans, 2048},         // 中: no carried face has it
      {"\xE4\xB8\xAD", TextFace::Mono, 2048},
      {"\x01", TextFace::Mono, 1233},                  // ASCII no face has: the mono cell
  };
  // Measuring at size 2048 makes one unit of the result equal 1/2048 em, so the advances in the
  // table compare directly, without scaling.
  for (const Width& w : widths) {
    EXPECT_DOUBLE_EQ(text_width(w.text, w.face, 2048), w.units) << w.text;
  }
  // Both limits hold at once. With 20 characters and ample width, the start keeps 10, the dots
  // take 3 and the final note with its blank takes 7, exactly 20. At width 200 the character limit
  // of 62 plays no part and the width decides the cut.
  struct Case {
    std::string text;
    std::size_t chars;
    double width;
    std::string fitted;
  } cases[] = {
      {"Flow (L/min)", 62, 436, "Flow (L/min)"},
      {"Pressure of the air in the lungs (mmHg)", 62, 200, "Pressure of t... (mmHg)"},
      {"Pressure of the air in the lungs (mmHg)", 20, 436, "Pressure o... (mmHg)"},
      // No room for the note: the start alone.
      {"Pressure (a very long note in parentheses)", 62, 120, "Pressure (a..."},
      {"No unit at all in this long label", 62, 150, "No unit at all in..."},
      {"Wide", 62, 5, "..."},
  };
  for (const Case& c : cases) {
    const std::string fitted = fit_label(c.text, c.chars, TextFace::SansBold, 15, c.width);
    EXPECT_EQ(fitted, c.fitted) << c.text << " " << c.width;
    // Dots alone are the last resort and may be wider than the space given, as for a width of 5,
    // so they are left out of the width check.
    if (fitted != "...") {
      EXPECT_LE(text_width(fitted, TextFace::SansBold, 15), c.width);
    }
  }
}

TEST(FigureText, ChangesCaseOfTheFirstCharacterOnly) {
  EXPECT_EQ(capitalize_first("flow rate"), "Flow rate");
  EXPECT_EQ(capitalize_first("\xC3\x9F" "x"), "SSx");  // ß upper-cases to two letters
  EXPECT_EQ(capitalize_first(""), "");
  // The first letter is lowered in ordinary words, also outside ASCII, but a label such as FiO2 or
  // PaO2, with a capital further on, keeps its form, and so does the single letter of A wave. With
  // a leading blank the first character is no letter, and nothing changes.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Arterial pressure", "arterial pressure"}, {"FiO2 at rest", "FiO2 at rest"}, {"A wave", "A wave"},
      {"PaO2", "PaO2"}, {"heart rate", "heart rate"}, {" Arterial", " Arterial"}, {"2nd value", "2nd value"},
      {"\xC3\x89tat", "\xC3\xA9tat"},
  };
  for (const Case& c : cases) EXPECT_EQ(lowercase_label(c.in), c.out) << c.in;
}

TEST(FigureText, StripsAFinalNoteAndMakesComputedTitles) {
  EXPECT_EQ(strip_paren_note("Heart rate (at rest)"), "Heart rate");
  EXPECT_EQ(strip_paren_note("Rate (at rest) now"), "Rate (at rest) now");
  // The blank before the note goes with it, so a text that is nothing but a note becomes empty.
  EXPECT_EQ(strip_paren_note(" (x)"), "");
  // A text that already begins with the article keeps it and takes the suffix, so no second
  // article appears. Other texts get the prefix and the lowering of lowercase_label, which leaves
  // PaO2 alone.
  EXPECT_EQ(computed_title("The cardiac output"), "The cardiac output, as computed");
  EXPECT_EQ(computed_title("the alveolar gas"), "The alveolar gas, as computed");
  EXPECT_EQ(computed_title("Cardiac output"), "The computed cardiac output");
  EXPECT_EQ(computed_title("PaO2"), "The computed PaO2");
}

TEST(FigureValues, ReadsNumbersWithUnits) {
  struct Case {
    const char* text;
    // No number means the text is refused as a whole. An e without digits after it is no exponent
    // but the start of the unit, so 1e reads as 1 with unit e, while 2e3 is 2000. A number too
    // large for a double is refused, not turned into infinity.
    std::optional<double> number;
    const char* unit;
  } cases[] = {
      {"760 mmHg", 760, "mmHg"}, {"\xE2\x88\x92" "5 kPa", -5, "kPa"}, {"2e3", 2000, ""}, {"3 e", 3, "e"},
      {" -3.5e-2 L/s ", -0.035, "L/s"}, {"1e", 1, "e"}, {"2 * 3", std::nullopt, ""}, {".", std::nullopt, ""},
      {"mmHg", std::nullopt, ""}, {"1.2.3", std::nullopt, ""}, {"1e999", std::nullopt, ""}, {"5 (x)", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const std::optional<NumberWithUnit> r = read_number_with_unit(c.text);
    // The assertion ends the test on a mismatch; otherwise the lines below could dereference an
    // empty expected number.
    ASSERT_EQ(r.has_value(), c.number.has_value()) << c.text;
    if (!r) continue;
    EXPECT_EQ(r->number, *c.number) << c.text;
    EXPECT_EQ(r->unit, c.unit) << c.text;
  }
}

JsonValue json(std::string_view text) { return parse_json(text).value(); }

TEST(FigureValues, LabelsComputedValuesByShape) {
  struct Case {
    const char* value;
    const char* unit;
    std::optional<std::string> label;
  } cases[] = {
      {"5.25", "mmHg", "x = 5.25 mmHg"},
      {"12345.6", "1", "x = 1.235e+04"},
      {"true", "Pa", "x = yes"},
      {"{\"re\": 0, \"im\": -1}", "Pa", "x = 0 - 1i"},
      {"[1, 2, 3, 4, 5, 6, 7]", "", "x = [1, 2, 3, 4, ...]"},
      {"[1, 2]", "m", "x = [1, 2] m"},
      {"\"high\"", "Pa", "x = high"},
      {"1e400", "", std::nullopt},
      {"null", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // Numbers are cut to four significant digits, so 12345.6 gives 1.235e+04. The unit 1 is not
    // written, and the truth value, the complex number and the text drop their unit too.
    EXPECT_EQ(output_value_label({"x", c.unit, "", json(c.value)}), c.label) << c.value;
  }
  JsonValue::Array many;
  // Seven entries are shortened to the first four, but 401 get no label at all.
  for (int i = 0; i < 401; ++i) many.push_back(JsonValue::integer(i));
  EXPECT_EQ(output_value_label({"x", "", "", JsonValue::array(many)}), std::nullopt);
  // An imaginary part of zero, negative zero included, is dropped instead of being written as 0i.
  EXPECT_EQ(complex_text(0.5, -0.0), "0.5");
  EXPECT_EQ(complex_text(12345.6, 1e-5), "1.235e+04 + 1e-05i");
}

TEST(FigureValues, SelectsAndNamesOutputs) {
  // CO occurs twice on purpose: lookups by name take the first, so 5.25 is found and 7 is not.
  const ComputedOutputs outputs = {{"CO", "L/min", "cardiac output", json("5.25")},
                                   {"v", "1", "", json("[1, 2.5]")},
                                   {"CO", "", "second", json("7")}};
  EXPECT_EQ(selected_number(outputs, {"CO", std::nullopt}), 5.25);
  // Selector indices count from zero, while the texts for readers count from one: index 0 is
  // written as entry 1 and as roots[1].
  EXPECT_EQ(selected_number(outputs, {"v", 1}), 2.5);
  EXPECT_EQ(selected_number(outputs, {"v", 2}), std::nullopt);
  EXPECT_EQ(selected_number(outputs, {"w", std::nullopt}), std::nullopt);
  EXPECT_EQ(selector_label(outputs, {"CO", std::nullopt}), "Cardiac output (L/min)");
  EXPECT_EQ(selector_label(outputs, {"v", 0}), "V, entry 1");
  // A name that matches no output has no number but still gets a label, made from the name itself.
  EXPECT_EQ(selector_label(outputs, {"w", std::nullopt}), "W");
  EXPECT_EQ(selector_name({"roots", 0}), "roots[1]");
  EXPECT_EQ(selector_name({"Q", std::nullopt}), "Q");
  EXPECT_EQ(display_label(outputs, "CO"), "cardiac output");
  EXPECT_EQ(display_label(outputs, "v"), "v");
  EXPECT_EQ(display_label(outputs, "zz"), "zz");
  EXPECT_EQ(input_value_text(InputValue::real(2.0)), "2.0");
  EXPECT_EQ(input_value_text(InputValue::integer(-3)), "-3");
  EXPECT_EQ(input_value_text(InputValue::boolean(true)), "true");
  EXPECT_EQ(input_value_text(InputValue::null()), std::nullopt);
}

TEST(FigureDocument, FramesDraftsAndKeepsTheFirstFour) {
  std::vector<Figure> figures;
  // Without a draft nothing is added, so no number is used up.
  svg_document(" Your inputs: x = 1.", "hp-aa-gradient", figures, std::nullopt);
  EXPECT_TRUE(figures.empty());
  for (int i = 0; i < 5; ++i) {
    svg_document(" Your inputs: x = 1.", "hp-aa-gradient", figures,
                 FigureDraft{"A & <b>", "<g clip-path=\"url(#CLIPID)\"/><x id=\"CLIPID\"/>", "Desc \"q\"."});
  }
  ASSERT_EQ(figures.size(), 4u);
  EXPECT_EQ(figures[3].slug, "hp-aa-gradient-live-4");
  EXPECT_EQ(figures[0].title, "A & <b>");
  // The inputs sentence is appended as it stands, which is why the argument starts with a blank.
  // Title and description stay unescaped in these fields and are escaped in the SVG text alone.
  EXPECT_EQ(figures[0].desc, "Desc \"q\". Your inputs: x = 1.");
  // The body goes in as markup, unescaped, with both CLIPID places replaced, so the reference and
  // its target still match.
  EXPECT_EQ(figures[0].svg,
            std::string("<svg class=\"dwemp\" viewBox=\"0 0 520 340\" role=\"img\" aria-labelledby=\"dwemr-hp-aa-gradient-1-t\" "
                        "aria-describedby=\"dwemr-hp-aa-gradient-1-d\" xmlns=\"http://www.w3.org/2000/svg\" "
                        "font-family=\"system-ui, sans-serif\" font-size=\"12\" width=\"520\" height=\"340\"><style>") +
                std::string(kFigureStyleSheet) +
                "</style><title id=\"dwemr-hp-aa-gradient-1-t\">A &amp; &lt;b&gt;</title>"
                "<desc id=\"dwemr-hp-aa-gradient-1-d\">Desc &quot;q&quot;. Your inputs: x = 1.</desc>"
                "<g clip-path=\"url(#dwemr-hp-aa-gradient-1-k)\"/><x id=\"dwemr-hp-aa-gradient-1-k\"/></svg>");
  // Each figure's own number goes into its ids, so several figures can share one page without
  // their clip paths colliding.
  EXPECT_NE(figures[1].svg.find("url(#dwemr-hp-aa-gradient-2-k)"), std::string::npos);
  EXPECT_EQ(kFigureStyleSheet.substr(0, 41), ".dwemp-g{stroke:#8a879455;stroke-width:1}");
  EXPECT_EQ(std::count(kFigureStyleSheet.begin(), kFigureStyleSheet.end(), '}'), 32);

  std::vector<Figure> plain;
  svg_document("", "k", plain, FigureDraft{"t", "", "only"});
  EXPECT_EQ(plain[0].desc, "only");
}

}  // namespace
}  // namespace dwem
