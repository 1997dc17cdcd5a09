// Tests of the exact rationals of doubles: the value of the repr text and the
// exact binary value. Expectations are CPython 3's Fraction(repr(x)) and
// x.as_integer_ratio().
#include "py/fraction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "num/bigint.h"

namespace dwem {
namespace {

// GMP computes the power exactly, which the expectations need: 2**1074, the denominator for
// 5e-324, fits neither a 64-bit integer nor a finite double.
BigInt pow2(unsigned long n) {
  BigInt r;
  mpz_ui_pow_ui(r.get_mpz_t(), 2, n);
  return r;
}

BigInt pow10(unsigned long n) {
  BigInt r;
  mpz_ui_pow_ui(r.get_mpz_t(), 10, n);
  return r;
}

// Literals go through bigint_from_i64: gmpxx takes no `long long`, which is
// what 64-bit literals are where `long` has 32 bits.
BigInt big(std::int64_t v) { return bigint_from_i64(v); }

// GMP compares rationals by numerator and denominator as stored, so both must be in lowest terms
// with a positive denominator before EXPECT_EQ means anything. `den` must not be zero.
BigRational q(const BigInt& num, const BigInt& den) {
  BigRational r(num, den);
  r.canonicalize();
  return r;
}
BigRational q(std::int64_t num, std::int64_t den = 1) { return q(big(num), big(den)); }
BigRational q(const BigInt& num) { return q(num, big(1)); }

struct Case {
  double x;
  BigRational want;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

TEST(FractionFromRepr, IsTheShortestDecimal) {
  // Each expected value is the printed digits over a power of ten, reduced. For
  // 0.30000000000000004 that is 30000000000000004 / 10**17, and dividing both by 4 gives
  // 7500000000000001 / 25000000000000000.
  const std::vector<Case> cases = {
      {0.1, q(1, 10)},
      {2.5, q(5, 2)},
      {-2.5, q(-5, 2)},
      {1e-05, q(1, 100000)},
      {1e-07, q(1, 10000000)},
      {123.456, q(15432, 125)},
      {1.0 / 3, q(big(3333333333333333), pow10(16))},
      {0.30000000000000004, q(7500000000000001, 25000000000000000)},
      {1.5e+16, q(15000000000000000)},
      {1e22, q(pow10(22))},
      {9007199254740993.0, q(9007199254740992)},  // the literal is already 2**53
      {-kMax, q(big(-17976931348623157) * pow10(292))},
      {5e-324, q(big(1), 2 * pow10(323))},
      {2.2250738585072014e-308, q(big(11125369292536007), 5 * pow10(323))},
      {0.0, q(0)},
      {-0.0, q(0)},
  };
  for (const Case& c : cases) {
    const std::optional<BigRational> got = fraction_from(c.x);
    // An empty optional has to stop the test here, because the next lines dereference it.
    ASSERT_TRUE(got) << c.x;
    EXPECT_EQ(*got, c.want) << c.x << ": got " << got->get_str();
    // The sign belongs in the numerator, and zero needs a positive denominator too.
    EXPECT_GT(got->get_den(), 0) << c.x;
  }
}

TEST(FractionFromRepr, NoneForNonFinite) {
  for (double x : {std::nan(""), kInf, -kInf}) EXPECT_EQ(fraction_from(x), std::nullopt) << x;
}

TEST(FractionFloatToRatio, IsTheExactBinaryValue) {
  // Here the denominators are powers of two. The double nearest 0.1 is 3602879701896397 / 2**55,
  // not 1/10, while 1e22 matches the repr table because 5**22 is below 2**53 and the double is
  // exact. The subnormals count in units of 2**-1074, so -1e-323 is two units, or -1 / 2**1073.
  const std::vector<Case> cases = {
      {0.1, q(3602879701896397, 36028797018963968)},
      {0.5, q(1, 2)},
      {-1.5, q(-3, 2)},
      {1.0 / 3, q(6004799503160661, 18014398509481984)},
      {1e22, q(pow10(22))},
      {std::ldexp(1.0, 60), q(pow2(60))},
      {-kMax, q(-(pow2(53) - 1) * pow2(971))},
      {2.2250738585072014e-308, q(big(1), pow2(1022))},       // smallest normal
      {2.225073858507201e-308, q(pow2(52) - 1, pow2(1074))},  // largest subnormal
      {5e-324, q(big(1), pow2(1074))},
      {-1e-323, q(big(-1), pow2(1073))},
      {0.0, q(0)},
      {-0.0, q(0)},
  };
  for (const Case& c : cases) {
    const Result<BigRational> got = float_to_ratio(c.x);
    ASSERT_TRUE(got.ok()) << c.x;
    EXPECT_EQ(*got, c.want) << c.x << ": got " << got->get_str();
  }
}

TEST(FractionFloatToRatio, FailsForNonFinite) {
  // NaN and the infinities fail with different errors: NaN gives a value error with its message,
  // both infinities an overflow error.
  const Result<BigRational> nan = float_to_ratio(std::nan(""));
  ASSERT_FALSE(nan.ok());
  EXPECT_EQ(nan.error(), PyError::value("cannot convert NaN to integer ratio"));
  for (double x : {kInf, -kInf}) {
    const Result<BigRational> r = float_to_ratio(x);
    ASSERT_FALSE(r.ok()) << x;
    EXPECT_EQ(r.error(), PyError::overflow()) << x;
  }
}

}  // namespace
}  // namespace dwem
