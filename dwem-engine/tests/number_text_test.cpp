// The finite-number reading that packs, expressions, documented questions and
// question values share, with each caller's rule for an underflow; and the
// double texts: the general format and the layout it shares with repr.
#include "num/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Digits rounded to a precision: the texts CPython's format(x, '.Pg') gives.
// The doubles whose shortest digits end exactly half way past the precision
// (1.0000005, 1.45, 0.35, 2.675, 99999.95) are rounded by their exact value,
// up or down; a carry past the first digit moves the exponent; subnormal
// numbers keep all the digits their value has.
TEST(FormatG, RoundsTheDoubleNotItsShortestText) {
  struct Case {
    double x;
    unsigned precision;
    const char* expected;
  };
  const Case cases[] = {
      {1.0000005, 7, "1.000001"},
      {1.45, 2, "1.4"},
      {0.35, 1, "0.3"},
      {2.675, 3, "2.67"},
      {99999.95, 6, "99999.9"},
      {2.5, 1, "2"},
      {0.125, 2, "0.12"},
      {9.9999996, 7, "10"},
      {9.5, 1, "1e+01"},
      {0.15, 1, "0.1"},
      {1.2345678901234568e+17, 15, "1.23456789012346e+17"},
      {1e+22, 6, "1e+22"},
      {5e-324, 3, "4.94e-324"},
      {2.2250738585072014e-308, 6, "2.22507e-308"},
      {1.7976931348623157e+308, 6, "1.79769e+308"},
      {0.1, 15, "0.1"},
      {1.0 / 3.0, 15, "0.333333333333333"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_g(c.x, c.precision), c.expected) << c.x << " p=" << c.precision;
}

// The few digits that answers show are rounded without the general
// conversion; every digit count and exponent, values next to halfway and
// next to a carry included, must give printf's correctly rounded %.*g.
TEST(FormatG, ShortPrecisionsAgreeWithPrintf) {
  std::vector<double> xs;
  std::uint64_t state = 0x9E3779B97F4A7C15;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int e = -20; e <= 17; ++e) {
    const double power = std::pow(10.0, e);
    for (const double m : {1.0, 1.5, 2.5, 9.5, 9.9999995, 9.99995, 1.00005, 1.234565, 7.0}) {
      const double x = m * power;
      xs.insert(xs.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, 2 * x)});
    }
    for (int k = 0; k < 200; ++k) xs.push_back(power * (1.0 + 9.0 * static_cast<double>(next() >> 11) * 0x1p-53));
  }
  char expected[64];
  for (const double x : xs) {
    for (unsigned p = 1; p <= 16; ++p) {
      for (const double v : {x, -x}) {
        std::snprintf(expected, sizeof expected, "%.*g", static_cast<int>(p), v);
        ASSERT_EQ(format_g(v, p), expected) << std::hexfloat << v << " p=" << p;
      }
    }
  }
}

// The layout that repr, the general format and the shown numbers share: each
// form at its edges, the exponents of one to four digits, and never more
// characters than laid_out_number_size allows.
TEST(LayOutNumber, PositionalOrExponentFormAtTheLimits) {
  struct Case {
    const char* digits;
    int exponent;
    int limit;
    bool force_point;
    const char* expected;
  };
  const Case cases[] = {
      {"1", -5, 6, false, "1e-05"},
      {"12345", -4, 6, false, "0.00012345"},
      {"5", -1, 6, true, "0.5"},
      {"123", 0, 6, true, "1.23"},
      {"123", 2, 6, false, "123"},
      {"123", 2, 6, true, "123.0"},
      {"12", 4, 6, true, "12000.0"},
      {"999999", 5, 6, false, "999999"},
      {"1", 6, 6, false, "1e+06"},
      {"1", 15, 16, true, "1000000000000000.0"},
      {"17", 16, 16, true, "1.7e+16"},
      {"1", 99, 6, false, "1e+99"},
      {"123", 308, 6, false, "1.23e+308"},
      {"5", -324, 17, false, "5e-324"},
      {"1", 1000, 6, false, "1e+1000"},
      {"25", -12345, 6, false, "2.5e-12345"},
  };
  for (const Case& c : cases) {
    const std::string_view digits(c.digits);
    std::string out(laid_out_number_size(digits.size(), c.exponent, c.limit), '#');
    char* const end = lay_out_number(out.data(), digits, c.exponent, c.limit, c.force_point);
    EXPECT_EQ(std::string(out.data(), end), c.expected) << c.digits << " e" << c.exponent;
  }
}

// Long general formats lay out beyond any buffer on the stack.
TEST(FormatG, ManyDigits) {
  EXPECT_EQ(format_g(0.1, 60), "0.1000000000000000055511151231257827021181583404541015625");
  char expected[512];
  for (const double x : {1.5e300, -2.5e-300, 1e16}) {
    std::snprintf(expected, sizeof expected, "%.400g", x);
    EXPECT_EQ(format_g(x, 400), expected) << x;
  }
}

}  // namespace
}  // namespace dwem
