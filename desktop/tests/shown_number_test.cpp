// The six digits shown for a number, from its own text: the same text
// format_answer_value gives from its double, or none where the text alone
// does not decide the rounding.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "compute/shown_number.h"
#include "explain/explain.h"
#include "json/json.h"

namespace qelmor {
namespace {

// What the engine shows for the number of this text.
std::string engine_text(std::string_view text) {
  return *dwem::format_answer_value(*dwem::JsonValue::from_number_text(std::string(text)));
}

TEST(ShownNumber, RoundsAndLaysOutAsTheGeneralFormat) {
  struct Case {
    const char* text;
    const char* shown;  // "" for none
  };
  const Case cases[] = {
      {"99.73", "99.73"},
      {"0.902436578763", "0.902437"},
      {"428.571428571", "428.571"},
      {"-2.5", "-2.5"},
      {"100000.0", "100000"},
      {"999999.4", "999999"},
      {"999999.6", "1e+06"},         // the carry moves the exponent past the positional range
      {"0.0001", "0.0001"},
      {"0.00009999996", "0.0001"},   // and into it
      {"1e-05", "1e-05"},
      {"1.5E+16", "1.5e+16"},
      {"123456789.0", "1.23457e+08"},
      {"-1.2345651e-100", "-1.23457e-100"},
      {"1.0000000000000002", "1"},
      {"12.50", "12.5"},
      // Near a halfway point between two six-digit values the double decides.
      {"1.234565", ""},
      {"1.23456499999999999", ""},
      {"1.2345650000000001", ""},
      {"1.2345649999999", "1.23456"},  // 1e-8 of a unit from it is far enough
      // Not a number text with a fraction or an exponent, zero, or out of range.
      {"12", ""},
      {"0.0", ""},
      {"-0.0", ""},
      {"1e-301", ""},
      {"1e301", ""},
      {"1e99999", ""},
      {"1.5.2", ""},
      {"1e", ""},
      {"nan", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string> shown = shown_number(c.text);
    EXPECT_EQ(shown.value_or(""), c.shown);
    if (shown) {
      EXPECT_EQ(*shown, engine_text(c.text));
    }
  }
}

// Wherever it gives a text, it is the engine's, over doubles of every
// magnitude, values a few units from a halfway point, and texts that are
// not the shortest for their double.
TEST(ShownNumber, IsTheEngineTextWhereverItGivesOne) {
  std::mt19937_64 random(20261213);
  const auto check = [](const std::string& text) {
    if (const std::optional<std::string> shown = shown_number(text)) {
      ASSERT_EQ(*shown, engine_text(text)) << text;
    }
  };
  for (int i = 0; i < 100000; ++i) {
    const double d = std::bit_cast<double>(random());
    if (std::isfinite(d)) check(dwem::json_number_text(d));
  }
  std::uniform_int_distribution<std::int64_t> six_digits(100000, 999999);
  std::uniform_int_distribution<int> exponent(-12, 12);
  for (int i = 0; i < 50000; ++i) {
    // x.xxxxx5 at a random scale, moved off it by 1e-16 to 1e-9 of itself,
    // from inside the margin the text leaves to well outside it.
    const double halfway = (static_cast<double>(six_digits(random)) + 0.5) * std::pow(10.0, exponent(random) - 5);
    const double offset = std::pow(10.0, -9.0 - 7.0 * static_cast<double>(random() % 1000) / 1000.0);
    const double d = halfway * (random() % 2 == 0 ? 1.0 + offset : 1.0 - offset);
    check(dwem::json_number_text(d));
    // Its text with more digits than the shortest, as a request could have it.
    char longer[64];
    std::snprintf(longer, sizeof longer, "%.20g", d);
    if (std::string_view(longer).find_first_of(".e") != std::string_view::npos) check(longer);
  }
}

}  // namespace
}  // namespace qelmor
