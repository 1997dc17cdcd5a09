// The value readers of questions and documented forms: the unit written after
// a number, written lists of numbers, and equality of documented values.
#include "ask/values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace dwem {
namespace {

// "text/count" of the unit after the number that opens `text`, or "none".
std::string unit_after_number(std::string_view text) {
  // The index names the number's own token, and reading starts at the one after it. The count is
  // how many tokens the unit took up, which "mL/min/3" shows for "mL", "/" and "min".
  const std::optional<UnitRead> unit = read_unit_tokens(tokenize_question(text), 0);
  return unit ? unit->text + "/" + std::to_string(unit->count) : "none";
}

// When the longest run of tokens is no unit, a shorter one is taken: "mL/" falls back to "mL".
// Counts follow the tokenizer, so "m^-2" takes four tokens, as "-" after "^" stays a symbol, and
// "°C" takes two. The nine tokens of "mL/min/kg/h/m" are cut to seven, which drops "/m".
TEST(ReadUnitTokens, LongestUnitWrittenAfterTheNumber) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"5 mL / min", "mL/1"},  // a spaced token ends the unit
      {"5 mL/min", "mL/min/3"},
      {"5 m^2", "m^2/3"},
      {"5 m^-2", "m^-2/4"},
      {"5 (kg)", "none"},  // "(" is not a first token
      {"760 mmHg,", "mmHg/1"},
      {"760 mmHg.", "mmHg/1"},
      {"10 %", "%/1"},
      {"10%", "%/1"},
      {"37 °C", "°C/2"},
      {"5 J/(mol*K)", "J/(mol*K)/7"},
      {"5 mL/min/kg/h/m", "mL/min/kg/h/7"},  // at most 7 tokens
      {"5 mL/", "mL/1"},
      {"5 mL/[1]", "mL/1"},  // a list ends the unit
      {"5 mL=", "mL/1"},
      {"5 2 m", "none"},  // a number is not a first token
      {"5 furlongs", "none"},
      {"5 xyz/min", "none"},
      {"5", "none"},
  };
  for (const auto& [text, unit] : cases) EXPECT_EQ(unit_after_number(text), unit) << text;
}

TEST(ReadUnitTokens, CarriesTheParsedUnit) {
  const std::vector<Token> tokens = tokenize_question("PB = 37 °C");
  // The tokens are "PB", "=", "37", "°" and "C", so index 2 is the number and 4 the last token.
  const std::optional<UnitRead> unit = read_unit_tokens(tokens, 2);
  ASSERT_TRUE(unit.has_value());
  const UnitResult parsed = parse_unit("°C");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(unit->dimension, parsed.value().dim);
  EXPECT_EQ(unit->factor, parsed.value().factor);
  // Celsius needs an offset besides the factor to reach kelvin: 37 °C is 310.15 K.
  EXPECT_EQ(unit->offset, 273.15);
  EXPECT_FALSE(read_unit_tokens(tokens, 4).has_value());  // nothing after the last token
}

// The list written back as JSON, or "none".
std::string list_of(std::string_view text) {
  const std::optional<JsonValue> list = parse_value_list(text);
  // Writing the list back shows which reading was used: strict JSON keeps "2.50" as written, while
  // the lenient reading gives "2.0" for "2".
  return list ? write_json(*list) : "none";
}

// The lenient reading is used only where the text isn't valid JSON once parentheses count as
// brackets. Both readings stop at three levels of nesting and accept nothing but numbers and
// lists. They differ on overflow: "[1e999]" keeps its text, but "[1e999, ]" has to become a finite
// number and fails.
TEST(ParseValueList, WrittenListsOfNumbers) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"(1, 2, 3)", "[1,2,3]"},
      {"  [1, 2.50]\u3000", "[1,2.50]"},
      {"[1e999]", "[1e999]"},  // JSON keeps the number's text
      {"[]", "[]"},
      {"[1, [2, [3]]]", "[1,[2,[3]]]"},
      {"[[[[1]]]]", "none"},
      {"[1, 2", "none"},
      {"5", "none"},
      {"[\"a\"]", "none"},
      {"[true]", "none"},
      {"[null]", "none"},
      {"{\"a\": 1}", "none"},
      // The lenient reading: trailing commas, "+", ".5"; numbers as their shortest text.
      {"[1, 2, ]", "[1.0,2.0]"},
      {"[ 1 , 2 , ]", "[1.0,2.0]"},
      {"[+1, .5]", "[1.0,0.5]"},
      {"[1e3, -0, ]", "[1000.0,0.0]"},
      {"(.5, 1)", "[0.5,1.0]"},
      {"[1,\u3000[2, ], ]", "[1.0,[2.0]]"},
      {"[[[1, ]]]", "[[[1.0]]]"},
      {"[[[[1, ]]]]", "none"},
      {"[1e999, ]", "none"},
      {"[,1]", "none"},
      {"[1 2]", "none"},
      {"[a]", "none"},
      {"[1,,2]", "none"},
      {"[1--2]", "none"},
      {"[1, ] x", "none"},
      {"[1]]", "none"},
  };
  for (const auto& [text, list] : cases) EXPECT_EQ(list_of(text), list) << text;
}

TEST(ParseValueList, AtMost2000EntriesPerList) {
  // The tail selects the reading under test: "]" leaves valid JSON, while ",]" adds a trailing
  // comma that only the lenient reading accepts. Both have to keep the same limit.
  auto ones = [](int n, std::string_view tail) {
    std::string text = "[1";
    for (int i = 1; i < n; ++i) text += ",1";
    return text + std::string(tail);
  };
  EXPECT_EQ(parse_value_list(ones(2000, "]"))->items().size(), 2000u);
  EXPECT_EQ(parse_value_list(ones(2000, ",]"))->items().size(), 2000u);
  EXPECT_FALSE(parse_value_list(ones(2001, "]")).has_value());
  EXPECT_FALSE(parse_value_list(ones(2001, ",]")).has_value());
  // The outer list has a single entry, so this fails only because the limit holds for inner lists
  // too.
  EXPECT_FALSE(parse_value_list("[" + ones(2001, "]") + "]").has_value());
}

JsonValue json(std::string_view text) {
  JsonParseResult r = parse_json(text);
  // ASSERT macros need a function returning void, so a bad literal is recorded here and a default
  // value returned; the remaining cases still run.
  if (!r.ok()) ADD_FAILURE() << text << ": " << r.error();
  return r.ok() ? std::move(r).value() : JsonValue();
}

// Both sides are JSON texts, so a case can tell "1" from "1.0" or hold a number too large for a
// double.
struct EqualityCase {
  const char* a;
  const char* b;
  bool equal;
};

// Only numbers and lists of them can be equal here: a string or a boolean isn't even equal to
// itself. Lists need the same length and shape.
TEST(ListsEqual, CloseNumbersAndEqualLists) {
  const std::vector<EqualityCase> cases = {
      {"1", "1.0", true},
      {"1", "1.0000000009", true},  // 1e-9 relative
      {"1", "1.0000000011", false},
      {"0", "0.0", true},
      {"0", "1e-301", false},
      {"1e999", "1e999", false},  // not finite
      {"[1, 2]", "[1.0, 2.0]", true},
      {"[1, 2]", "[1, 2, 3]", false},
      {"[[1], [2]]", "[[1], [2]]", true},
      {"[]", "[]", true},
      {"1", "[1]", false},
      {"\"a\"", "\"a\"", false},
      {"true", "true", false},
  };
  for (const EqualityCase& c : cases) {
    EXPECT_EQ(lists_equal(json(c.a), json(c.b)), c.equal) << c.a << " " << c.b;
    // Equality must not depend on which side comes first, so each pair is also tried swapped.
    EXPECT_EQ(lists_equal(json(c.b), json(c.a)), c.equal) << c.b << " " << c.a;
  }
}

// Plain numbers get 1e-6: 47 and 47.00001 differ by 1e-5, below the allowed 4.7e-5. Inside texts
// the words must match exactly, case included, and the numbers to 1e-9. A text can equal a list
// when it reads as one, even without brackets, and the entries then get the wider tolerance, as
// 2.0000001 shows. A bare number never equals a text.
TEST(SameDocumentedValue, ProceduresCompareByKindOfValue) {
  const std::vector<EqualityCase> cases = {
      {"47", "47.00001", true},  // 1e-6 relative
      {"47", "47.001", false},
      {"1e999", "1e999", false},
      {"\"47 mmHg\"", "\"47.0 mmHg\"", true},
      {"\"47 mmHg\"", "\"4.7e1 mmHg\"", true},
      {"\"47 mmHg\"", "\"47 mmhg\"", false},
      {"\"47 mmHg\"", "\"47 mmHg now\"", false},
      {"\"47 mmHg\"", "\"47.00001 mmHg\"", false},  // numbers in texts: 1e-9
      {"\"[1, 2]\"", "[1, 2]", true},
      {"\"1, 2\"", "[1, 2.0000001]", true},
      {"\"(1, 2)\"", "[1, 2]", true},
      {"\"1, 2\"", "[1, 3]", false},
      {"\"abc\"", "[1]", false},
      {"\"1, 2\"", "\"[1.0, 2.0]\"", true},
      {"\"5\"", "\"5.0\"", true},
      {"[1, \"a b\"]", "[1.0, \"a b\"]", true},
      {"[1, 2]", "[1]", false},
      {"true", "true", true},
      {"null", "null", true},
      {"true", "false", false},
      {"{\"a\": 1}", "{\"a\": 1}", true},
      {"{\"a\": 1}", "{\"a\": 1.0}", false},  // JSON equality keeps number texts
      {"1", "\"1\"", false},
  };
  for (const EqualityCase& c : cases) {
    EXPECT_EQ(same_documented_value(json(c.a), json(c.b), false), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(same_documented_value(json(c.b), json(c.a), false), c.equal) << c.b << " " << c.a;
  }
}

// With the last argument true, both sides must be objects with a finite number under "si". The
// other members don't count, so "1 m" and "100 cm" agree, while two bare numbers don't.
TEST(SameDocumentedValue, FormulasCompareTheirSiValues) {
  const std::vector<EqualityCase> cases = {
      {R"({"si": 1.0, "text": "1 m"})", R"({"si": 1.0000001, "text": "100 cm"})", true},
      {R"({"si": 1})", R"({"si": 2})", false},
      {R"({"si": 1})", R"({"value": 1})", false},
      {R"({"si": "1"})", R"({"si": "1"})", false},
      {R"({"si": 1e999})", R"({"si": 1e999})", false},
      {"1", "1", false},
  };
  for (const EqualityCase& c : cases) {
    EXPECT_EQ(same_documented_value(json(c.a), json(c.b), true), c.equal) << c.a << " " << c.b;
  }
}

// The allowed difference is the tolerance times the larger magnitude, which makes the order of the
// arguments irrelevant: 100 and 100.0001 may differ by about 1.000001e-4. Near zero the magnitude
// is taken as at least 1e-300, so 1e-310 lies within 1e-309 of zero and 1e-301 doesn't. Infinities
// and NaN are never close, even to themselves.
TEST(NumbersClose, RelativeToTheLargerMagnitudeWithAFloor) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b, tolerance;
    bool close;
  };
  const std::vector<Case> cases = {
      {100.0, 100.0001, 1e-6, true},
      {100.0, 100.00011, 1e-6, false},
      {-1.0, 1.0, 1e-9, false},
      {1e-310, 0.0, 1e-9, true},  // the floor of 1e-300
      {1e-301, 0.0, 1e-9, false},
      {kInf, kInf, 1e-9, false},
      {std::nan(""), std::nan(""), 1e-9, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbers_close(c.a, c.b, c.tolerance), c.close) << c.a << " " << c.b;
    EXPECT_EQ(numbers_close(c.b, c.a, c.tolerance), c.close) << c.b << " " << c.a;
  }
}

TEST(IsDimensionless, EveryExponentZero) {
  EXPECT_TRUE(is_dimensionless(Dimension{}));
  Dimension per_second;
  // An exponent is a fraction, numerator first: this one is -1, and the angle below has one half.
  per_second.exps[kTime] = {-1, 1};
  EXPECT_FALSE(is_dimensionless(per_second));
  Dimension angle;
  // Angle counts as a dimension of its own here, although SI treats the radian as dimensionless.
  angle.exps[kAngle] = {1, 2};
  EXPECT_FALSE(is_dimensionless(angle));
}

}  // namespace
}  // namespace dwem
