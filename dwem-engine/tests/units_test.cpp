// Unit texts (symbols, SI prefixes, powers, the Celsius offset), their exact
// rational dimensions and the reading of rational texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "test_data.h"
#include "units/units.h"

namespace dwem {
namespace {

// Drives the unit parser, the symbol table, the rational reader and the dimension arithmetic with
// tables of texts and expected results. A parse yields either an error message or a factor, an
// offset and a dimension, so the tests settle success with an ASSERT before they read a value.
// Factors are compared with plain equality rather than a tolerance, and dimensions as exact
// fractions. Dimensions with a single exponent are built by one helper and printed by another when
// a comparison fails. Table rows near the ends of the 64-bit range pin where arithmetic must
// refuse instead of wrapping.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// The magnitude of kMin is one more than kMax, so its negation does not fit. Several rows below
// turn on that asymmetry: -2^63 is a legal exponent while +2^63 has to be refused.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Sets one exponent on a default Dimension and leaves the rest as constructed, so the callers'
// whole-dimension comparisons also catch an exponent that leaked into another slot. The index is
// not range-checked.
Dimension with(DimensionIndex at, Rational64 e) {
  Dimension d;
  d.exps[at] = e;
  return d;
}

// Writes the exponents in slot order as num/den, with a blank before each, for example " 1/1 0/1".
// Because of that leading blank the failure messages end in "gave" without a space of their own.
std::string describe(const Dimension& d) {
  std::string out;
  for (const Rational64& e : d.exps) out += " " + std::to_string(e.num) + "/" + std::to_string(e.den);
  return out;
}

// Factors are compared bit for bit: the expected ones are CPython's results
// of the same double operations in the same order.
TEST(ParseUnit, FactorsAndDimensionsAgreeWithCPython) {
  // A table line holds the unit text, the factor and then the exponents in slot order, split at
  // blanks. A unit text containing a blank therefore cannot be listed here; such spellings are
  // tested further down.
  const auto lines = testing::data_lines("units_factors.txt");
  // data_lines returns an empty list when the file cannot be opened, and the loop would then pass
  // without testing anything. The minimum count turns that into a failure.
  ASSERT_GT(lines.size(), 100u);
  for (const std::string& line : lines) {
    const auto f = testing::split_blanks(line);
    ASSERT_EQ(f.size(), 10u) << line;
    double factor = 0;
    // from_chars ignores the locale and rounds to the nearest double, so a decimal with enough
    // digits gives back exactly the double it was written from, as the equality check on the
    // factor needs.
    std::from_chars(f[1].data(), f[1].data() + f[1].size(), factor);
    Dimension dim;
    for (std::size_t i = 0; i < kDimensionCount; ++i) {
      // The expected exponents go through parse_rational_text, which has its own test below. If
      // that one fails too, look there first.
      const auto e = parse_rational_text(f[2 + i]);
      ASSERT_TRUE(e) << line;
      dim.exps[i] = *e;
    }
    const UnitResult r = parse_unit(f[0]);
    ASSERT_TRUE(r.ok()) << f[0] << ": " << r.error();
    EXPECT_EQ(r.value().factor, factor) << f[0];
    EXPECT_EQ(r.value().offset, 0.0) << f[0];
    EXPECT_EQ(r.value().dim, dim) << f[0] << " gave" << describe(r.value().dim);
  }
}

// Each group reads to one identical ParsedUnit: normalised characters,
// blanks, exponent spellings and synonyms.
TEST(ParseUnit, EquivalentSpellingsReadAlike) {
  // The first text of a group is the reference for the others, so a group must not be empty. Some
  // spellings differ only in code points: the two micro signs in "µmol/L" and "μmol/L" are
  // different characters. Others need arithmetic to agree, as "m^(4/2)", which has to reduce to
  // 2/1.
  const std::vector<std::vector<std::string>> groups = {
      {"m^2", "m²", "m**2", "m ^2", "m^(2)", "m^( 2 )", "m^2.0", "m^(4/2)"},
      {"m^3", "m³", "m**3"},
      {"m^-2", "m^−2", "m**-2", "m^(-2)", "m^(-4/2)", "1/m^2", "1/m²"},
      {"m^(1/2)", "m^( 1 / 2 )", "m^0.5", "m^(2/4)", "m^0.50"},
      {"N*m", "N·m", "N⋅m", "Nm", "J", "kg*m^2/s^2", "kg*m**2*s**-2"},
      {"µmol/L", "μmol/L", "umol/L"},
      {"kΩ", "kohm"},
      {"Ω", "ohm", "V/A"},
      {"°", "deg"},
      {"1", "m^0", "m^(0)", "m^-0", "(1)", "1^2", "m/m", "%/%"},
      {"m", " m", "m\t", "\u00a0m\u3000", "((m))", "(1*m)"},
      {"mL/min", "mL/min*1", "1*mL/min", " mL / min "},
  };
  for (const auto& group : groups) {
    const UnitResult first = parse_unit(group[0]);
    ASSERT_TRUE(first.ok()) << group[0] << ": " << first.error();
    for (const std::string& text : group) {
      const UnitResult r = parse_unit(text);
      ASSERT_TRUE(r.ok()) << text << ": " << r.error();
      EXPECT_EQ(r.value().dim, first.value().dim) << text;
      // Equality is exact, so a synonym with a factor off by one rounding step fails here even
      // though its dimension is right.
      EXPECT_EQ(r.value().factor, first.value().factor) << text << " against " << group[0];
      EXPECT_EQ(r.value().offset, 0.0) << text;
    }
  }
}

// A text of letters alone takes a shortcut to the symbol; in parentheses it
// goes through the whole reader, which must agree, failures included.
TEST(ParseUnit, PlainSymbolsReadAsThroughTheWholeReader) {
  // The two long texts sit on either side of the 60-character limit. Sixty letters still fit as
  // they stand but become 62 characters in parentheses; 61 letters are too long both ways.
  std::vector<std::string> texts = {"kPa", "mmHg", "cmHg", "kmmHg", "degC", "deg", "rev", "Gohm", "uL", "mL",
                                    "Pas",  "xyz",  "PA",   "kkg",   "mdegC", "a",  "e", std::string(60, 'm'),
                                    std::string(61, 'm')};
  for (const std::string& line : testing::data_lines("units_factors.txt")) {
    const std::string symbol = testing::split_blanks(line)[0];
    // The cast matters because isalpha is undefined for negative char values, which the bytes of
    // "µ" or "Ω" can be. In the default C locale such bytes are not letters, so those symbols are
    // left out.
    if (std::all_of(symbol.begin(), symbol.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
      texts.push_back(symbol);
  }
  for (const std::string& text : texts) {
    const UnitResult shortcut = parse_unit(text);
    const UnitResult whole = parse_unit("(" + text + ")");
    // Once both outcomes are known to be the same, testing whole.ok() alone is enough to decide
    // whether the two values may be read.
    ASSERT_EQ(shortcut.ok(), whole.ok()) << text;
    if (!whole.ok()) {
      // The parentheses make a 59- or 60-letter text oversized for the whole reader.
      if (text.size() <= 58) {
        // With 58 letters the parenthesised text is exactly 60 characters long, the longest for
        // which both ways can get as far as the symbol and name it in the same message.
        EXPECT_EQ(shortcut.error(), whole.error()) << text;
      }
      continue;
    }
    EXPECT_EQ(shortcut.value().dim, whole.value().dim) << text;
    EXPECT_EQ(shortcut.value().factor, whole.value().factor) << text;
    EXPECT_EQ(shortcut.value().offset, whole.value().offset) << text;
  }
}

// A text read again reads as it did the first time, whatever was read in
// between, and never as a text that shares its first bytes, nor the empty
// text as anything.
TEST(ParseUnit, TextsReadAgainReadAsBefore) {
  const std::vector<std::string> texts = {"mmHg", "mmH",   "mmHgg", "",                   "kPa",   "L/min",      "degC",
                                          "Pa",   "P",     " ",     "kg*m^2/(s^2*mol*K)", "bogus", "mL/(kg*min)"};
  // These first readings are the reference for the rounds below. Their order already puts near
  // neighbours together: "mmH" is read just after "mmHg", and "mmHgg" just after that.
  std::vector<UnitResult> first;
  for (const std::string& text : texts) first.push_back(parse_unit(text));
  for (std::size_t round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Stepping by 5 through 13 texts visits each once per round, since 5 and 13 share no factor:
      // round 0 goes 0, 5, 10, 2, 7 and so on, and round 1 starts at 1. If the list grew to 15
      // texts, a round would reach only three of them, so keep its length off multiples of 5.
      const std::size_t at = (i * 5 + round) % texts.size();  // another order each round
      const UnitResult again = parse_unit(texts[at]);
      ASSERT_EQ(again.ok(), first[at].ok()) << texts[at];
      if (!again.ok()) {
        EXPECT_EQ(again.error(), first[at].error()) << texts[at];
        continue;
      }
      EXPECT_EQ(again.value().dim, first[at].value().dim) << texts[at];
      EXPECT_EQ(again.value().factor, first[at].value().factor) << texts[at];
      EXPECT_EQ(again.value().offset, first[at].value().offset) << texts[at];
    }
  }
  // The rounds only show that readings agree with each other. These fixed results also catch a
  // reading that was wrong from the start.
  EXPECT_EQ(parse_unit("mmHg").value().factor, 133.322387415);
  EXPECT_EQ(parse_unit("mmH").error(), "unknown unit: mmH");
  EXPECT_EQ(parse_unit("P").error(), "unknown unit: P");
  EXPECT_EQ(parse_unit("").error(), "empty or oversized unit");
}

TEST(ParseUnit, CelsiusSymbolsCarryTheOffset) {
  const Dimension temperature = with(kTemperature, {1, 1});
  // Outer blanks and parentheses must keep the offset, since neither combines the unit with
  // anything. Raising it to a power is different: "(°C)^1" is refused in FailureMessages, while
  // "K^1" below is accepted.
  for (const char* text : {"°C", "degC", " degC", "°C ", "(degC)"}) {
    const UnitResult r = parse_unit(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_EQ(r.value().factor, 1.0) << text;
    EXPECT_EQ(r.value().offset, 273.15) << text;
    EXPECT_EQ(r.value().dim, temperature) << text;
  }
  for (const char* text : {"K", "mK", "K^1"}) {
    const UnitResult r = parse_unit(text);
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_EQ(r.value().offset, 0.0) << text;
    EXPECT_EQ(r.value().dim, temperature) << text;
  }
}

TEST(ParseUnit, SpecialAnglesAndRevolutions) {
  const Dimension angle = with(kAngle, {1, 1});
  // A degree is pi/180 and a revolution 2*pi, both in radians. The radian has a dimension of its
  // own here, so an angle does not compare equal to a plain number.
  const std::pair<const char*, double> cases[] = {
      {"°", 0.017453292519943295}, {"deg", 0.017453292519943295}, {"rev", 6.283185307179586}, {"rad", 1.0},
  };
  for (auto [text, factor] : cases) {
    const UnitResult r = parse_unit(text);
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_EQ(r.value().factor, factor) << text;
    EXPECT_EQ(r.value().dim, angle) << text;
  }
}

// The first failure met from the left wins; "not a unit" quotes the text as
// it was passed in, blanks included.
TEST(ParseUnit, FailureMessages) {
  // Many rows fix which of two faults is reported. "x^(1/0)" names the unknown symbol because it
  // stands before the bad exponent, and "Hz/(m*dL" names dL before the unclosed parenthesis is
  // noticed. "degC*dL" also names dL, so the right-hand factor has to be read before the offset
  // rule is applied. Malformed UTF-8, as in "m\xff", is quoted back byte for byte.
  const std::pair<std::string, std::string> cases[] = {
      // Characters and tokens out of place.
      {"N m", "not a unit: N m"},
      {"m (s)", "not a unit: m (s)"},
      {"(m)(s)", "not a unit: (m)(s)"},
      {"m ** 2", "not a unit: m ** 2"},
      {"m^ 2", "not a unit: m^ 2"},
      {"m^+2", "not a unit: m^+2"},
      {"m^(1.5)", "not a unit: m^(1.5)"},
      {"m^(1/-2)", "not a unit: m^(1/-2)"},
      {"m^(1/0)", "not a unit: m^(1/0)"},
      {"m^(- 1)", "not a unit: m^(- 1)"},
      {"m^(1/2", "not a unit: m^(1/2"},
      {"m^2^3", "not a unit: m^2^3"},
      {"m²²", "not a unit: m²²"},
      {"m^", "not a unit: m^"},
      {"m^-", "not a unit: m^-"},
      {"m^2.", "not a unit: m^2."},
      {"  m^.5 ", "not a unit:   m^.5 "},
      {"/s", "not a unit: /s"},
      {"m*", "not a unit: m*"},
      {"m/", "not a unit: m/"},
      {"()", "not a unit: ()"},
      {"m)", "not a unit: m)"},
      {")", "not a unit: )"},
      {"^2", "not a unit: ^2"},
      {"1s", "not a unit: 1s"},
      {"12", "not a unit: 12"},
      {"1.5", "not a unit: 1.5"},
      {"1_", "not a unit: 1_"},
      {"2", "not a unit: 2"},
      {"s%", "not a unit: s%"},
      {"k%", "unknown unit: k"},
      {"cmH2O", "not a unit: cmH2O"},
      {"mL min-1", "not a unit: mL min-1"},
      {"s⁻¹", "not a unit: s⁻¹"},
      {"℃", "not a unit: ℃"},
      {"m\xff", "not a unit: m\xff"},
      {"m\xc2 ", "not a unit: m\xc2 "},
      // Symbols that neither the table, the special symbols nor a prefix explain.
      {"dL", "unknown unit: dL"},
      {"mg/dL", "unknown unit: dL"},
      {"mL·dL", "unknown unit: dL"},
      {"hPa", "unknown unit: hPa"},
      {"k Pa", "unknown unit: k"},
      {"degF", "unknown unit: degF"},
      {"°F", "unknown unit: °F"},
      {"ml", "unknown unit: ml"},
      {"l", "unknown unit: l"},
      {"Kg", "unknown unit: Kg"},
      {"KG", "unknown unit: KG"},
      {"k", "unknown unit: k"},
      {"mkg", "unknown unit: mkg"},
      {"kCal", "unknown unit: kCal"},
      {"kh", "unknown unit: kh"},
      {"µ", "unknown unit: µ"},
      {"u", "unknown unit: u"},
      {"Ωm", "unknown unit: Ωm"},
      {"kdegC", "unknown unit: kdegC"},
      {"m°", "unknown unit: m°"},
      {"mrev", "unknown unit: mrev"},
      {"x^(1/0)", "unknown unit: x"},
      {"Hz/(m*dL", "unknown unit: dL"},
      // Parentheses.
      {"(m", "unbalanced parenthesis"},
      {"(m^(1/2)", "unbalanced parenthesis"},
      {"((m)", "unbalanced parenthesis"},
      {"(m/(s)", "unbalanced parenthesis"},
      {"(m(", "unbalanced parenthesis"},
      // The Celsius offset.
      {"degC/s", "an offset unit cannot be combined with another unit"},
      {"m*degC", "an offset unit cannot be combined with another unit"},
      {"°C·m", "an offset unit cannot be combined with another unit"},
      {"1/°C", "an offset unit cannot be combined with another unit"},
      {"degC*m^(1/0)", "not a unit: degC*m^(1/0)"},
      {"degC*dL", "unknown unit: dL"},
      {"degC^2", "an offset unit cannot be raised to a power"},
      {"(°C)^1", "an offset unit cannot be raised to a power"},
      {"degC^(1/0)", "not a unit: degC^(1/0)"},
      // Length.
      {"", "empty or oversized unit"},
      {"   ", "empty or oversized unit"},
      {"\u2003\t", "empty or oversized unit"},
  };
  for (const auto& [text, message] : cases) {
    const UnitResult r = parse_unit(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), message) << text;
  }
}

// The limit counts code points after "²", "³" and "**" are rewritten and the
// ends trimmed.
TEST(ParseUnit, LengthLimitCountsNormalisedCharacters) {
  const auto blanks = [](std::size_t n) { return std::string(n, ' '); };
  // Inner blanks count towards the limit: 1 + 57 + 2 makes 60. A superscript two grows from one
  // character to two when rewritten, and "**" shrinks from two to one, which is why the typed and
  // read lengths in the notes differ in opposite directions.
  const std::pair<std::string, bool> cases[] = {
      {"m" + blanks(57) + "/s", true},                 // 60
      {"m" + blanks(58) + "/s", false},                // 61
      {"m" + blanks(55) + "/s²", true},                // 59 typed, 60 read
      {"m" + blanks(56) + "/s²", false},               // 60 typed, 61 read
      {"m" + blanks(55) + "/s**2", true},              // 61 typed, 60 read
      {"µmol" + blanks(54) + "/L", true},              // 60 code points in 61 bytes
      {blanks(30) + "m" + blanks(57) + "/s\t", true},  // the ends do not count
  };
  for (const auto& [text, reads] : cases) {
    const UnitResult r = parse_unit(text);
    EXPECT_EQ(r.ok(), reads) << '"' << text << '"';
    if (!reads) {
      EXPECT_EQ(r.error(), "empty or oversized unit");
    }
  }
}

// The length limit bounds the nesting, so no text can run the parser deep.
TEST(ParseUnit, DeepNestingIsBoundedByTheLength) {
  // With close false the closing parentheses are left out, which gives the unbalanced texts. The
  // length is depth plus inner, plus depth again when closed.
  const auto nested = [](std::size_t depth, const std::string& inner, bool close) {
    return std::string(depth, '(') + inner + (close ? std::string(depth, ')') : "");
  };
  EXPECT_EQ(parse_unit(nested(100000, "m", true)).error(), "empty or oversized unit");
  // 59 parentheses and one letter make exactly 60 characters, so the text passes the length check
  // and the parser itself reports the unclosed parenthesis. The next case also has 60 characters
  // but ends where a unit is expected, and that failure comes first.
  EXPECT_EQ(parse_unit(nested(59, "m", false)).error(), "unbalanced parenthesis");
  EXPECT_EQ(parse_unit(nested(60, "", false)).error(), "not a unit: " + nested(60, "", false));
  // 29 + 1 + 29 is 59 characters, the deepest balanced nesting that fits around one letter; a
  // depth of 30 would need 61.
  const UnitResult deepest = parse_unit(nested(29, "m", true));
  ASSERT_TRUE(deepest.ok());
  EXPECT_EQ(deepest.value().dim, with(kLength, {1, 1}));
}

// Exponents written near 2^63 must be refused, never wrapped; results that fit
// are exact even when a naive product would not.
TEST(ParseUnit, ExponentArithmeticIsCheckedNotWrapped) {
  // 3037000500 squared is 9223372037000250000, just above 2^63 - 1, so both signs are refused.
  // Doubling -2^62 gives -2^63, which fits, while doubling +2^62 does not. In the row that
  // multiplies (2^63 - 1)/2 by 2/(2^63 - 1), the plain numerator product overflows though the
  // answer is 1, so common factors must be cancelled before multiplying. A decimal with 18 places
  // has the denominator 10^18, which fits; 19 places do not.
  const std::pair<std::string, std::optional<Rational64>> cases[] = {
      {"(m^3037000500)^3037000500", std::nullopt},
      {"(m^-3037000500)^3037000500", std::nullopt},
      {"m^9223372036854775807*m", std::nullopt},
      {"m^-9223372036854775808/m", std::nullopt},
      {"1/m^-9223372036854775808", std::nullopt},
      {"m^9223372036854775808", std::nullopt},
      {"m^0.0000000000000000001", std::nullopt},
      {"m^(1/9223372036854775807)*m^(1/9223372036854775806)", std::nullopt},
      {"(m^4611686018427387904)^2", std::nullopt},
      {"(m^-4611686018427387904)^2", Rational64{kMin, 1}},
      {"m^-9223372036854775808*m", Rational64{kMin + 1, 1}},
      {"m^9223372036854775807/m^9223372036854775807", Rational64{0, 1}},
      {"(m^(9223372036854775807/2))^(2/9223372036854775807)", Rational64{1, 1}},
      {"m^(1/2)*m^(1/3)", Rational64{5, 6}},
      {"m^(1/6)/m^(1/6)", Rational64{0, 1}},
      {"(m^(-3/4))^(2/3)", Rational64{-1, 2}},
      {"m^0.000000000000000001", Rational64{1, 1000000000000000000}},
  };
  for (const auto& [text, length] : cases) {
    const UnitResult r = parse_unit(text);
    // An exponent out of range has no message of its own: it is reported like a malformed text,
    // quoting the whole input.
    if (!length) {
      ASSERT_FALSE(r.ok()) << text;
      EXPECT_EQ(r.error(), "not a unit: " + text);
      continue;
    }
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_EQ(r.value().dim, with(kLength, *length)) << text << " gave" << describe(r.value().dim);
    EXPECT_EQ(r.value().factor, 1.0) << text;
  }
}

TEST(UnitTable, SymbolsAreExactAndCaseSensitive) {
  // A lookup gives a null pointer for an unknown symbol, hence the ASSERT before the entry is
  // read. The prefixable flag belongs to the entry: it is set for "L" and clear for "kg", in line
  // with "mkg" being refused above.
  const UnitEntry* litre = unit_table("L");
  ASSERT_NE(litre, nullptr);
  EXPECT_EQ(litre->factor, 0.001);
  EXPECT_TRUE(litre->prefixable);
  const UnitEntry* kilogram = unit_table("kg");
  ASSERT_NE(kilogram, nullptr);
  EXPECT_FALSE(kilogram->prefixable);
  // Comparing the entry's own symbol catches a lookup that lands on a neighbouring row, such as
  // "var" for "VAr", which differ only in case.
  for (const char* present : {"%", "m", "Ω", "Pa", "mol", "VAr", "var", "mmHg"}) {
    const UnitEntry* entry = unit_table(present);
    ASSERT_NE(entry, nullptr) << present;
    EXPECT_EQ(entry->symbol, present);
  }
  // Texts that share bytes with a symbol, and texts longer than any symbol.
  for (const char* absent : {"Kg", "l", "mL", "deg", "°C", "degC", "°", "rev", "µ", "", "mm", "mmH", "mmHgg", "Pa ",
                             "millimetre", "mmHgmmHg"}) {
    EXPECT_EQ(unit_table(absent), nullptr) << absent;
  }
  // The explicit length keeps the zero byte in the text. Built from the literal alone, the view
  // would end at "m" and find the metre.
  EXPECT_EQ(unit_table(std::string_view("m\0", 2)), nullptr);
}

TEST(ParseRationalText, ReadsReducedOrRefuses) {
  // Range is judged on different values at different points. Minus 2^63 over itself reduces to 1/1
  // although neither magnitude fits, and 0 over -2^63 is 0/1, but 1 over -2^63 would need the
  // denominator 2^63 and is refused. "-922337203685477580.8" is -2^63/10, reduced to
  // -4611686018427387904/5; its positive twin is refused because the digits make 2^63 before any
  // reduction. Blanks may surround the slash, but may not follow a sign or a decimal point.
  const std::pair<std::string, std::optional<Rational64>> cases[] = {
      // Integers.
      {"-2", Rational64{-2, 1}},
      {"00012", Rational64{12, 1}},
      {"+7", Rational64{7, 1}},
      {"0", Rational64{0, 1}},
      {"-0", Rational64{0, 1}},
      {" \u00a012\u3000", Rational64{12, 1}},
      {"9223372036854775807", Rational64{kMax, 1}},
      {"-9223372036854775808", Rational64{kMin, 1}},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"--1", std::nullopt},
      {"1 2", std::nullopt},
      {"1e3", std::nullopt},
      {"１２", std::nullopt},
      // Fractions.
      {"1/2", Rational64{1, 2}},
      {" -3 / 6 ", Rational64{-1, 2}},
      {"3/-6", Rational64{-1, 2}},
      {"-3/-6", Rational64{1, 2}},
      {"0/5", Rational64{0, 1}},
      {"0/-5", Rational64{0, 1}},
      {"+4/+2", Rational64{2, 1}},
      {"-9223372036854775808/-9223372036854775808", Rational64{1, 1}},
      {"-9223372036854775808/2", Rational64{kMin / 2, 1}},
      {"1/-9223372036854775808", std::nullopt},
      {"-9223372036854775808/-1", std::nullopt},
      {"0/-9223372036854775808", Rational64{0, 1}},
      {"1/0", std::nullopt},
      {"0/0", std::nullopt},
      {"1/2/3", std::nullopt},
      {"1.5/2", std::nullopt},
      {"1/", std::nullopt},
      {"/2", std::nullopt},
      // Decimals.
      {"0.25", Rational64{1, 4}},
      {".5", Rational64{1, 2}},
      {"-.5", Rational64{-1, 2}},
      {"+.5", Rational64{1, 2}},
      {"2.", Rational64{2, 1}},
      {"-0.0", Rational64{0, 1}},
      {"1.000000000000000001", Rational64{1000000000000000001, 1000000000000000000}},
      {"1.0000000000000000001", std::nullopt},
      {"-922337203685477580.8", Rational64{-4611686018427387904, 5}},
      {"922337203685477580.8", std::nullopt},
      {".", std::nullopt},
      {"-.", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1. 5", std::nullopt},
      {"- .5", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_rational_text(text), expected) << '"' << text << '"';
  }
}

// One exponent slot carries the case; the others stay 0/1 throughout.
TEST(Dimension, ArithmeticIsExactReducedAndChecked) {
  enum class Op { Product, Quotient, Scale };
  struct Case {
    Op op;
    // For Product and Quotient, y is the exponent of a second dimension; for Scale it is the plain
    // number that multiplies the exponent of x.
    Rational64 x, y;
    std::optional<Rational64> expected;
  };
  // A product adds exponents and a quotient subtracts them: 1/6 + 1/3 is 3/6, reduced to 1/2. The
  // quotient of -1 and kMin is -1 + 2^63, which is kMax and fits, so subtracting by first negating
  // kMin would refuse or wrap a valid result. With 0 in place of -1 the answer is 2^63 and must be
  // refused.
  const Case cases[] = {
      {Op::Product, {1, 2}, {1, 3}, Rational64{5, 6}},
      {Op::Product, {1, 6}, {1, 3}, Rational64{1, 2}},
      {Op::Product, {-1, 2}, {1, 2}, Rational64{0, 1}},
      {Op::Product, {kMax, 1}, {1, 1}, std::nullopt},
      {Op::Product, {kMin, 1}, {-1, 1}, std::nullopt},
      {Op::Product, {kMin, 1}, {kMax, 1}, Rational64{-1, 1}},
      {Op::Product, {1, kMax}, {1, kMax - 1}, std::nullopt},
      {Op::Quotient, {1, 2}, {1, 2}, Rational64{0, 1}},
      {Op::Quotient, {1, 3}, {1, 2}, Rational64{-1, 6}},
      {Op::Quotient, {-1, 1}, {kMin, 1}, Rational64{kMax, 1}},
      {Op::Quotient, {0, 1}, {kMin, 1}, std::nullopt},
      {Op::Scale, {2, 3}, {3, 4}, Rational64{1, 2}},
      {Op::Scale, {-1, 2}, {-2, 1}, Rational64{1, 1}},
      {Op::Scale, {kMin, 1}, {1, 1}, Rational64{kMin, 1}},
      {Op::Scale, {kMin, 1}, {-1, 1}, std::nullopt},
      {Op::Scale, {kMax, 2}, {2, kMax}, Rational64{1, 1}},
      {Op::Scale, {3037000500, 1}, {3037000500, 1}, std::nullopt},
      {Op::Scale, {5, 7}, {0, 1}, Rational64{0, 1}},
  };
  for (const Case& c : cases) {
    const Dimension x = with(kAmount, c.x);
    std::optional<Dimension> got;
    switch (c.op) {
      case Op::Product: got = dimension_product(x, with(kAmount, c.y)); break;
      case Op::Quotient: got = dimension_quotient(x, with(kAmount, c.y)); break;
      case Op::Scale: got = scale_dimension(x, c.y); break;
    }
    // The operation shows up as its number in the enum: 0 for Product, 1 for Quotient, 2 for
    // Scale.
    const std::string label = std::to_string(int(c.op)) + ": " + std::to_string(c.x.num) + "/" +
                              std::to_string(c.x.den) + " with " + std::to_string(c.y.num) + "/" +
                              std::to_string(c.y.den);
    // This has to stop the test on a mismatch, because the comparison below dereferences the
    // expected value whenever a result came back.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << label;
    if (got) {
      EXPECT_EQ(*got, with(kAmount, *c.expected)) << label << " gave" << describe(*got);
    }
  }
  // The helper that builds the expected dimensions starts from a default Dimension, so a default
  // one must mean "no dimension" for those expectations to hold.
  EXPECT_EQ(dimensionless(), Dimension{});
}

}  // namespace
}  // namespace dwem
