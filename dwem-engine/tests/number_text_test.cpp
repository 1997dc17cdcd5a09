// The finite-number reading that packs, expressions, documented questions and
// question values share, with each caller's rule for an underflow.
#include "num/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "json/json.h"

namespace dwem {
namespace {

TEST(FiniteNumberFromText, ReadsFiniteNumbersAndStatesUnderflow) {
  struct Case {
    const char* text;
    std::optional<double> to_zero;
    std::optional<double> refused;
  };
  const Case cases[] = {
      {"1.5", 1.5, 1.5},
      {" -2e3 ", -2000.0, -2000.0},
      {"1_000", 1000.0, 1000.0},  // float() text, digit separators included
      {"0", 0.0, 0.0},
      {"0.000e-5", 0.0, 0.0},    // a zero is no underflow
      {"1e-400", 0.0, std::nullopt},
      {"-25e-999", -0.0, std::nullopt},
      {"4.9e-324", 4.9e-324, 4.9e-324},  // the least subnormal still reads
      {"1e999", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"1.5 mmHg", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(finite_number_from_text(c.text, Underflow::ToZero), c.to_zero) << c.text;
    EXPECT_EQ(finite_number_from_text(c.text, Underflow::Refused), c.refused) << c.text;
  }
  EXPECT_TRUE(std::signbit(*finite_number_from_text("-1e-400", Underflow::ToZero)));
}

TEST(FiniteNumberFromText, JsonNumbersReadTheSameWay) {
  const JsonValue tiny = parse_json("1e-400").value();
  EXPECT_EQ(finite_json_number(tiny), 0.0);
  EXPECT_EQ(finite_json_number(tiny, Underflow::Refused), std::nullopt);
  EXPECT_EQ(finite_json_number(parse_json("1e400").value()), std::nullopt);
  EXPECT_EQ(finite_json_number(parse_json("\"1\"").value()), std::nullopt);
}

TEST(ParseDecimalText, RefusesDigitSeparators) {
  EXPECT_EQ(parse_decimal_text("1000"), 1000.0);
  EXPECT_EQ(parse_decimal_text("1_000"), std::nullopt);
}

}  // namespace
}  // namespace dwem
