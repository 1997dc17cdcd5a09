// Exact rationals of doubles: from the shortest round-trip digits, or from
// the bits of the double.
#include "py/fraction.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "num/bigint.h"

namespace dwem {

std::optional<BigRational> fraction_from(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  // Shortest round-trip digits, the same digits as Python's repr, always in
  // the form [-]d[.ddd]e(+|-)dd.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  if (ec != std::errc()) abort_computation("float digits");
  const char* p = buf;
  const bool negative = *p == '-';
  if (negative) ++p;
  std::string digits;
  std::int64_t fraction_digits = 0;
  bool after_point = false;
  for (; p != end && *p != 'e'; ++p) {
    if (*p == '.') {
      after_point = true;
      continue;
    }
    digits += *p;
    if (after_point) ++fraction_digits;
  }
  std::int64_t exponent = 0;
  if (p != end) {
    ++p;  // 'e'
    const bool exp_negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::from_chars(p, end, exponent);
    if (exp_negative) exponent = -exponent;
  }
  const std::int64_t k = exponent - fraction_digits;
  BigInt numerator(digits, 10);
  BigInt denominator = 1;
  BigInt ten_power;
  mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, static_cast<unsigned long>(k >= 0 ? k : -k));
  if (k >= 0) {
    numerator *= ten_power;
  } else {
    denominator = ten_power;
  }
  if (negative) numerator = -numerator;  // -0 is still 0
  BigRational q(numerator, denominator);
  q.canonicalize();
  return q;
}

Result<BigRational> float_to_ratio(double x) {
  if (std::isnan(x)) return PyError::value("cannot convert NaN to integer ratio");
  if (std::isinf(x)) return PyError::overflow();
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const auto biased = static_cast<std::int64_t>((bits >> 52) & 0x7ff);
  // Value = m * 2**e; subnormals (and zero) have no hidden bit and the
  // exponent of the smallest normal numbers.
  const std::uint64_t m = biased > 0 ? fraction | (std::uint64_t{1} << 52) : fraction;
  const std::int64_t e = (biased > 0 ? biased : 1) - 1075;
  BigInt numerator = bigint_from_u64(m);
  BigInt denominator = 1;
  if (e >= 0) {
    numerator <<= static_cast<mp_bitcnt_t>(e);
  } else {
    denominator <<= static_cast<mp_bitcnt_t>(-e);
  }
  if (bits >> 63) numerator = -numerator;
  BigRational q(numerator, denominator);
  q.canonicalize();  // the smallest power of two as denominator; 0 becomes 0/1
  return q;
}

}  // namespace dwem
