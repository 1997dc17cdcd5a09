// Portable helpers on big integers: conversions to and from 64-bit integers
// (without assuming anything about the width of `long`), bit length, decimal
// reading, and the correctly rounded nearest double of an integer or a ratio.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <gmpxx.h>

#include "base/error.h"

namespace dwem {

using BigInt = mpz_class;
using BigRational = mpq_class;  // always canonical: reduced, denominator positive

BigInt bigint_from_i64(std::int64_t v);
BigInt bigint_from_u64(std::uint64_t v);
// The value when it fits in a signed 64-bit integer (INT64_MIN included).
std::optional<std::int64_t> bigint_to_i64(const BigInt& v);
// Bits of the magnitude; 0 for 0.
std::uint64_t bigint_bit_length(const BigInt& v);

// Nearest double, ties to even, subnormals rounded once; Overflow when the
// rounded magnitude would reach 2**1024.
Result<double> bigint_to_double(const BigInt& v);
// Nearest double of num/den as above; ZeroDivision for a zero denominator.
Result<double> ratio_to_double(const BigInt& num, const BigInt& den);
Result<double> ratio_to_double(const BigRational& q);
// Nearest double of (sign) m * 2**exp for m > 0; Overflow as above. The
// exponent is taken as a number, so m is never shifted out to its full size.
Result<double> scaled_to_double(bool negative, const BigInt& m, std::int64_t exp);

// An optional '-' and at least one ASCII digit, nothing else; none otherwise.
std::optional<BigInt> bigint_from_decimal(std::string_view digits);

}  // namespace dwem
