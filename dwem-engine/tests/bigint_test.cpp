// Tests of the big-integer helpers: 64-bit conversions at their limits, decimal
// reading, and the nearest double of integers and ratios. Expected doubles
// come from CPython 3 (float(n) and n / d are correctly rounded there).
#include "num/bigint.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dwem {
namespace {

// Reads the integer expressions of the tables ("2**1075+1", "-(2**53+3)"),
// so the cases read as they were computed.
class IntExpr {
 public:
  static BigInt eval(std::string_view text) {
    IntExpr p(text);
    BigInt v = p.sum();
    EXPECT_EQ(p.pos_, text.size()) << "bad expression " << text;
    return v;
  }

 private:
  explicit IntExpr(std::string_view t) : t_(t) {}
  bool eat(std::string_view s) {
    if (t_.substr(pos_, s.size()) != s) return false;
    pos_ += s.size();
    return true;
  }
  BigInt sum() {
    BigInt v = product();
    while (true) {
      if (eat("+")) {
        v += product();
      } else if (eat("-")) {
        v -= product();
      } else {
        return v;
      }
    }
  }
  BigInt product() {
    BigInt v = unary();
    while (eat("*")) v *= unary();
    return v;
  }
  BigInt unary() {
    if (eat("-")) return -unary();
    BigInt base = atom();
    if (!eat("**")) return base;
    BigInt e = atom();
    BigInt out;
    mpz_pow_ui(out.get_mpz_t(), base.get_mpz_t(), e.get_ui());
    return out;
  }
  BigInt atom() {
    if (eat("(")) {
      BigInt v = sum();
      EXPECT_TRUE(eat(")"));
      return v;
    }
    const std::size_t start = pos_;
    while (pos_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[pos_]))) ++pos_;
    return BigInt(std::string(t_.substr(start, pos_ - start)), 10);
  }
  std::string_view t_;
  std::size_t pos_ = 0;
};

BigInt big(std::string_view text) { return IntExpr::eval(text); }

BigRational ratio(const BigInt& num, const BigInt& den) {
  BigRational q(num, den);
  q.canonicalize();
  return q;
}

// Bitwise, so 0.0 and -0.0 differ.
void expect_double(const Result<double>& got, std::optional<double> want, const std::string& what) {
  if (!want) {
    ASSERT_FALSE(got.ok()) << what << " gave " << *got;
    EXPECT_EQ(got.error(), PyError::overflow()) << what;
    return;
  }
  ASSERT_TRUE(got.ok()) << what << " failed";
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*want))
      << what << ": got " << *got << ", want " << *want;
}

constexpr std::optional<double> kOverflow = std::nullopt;

TEST(BigIntI64, RoundTripsAtTheLimits) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (std::int64_t v : {kMin, kMin + 1, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, std::int64_t{4294967296},
                         std::int64_t{-4294967297}, kMax}) {
    const BigInt b = bigint_from_i64(v);
    EXPECT_EQ(b.get_str(), std::to_string(v));
    EXPECT_EQ(bigint_to_i64(b), v);
  }
  EXPECT_EQ(bigint_from_u64(std::numeric_limits<std::uint64_t>::max()).get_str(), "18446744073709551615");
  EXPECT_EQ(bigint_from_u64(std::uint64_t{1} << 63).get_str(), "9223372036854775808");
}

TEST(BigIntI64, RejectsValuesJustOutside) {
  for (const char* text : {"2**63", "-(2**63)-1", "2**64", "-(2**64)", "2**64+1", "-(2**63+2**62)", "10**40"}) {
    EXPECT_EQ(bigint_to_i64(big(text)), std::nullopt) << text;
  }
}

TEST(BigIntBitLength, CountsTheMagnitude) {
  const struct {
    const char* value;
    std::uint64_t bits;
  } cases[] = {{"0", 0},         {"1", 1},      {"-1", 1},       {"255", 8},          {"256", 9},
               {"-(2**63)", 64}, {"2**64", 65}, {"2**64-1", 64}, {"-(2**1000)", 1001}};
  for (const auto& c : cases) EXPECT_EQ(bigint_bit_length(big(c.value)), c.bits) << c.value;
}

TEST(BigIntDecimal, ReadsOnlySignAndDigits) {
  const struct {
    const char* text;
    const char* value;
  } good[] = {{"0", "0"},
              {"-0", "0"},
              {"007", "7"},
              {"-123", "-123"},
              {"123456789012345678901234567890", "123456789012345678901234567890"}};
  for (const auto& c : good) {
    const std::optional<BigInt> got = bigint_from_decimal(c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(got->get_str(), c.value) << c.text;
  }
  for (const char* text : {"", "-", "+1", " 1", "1 ", "1 2", "1_000", "12a", "--1", "0x10", "1.0", "1e3", "\t7"}) {
    EXPECT_EQ(bigint_from_decimal(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(BigIntToDouble, MatchesPythonFloat) {
  const struct {
    const char* value;
    std::optional<double> want;
  } cases[] = {
      {"0", 0.0},
      {"1", 1.0},
      {"-1", -1.0},
      {"2**53-1", 9007199254740991.0},
      {"2**53+1", 9007199254740992.0},  // tie, to even (down)
      {"2**53+3", 9007199254740996.0},  // tie, to even (up)
      {"-(2**53+1)", -9007199254740992.0},
      {"-(2**53+3)", -9007199254740996.0},
      {"2**64+2**11", 1.8446744073709552e+19},    // tie below 64 bits, down
      {"2**64+2**11+1", 1.8446744073709556e+19},  // the sticky bit breaks the tie
      {"2**64+3*2**11", 1.844674407370956e+19},
      {"12345678901234567890123456789", 1.2345678901234568e+28},
      {"-12345678901234567890123456789", -1.2345678901234568e+28},
      {"10**308", 1e+308},
      {"2**1024-2**971", 1.7976931348623157e+308},
      {"-(2**1024-2**971)", -1.7976931348623157e+308},
      {"2**1024-2**970", kOverflow},  // rounds up to 2**1024
      {"-(2**1024-2**970)", kOverflow},
      {"2**1024", kOverflow},
      {"10**309", kOverflow},
      {"2**4000", kOverflow},
  };
  for (const auto& c : cases) expect_double(bigint_to_double(big(c.value)), c.want, c.value);
}

TEST(BigIntRatioToDouble, MatchesPythonTrueDivision) {
  const struct {
    const char* num;
    const char* den;
    std::optional<double> want;
  } cases[] = {
      {"1", "3", 0.3333333333333333},
      {"2", "3", 0.6666666666666666},
      {"1", "10", 0.1},
      {"-1", "10", -0.1},
      {"1", "-10", -0.1},
      {"0", "5", 0.0},
      {"0", "-5", -0.0},
      {"7*2**1100", "3*2**1100", 2.3333333333333335},  // not reduced, both beyond the double range
      {"10**310", "10**2", 1e+308},
      // Subnormal results are rounded once, at their own last place.
      {"1", "2**1074", 5e-324},
      {"1", "2**1075", 0.0},  // tie between 0 and the smallest subnormal, to even
      {"-1", "2**1075", -0.0},
      {"1", "2**1076", 0.0},
      {"3", "2**1076", 5e-324},
      {"2**1074+1", "2**2149", 5e-324},  // just above the tie: up
      {"2**1075+1", "2**2149", 5e-324},
      {"3*2**1074", "2**2149", 1e-323},  // 1.5 smallest subnormals: tie, to even (up)
      {"2**1074+2**1073-1", "2**2148", 5e-324},
      {"3*2**57+2**56-1", "2**1131", 1.5e-323},  // rounding to 53 bits first would give 2e-323
      // Huge over huge, near 1.
      {"10**400+1", "10**400", 1.0},
      {"10**400", "10**400+1", 1.0},
      {"3**700", "3**700-1", 1.0},
      {"2**2000+2**1947", "2**2000", 1.0},
      {"2**2000+2**1947+1", "2**2000", 1.0000000000000002},
      {"2**2000+2**1948+2**1947", "2**2000", 1.0000000000000004},
      {"3**700*(2**52+1)", "3**700*2**52", 1.0000000000000002},
      // The top of the range.
      {"2**2000-2**1947", "2**976", 1.7976931348623157e+308},
      {"2**2000-2**1946", "2**976", kOverflow},
      {"2**1024", "1", kOverflow},
      {"-(2**1025)", "3", -1.1984620899082105e+308},
      {"-(2**1026)", "3", kOverflow},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.num) + " / " + c.den;
    expect_double(ratio_to_double(big(c.num), big(c.den)), c.want, what);
    // The rational overload sees the reduced value; it must agree, except
    // that a zero rational has no sign.
    const BigRational q = ratio(big(c.num), big(c.den));
    expect_double(ratio_to_double(q), sgn(q) == 0 ? std::optional<double>(0.0) : c.want, what + " (rational)");
  }
}

TEST(BigIntRatioToDouble, ZeroDenominatorIsZeroDivision) {
  const Result<double> r = ratio_to_double(BigInt(1), BigInt(0));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), PyError::zero_division());
}

}  // namespace
}  // namespace dwem
