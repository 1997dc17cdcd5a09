// Big-integer helpers. Rounding to double is done exactly on integers (no
// mpz_get_d, which truncates, and no global floating-point state), so every
// result is the nearest double with ties to even, subnormals included.
#include "num/bigint.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/ascii.h"

namespace dwem {

namespace {

// The magnitude of v, which must have at most 64 bits. mpz_export avoids
// mpz_get_ui, which only reads a `long` (32 bits on Windows).
std::uint64_t magnitude_u64(const BigInt& v) {
  std::uint64_t out = 0;
  std::size_t count = 0;
  mpz_export(&out, &count, -1, sizeof out, 0, 0, v.get_mpz_t());
  return out;
}

}  // namespace

BigInt bigint_from_u64(std::uint64_t v) {
  BigInt out;
  mpz_import(out.get_mpz_t(), 1, -1, sizeof v, 0, 0, &v);
  return out;
}

BigInt bigint_from_i64(std::int64_t v) {
  // The magnitude as unsigned, so INT64_MIN needs no special case.
  const std::uint64_t mag = v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  BigInt out = bigint_from_u64(mag);
  if (v < 0) out = -out;
  return out;
}

std::optional<std::int64_t> bigint_to_i64(const BigInt& v) {
  const std::uint64_t bits = bigint_bit_length(v);
  if (bits <= 63) {
    const auto mag = static_cast<std::int64_t>(magnitude_u64(v));
    return sgn(v) < 0 ? -mag : mag;
  }
  // -2**63 is the one 64-bit magnitude that fits.
  if (bits == 64 && sgn(v) < 0 && mpz_scan1(v.get_mpz_t(), 0) == 63) return INT64_MIN;
  return std::nullopt;
}

std::uint64_t bigint_bit_length(const BigInt& v) {
  return sgn(v) == 0 ? 0 : static_cast<std::uint64_t>(mpz_sizeinbase(v.get_mpz_t(), 2));
}

Result<double> scaled_to_double(bool negative, const BigInt& m, std::int64_t exp) {
  const auto len = static_cast<std::int64_t>(bigint_bit_length(m));
  if (exp > 1100) return PyError::overflow();  // m >= 1, so the value is at least 2**1101
  const std::int64_t top = len + exp;          // 2**(top-1) <= value < 2**top
  if (top > 1024) return PyError::overflow();
  // Exponent of the last kept bit: 53 bits, or fewer in the subnormal range.
  const std::int64_t ulp = std::max<std::int64_t>(top - 53, -1074);
  const double sign = negative ? -1.0 : 1.0;
  if (ulp <= exp) return sign * std::ldexp(static_cast<double>(magnitude_u64(m)), static_cast<int>(exp));

  // Dropping more than len + 1 bits rounds exactly like dropping len + 1.
  const auto drop = static_cast<mp_bitcnt_t>(std::min<std::int64_t>(ulp - exp, len + 1));
  BigInt q;
  mpz_tdiv_q_2exp(q.get_mpz_t(), m.get_mpz_t(), drop);
  const bool half = mpz_tstbit(m.get_mpz_t(), drop - 1) != 0;
  const bool sticky = mpz_scan1(m.get_mpz_t(), 0) < drop - 1;
  if (half && (sticky || mpz_odd_p(q.get_mpz_t()))) ++q;
  if (static_cast<std::int64_t>(bigint_bit_length(q)) + ulp > 1024) return PyError::overflow();
  // q has at most 54 bits (2**53 after a carry) and q * 2**ulp is representable.
  return sign * std::ldexp(static_cast<double>(magnitude_u64(q)), static_cast<int>(ulp));
}

Result<double> bigint_to_double(const BigInt& v) {
  if (sgn(v) == 0) return 0.0;
  return scaled_to_double(sgn(v) < 0, abs(v), 0);
}

Result<double> ratio_to_double(const BigInt& num, const BigInt& den) {
  if (sgn(den) == 0) return PyError::zero_division();
  const bool negative = (sgn(num) < 0) != (sgn(den) < 0);
  if (sgn(num) == 0) return negative ? -0.0 : 0.0;  // as int / int does: 0 / -5 is -0.0
  const BigInt a = abs(num);
  const BigInt b = abs(den);
  // Scale so the quotient has at least 55 bits, then fold the remainder into
  // one sticky bit below them: rounding that integer rounds a / b exactly.
  const auto la = static_cast<std::int64_t>(bigint_bit_length(a));
  const auto lb = static_cast<std::int64_t>(bigint_bit_length(b));
  const std::int64_t shift = std::max<std::int64_t>(0, 55 - (la - lb));
  BigInt scaled;
  mpz_mul_2exp(scaled.get_mpz_t(), a.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
  BigInt q, r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), scaled.get_mpz_t(), b.get_mpz_t());
  q = q * 2 + (sgn(r) != 0 ? 1 : 0);
  return scaled_to_double(negative, q, -shift - 1);
}

Result<double> ratio_to_double(const BigRational& q) { return ratio_to_double(q.get_num(), q.get_den()); }

std::optional<BigInt> bigint_from_decimal(std::string_view digits) {
  // mpz_set_str would skip blanks, so the form is checked here.
  const std::string_view body = !digits.empty() && digits.front() == '-' ? digits.substr(1) : digits;
  if (body.empty() || !std::all_of(body.begin(), body.end(), [](char c) { return is_ascii_digit(c); })) {
    return std::nullopt;
  }
  BigInt out;
  mpz_set_str(out.get_mpz_t(), std::string(digits).c_str(), 10);
  return out;
}

}  // namespace dwem
