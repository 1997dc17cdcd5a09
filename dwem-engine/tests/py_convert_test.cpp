// Numbers to doubles and exact rationals, integer results, and values to JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/json.h"
#include "py/convert.h"
#include "py/text.h"

namespace dwem {
namespace {

// Checks conversions out of PyValue, to a double, a pair of doubles, an exact rational and JSON
// text, and the integers made from a BigInt or a double. pow2 builds exact powers of two, so a
// test can stand right on a limit and one unit beside it. Successful results are compared by value
// or by their repr, and most failures by comparing error() with the expected PyError.
BigInt pow2(unsigned e) {
  BigInt r;
  mpz_ui_pow_ui(r.get_mpz_t(), 2, e);
  return r;
}

TEST(PyConvert, AsFloat) {
  EXPECT_EQ(*py_as_float(py_bool_new(true)), 1.0);
  // 2^63 - 1 needs 63 bits and a double holds 53, so the nearest double is 2^63.
  EXPECT_EQ(*py_as_float(py_int_new(std::numeric_limits<std::int64_t>::max())), 9223372036854775808.0);
  EXPECT_EQ(*py_as_float(py_int_from_big(pow2(53) + 1)), 9007199254740992.0);  // tie to even
  EXPECT_EQ(*py_as_float(py_fraction_new(BigRational(1, 3))), 1.0 / 3.0);
  EXPECT_EQ(py_as_float(py_int_from_big(pow2(1024))).error(), PyError::overflow());
  // Still below 2^1024, but the largest double is 2^1024 - 2^971, so this rounds up to 2^1024 and
  // overflows too.
  EXPECT_EQ(py_as_float(py_int_from_big(pow2(1024) - 1)).error(), PyError::overflow());
  EXPECT_EQ(py_as_float(py_str_new("1")).error(), PyError::type("a number is required"));
  EXPECT_EQ(py_as_float(py_complex_new(1, 0)).error(), PyError::type("a number is required"));
  // A ratio beyond the double range is an infinity, not an error.
  EXPECT_EQ(*py_as_float(py_fraction_new(BigRational(-pow2(1100), BigInt(3)))),
            -std::numeric_limits<double>::infinity());
}

TEST(PyConvert, AsComplex) {
  EXPECT_EQ(py_as_complex(py_int_new(2)), (std::pair{2.0, 0.0}));
  EXPECT_EQ(py_as_complex(py_complex_new(1, -0.0)), (std::pair{1.0, -0.0}));
  EXPECT_FALSE(py_as_complex(py_str_new("2")).has_value());
  EXPECT_FALSE(py_as_complex(py_int_from_big(pow2(1100))).has_value());
}

TEST(PyConvert, IntegerResults) {
  // The limit goes by bit length: 2^4194304 - 1 has 4194304 bits and passes, and adding one makes
  // the first refused value.
  EXPECT_TRUE(py_int_from_big_checked(pow2(4194304) - 1).ok());
  EXPECT_EQ(py_int_from_big_checked(pow2(4194304)).error(), PyError::unsupported("an integer beyond 64 bits"));
  EXPECT_EQ(py_repr(*float_to_int(-0.0)), "0");
  EXPECT_EQ(py_repr(*float_to_int(9.2e18)), "9200000000000000000");
  EXPECT_TRUE(float_to_int(9.2e18)->is(Kind::Int));  // past the fast path, still 64-bit
  EXPECT_EQ(py_repr(*float_to_int(-1e20)), "-100000000000000000000");
  EXPECT_EQ(float_to_int(std::numeric_limits<double>::quiet_NaN()).error(),
            PyError::unsupported("an integer beyond 64 bits"));
  EXPECT_EQ(*exact_rational_of(py_bool_new(true)), 1);
  EXPECT_EQ(*exact_rational_of(py_fraction_new(BigRational(-1, 3))), BigRational(-1, 3));
  // Refused although 0.5 is exactly 1/2: a float does not count as exact.
  EXPECT_FALSE(exact_rational_of(py_float_new(0.5)).has_value());
}

TEST(PyToJson, EachKind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  BigInt big_limit;
  // 10^4300 has 4301 digits, one past the 4300-digit limit, so its JSON is null and not an error.
  mpz_ui_pow_ui(big_limit.get_mpz_t(), 10, 4300);
  // Values without a JSON form become null, and -0.0 loses its sign. Dict keys turn into text, so
  // 1 and "1" meet in one key and the later value, "b", wins.
  const std::pair<PyValue, const char*> cases[] = {
      {py_none(), "null"},
      {py_bool_new(false), "false"},
      {py_int_new(-42), "-42"},
      {py_int_from_big(pow2(70)), "1180591620717411303424"},
      {py_int_from_big(big_limit), "null"},
      {py_float_new(-0.0), "0.0"},
      {py_float_new(nan), "null"},
      {py_float_new(1e16), "1e+16"},
      {py_float_new(1e-5), "0.00001"},
      {py_complex_new(1, -0.0), "{\"re\":1.0,\"im\":0.0}"},
      {py_fraction_new(BigRational(1, 4)), "0.25"},
      {py_str_new("a\"b"), "\"a\\\"b\""},
      {py_tuple_new({py_int_new(1), py_str_new("x")}), "[1,\"x\"]"},
      {py_set_new({py_int_new(1), py_int_new(2)}), "[1,2]"},
      {py_list_new({py_list_new({}), py_none()}), "[[],null]"},
      {py_dict_new({{py_int_new(1), py_str_new("a")}, {py_str_new("1"), py_str_new("b")}}), "{\"1\":\"b\"}"},
      {py_dict_new({{py_tuple_new({py_int_new(1), py_int_new(2)}), py_float_new(2.5)}}), "{\"(1, 2)\":2.5}"},
      {py_function_new([](std::span<const PyValue>) -> PyResult { return py_none(); }), "null"},
  };
  for (const auto& [value, json] : cases) EXPECT_EQ(write_json(py_to_json(value)), json) << py_repr(value);
}

}  // namespace
}  // namespace dwem
