// The power operator: CPython's answers across the numeric tower (with the
// runtime's deliberate differences), the size bounds of exact powers, and
// that ** charges no work.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "num/bigint.h"
#include "py/arith.h"
#include "test_data.h"

namespace dwem {

// Defined in py_arith_test.cpp: the value and result texts of the tables.
namespace arith_testing {
PyValue parse_value(std::string_view t);
std::string describe(const PyResult& r);
struct TableCase {
  std::string line;
  std::vector<std::string> operands;
  std::string op;
  std::string expected;
};
std::vector<TableCase> read_table(const std::string& name);
}  // namespace arith_testing

namespace {

using arith_testing::describe;
using arith_testing::parse_value;

BigInt power_of(unsigned long base, unsigned long e) {
  BigInt r;
  mpz_ui_pow_ui(r.get_mpz_t(), base, e);
  return r;
}

// Every pair of the operands of arith_numbers.txt, then chosen cases: the
// 64-bit edges, exponents at the limits, float and complex special values,
// Fractions as base and exponent.
TEST(PyPower, NumbersMatchTable) {
  for (const auto& c : arith_testing::read_table("power_numbers.txt")) {
    EXPECT_EQ(describe(py_pow(parse_value(c.operands[0]), parse_value(c.operands[1]))), c.expected) << c.line;
  }
}

// Each bound is checked before any work, so a refusal is immediate; the
// largest powers allowed are still computed exactly.
TEST(PyPower, ExactPowersStopAtTheirBounds) {
  const std::string beyond_64 = "! Unsupported an integer beyond 64 bits";
  const std::string beyond_100000 = "! Unsupported an exact power beyond 100000";
  const PyValue two = py_int_new(2);
  const PyValue two_100 = py_int_from_big(power_of(2, 100));
  const PyValue two_64 = py_int_from_big(power_of(2, 64));

  struct Allowed {
    PyValue base;
    std::int64_t e;
    std::uint64_t bits;
  };
  // e * (bit length of the base - 1) at most 4,194,304.
  const std::vector<Allowed> allowed = {
      {two, 4194304, 4194305},
      {py_int_new(3), 4194304, 6647815},
      {py_int_new(-3), 4194303, 6647813},
      {two_100, 41943, 4194301},
      {two_64, 65536, 4194305},
  };
  for (const auto& c : allowed) {
    auto r = py_pow(c.base, py_int_new(c.e));
    ASSERT_TRUE(r.ok()) << c.e;
    EXPECT_EQ(bigint_bit_length(r->as_bigint()), c.bits) << c.e;
  }
  auto odd = py_pow(py_int_new(-3), py_int_new(4194303));
  ASSERT_TRUE(odd.ok());
  EXPECT_LT(sgn(odd->as_bigint()), 0);

  struct Refused {
    PyValue base, e;
    std::string expected;
  };
  const std::vector<Refused> refused = {
      {two, py_int_new(4194305), beyond_64},
      {py_int_new(3), py_int_new(4194305), beyond_64},
      {two_100, py_int_new(41944), beyond_64},
      {two_64, py_int_new(65537), beyond_64},
      {two, py_int_new(4294967296), beyond_64},
      {two, py_int_new(INT64_MAX), beyond_64},
      {py_int_new(-7), py_int_from_big(power_of(2, 200)), beyond_64},
      {two, py_fraction_new(BigRational(power_of(2, 64))), beyond_64},
      {py_fraction_new(BigRational(3, 2)), py_int_new(100001), beyond_100000},
      {py_fraction_new(BigRational(3, 2)), py_int_new(-100001), beyond_100000},
      {two, py_fraction_new(BigRational(-100001)), beyond_100000},
      // Within the exponent bound a huge Fraction base still meets the bit bound.
      {py_fraction_new(BigRational(power_of(2, 100), BigInt(3))), py_int_new(100000), beyond_64},
      {py_fraction_new(BigRational(BigInt(3), power_of(2, 100))), py_int_new(-100000), beyond_64},
  };
  for (const auto& c : refused) EXPECT_EQ(describe(py_pow(c.base, c.e)), c.expected) << describe(c.e);

  // A small Fraction base reaches the exponent bound.
  auto q = py_pow(py_fraction_new(BigRational(1, 2)), py_int_new(-100000));
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q->as_fraction(), BigRational(power_of(2, 100000)));
}

TEST(PyPower, BigIntPowDirect) {
  EXPECT_EQ(describe(bigint_pow(BigInt(-1), UINT64_MAX)), "-1");
  EXPECT_EQ(describe(bigint_pow(BigInt(1), UINT64_MAX)), "1");
  EXPECT_EQ(describe(bigint_pow(BigInt(0), 0)), "1");
  EXPECT_EQ(describe(bigint_pow(BigInt(0), UINT64_MAX)), "0");
  EXPECT_EQ(describe(bigint_pow(BigInt(-2), 63)), "-9223372036854775808");  // normalised to an int
  EXPECT_EQ(describe(bigint_pow(BigInt(2), UINT64_MAX)), "! Unsupported an integer beyond 64 bits");
  EXPECT_EQ(describe(bigint_pow(power_of(2, 1000), UINT64_MAX / 2)), "! Unsupported an integer beyond 64 bits");
}

TEST(PyPower, ChargesNoWork) {
  const std::uint64_t before = work_meter().counter;
  for (const char* e : {"2", "-1", "0.5", "F(1/2)", "c(1.0,1.0)", "'a'"}) {
    (void)py_pow(parse_value("F(1/4)"), parse_value(e));
    (void)py_pow(parse_value("3"), parse_value(e));
  }
  EXPECT_EQ(work_meter().counter, before);
}

}  // namespace
}  // namespace dwem
