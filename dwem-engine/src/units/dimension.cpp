// Exact rational exponents: the Dimension arithmetic and the reading of an
// exponent or a "dim" text, with the code-point helpers the unit reader shares.
// Every step is checked, so a text such as "(m^3037000500)^3037000500" is
// refused instead of overflowing.
#include <algorithm>
#include <limits>
#include <numeric>

#include <unicode/uchar.h>

#include "base/ascii.h"
#include "base/utf8.h"
#include "units/unit_text.h"
#include "units/units.h"

namespace dwem {

namespace {

using u64 = std::uint64_t;

constexpr u64 kMaxI64 = std::numeric_limits<std::int64_t>::max();

u64 magnitude(std::int64_t x) { return x < 0 ? 0 - static_cast<u64>(x) : static_cast<u64>(x); }

// The signed value of a magnitude, when it fits (-2^63 included).
std::optional<std::int64_t> signed_value(bool negative, u64 mag) {
  if (mag > kMaxI64 + (negative ? 1 : 0)) return std::nullopt;
  return negative ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
}

// num/den reduced, the sign on the numerator; den must not be 0. Works on
// magnitudes, since the greatest common divisor of two -2^63 is not an int64.
std::optional<Rational64> reduced(std::int64_t num, std::int64_t den) {
  if (num == 0) return Rational64{};
  const u64 g = std::gcd(magnitude(num), magnitude(den));
  const u64 d = magnitude(den) / g;
  const auto n = signed_value((num < 0) != (den < 0), magnitude(num) / g);
  if (!n || d > kMaxI64) return std::nullopt;
  return Rational64{*n, static_cast<std::int64_t>(d)};
}

// x + y or x - y over the least common denominator.
std::optional<Rational64> add(Rational64 x, Rational64 y, bool subtract) {
  const std::int64_t g = std::gcd(x.den, y.den);  // denominators are positive
  std::int64_t xs, ys, num, den;
  if (__builtin_mul_overflow(x.num, y.den / g, &xs) || __builtin_mul_overflow(y.num, x.den / g, &ys) ||
      (subtract ? __builtin_sub_overflow(xs, ys, &num) : __builtin_add_overflow(xs, ys, &num)) ||
      __builtin_mul_overflow(x.den / g, y.den, &den))
    return std::nullopt;
  return reduced(num, den);
}

// x * y, cross-reduced first so that no representable result overflows.
std::optional<Rational64> multiply(Rational64 x, Rational64 y) {
  const auto g1 = static_cast<std::int64_t>(std::gcd(magnitude(x.num), static_cast<u64>(y.den)));
  const auto g2 = static_cast<std::int64_t>(std::gcd(magnitude(y.num), static_cast<u64>(x.den)));
  std::int64_t num, den;
  if (__builtin_mul_overflow(x.num / g1, y.num / g2, &num) || __builtin_mul_overflow(x.den / g2, y.den / g1, &den))
    return std::nullopt;
  return reduced(num, den);
}

template <class Op>
std::optional<Dimension> each_exponent(Op op) {
  Dimension out;
  for (std::size_t i = 0; i < kDimensionCount; ++i) {
    const std::optional<Rational64> e = op(i);
    if (!e) return std::nullopt;
    out.exps[i] = *e;
  }
  return out;
}


// One optional sign, then one or more ASCII digits, nothing else, in range.
std::optional<std::int64_t> parse_i64(std::u32string_view text) {
  const bool negative = !text.empty() && text[0] == U'-';
  if (!text.empty() && (text[0] == U'-' || text[0] == U'+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_ascii_digit)) return std::nullopt;
  u64 mag = 0;
  for (char32_t c : text) {
    if (__builtin_mul_overflow(mag, u64{10}, &mag) || __builtin_add_overflow(mag, u64(c - U'0'), &mag))
      return std::nullopt;
  }
  return signed_value(negative, mag);
}

}  // namespace

std::optional<Dimension> dimension_product(const Dimension& a, const Dimension& b) {
  return each_exponent([&](std::size_t i) { return add(a.exps[i], b.exps[i], false); });
}

std::optional<Dimension> dimension_quotient(const Dimension& a, const Dimension& b) {
  return each_exponent([&](std::size_t i) { return add(a.exps[i], b.exps[i], true); });
}

std::optional<Dimension> scale_dimension(const Dimension& a, Rational64 by) {
  return each_exponent([&](std::size_t i) { return multiply(a.exps[i], by); });
}

std::optional<Rational64> parse_rational_text(std::string_view text) {
  return units_detail::parse_rational(decode_utf8(text));
}

namespace units_detail {

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::u32string_view trim_white_space(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<Rational64> parse_rational(std::u32string_view text) {
  text = trim_white_space(text);
  if (const std::size_t slash = text.find(U'/'); slash != text.npos) {
    const auto num = parse_i64(trim_white_space(text.substr(0, slash)));
    const auto den = parse_i64(trim_white_space(text.substr(slash + 1)));
    if (!num || !den || *den == 0) return std::nullopt;
    return reduced(*num, *den);
  }
  if (const std::size_t point = text.find(U'.'); point != text.npos) {
    const std::u32string_view whole = text.substr(0, point), fraction = text.substr(point + 1);
    const std::size_t sign = !whole.empty() && (whole[0] == U'-' || whole[0] == U'+') ? 1 : 0;
    // 10^18 is the largest power of ten in 64 bits.
    if (whole.size() == sign && fraction.empty()) return std::nullopt;
    if (fraction.size() > 18 || !std::all_of(fraction.begin(), fraction.end(), is_ascii_digit)) return std::nullopt;
    if (!std::all_of(whole.begin() + sign, whole.end(), is_ascii_digit)) return std::nullopt;
    std::u32string joined(whole);
    joined += fraction;
    const auto num = parse_i64(joined);
    if (!num) return std::nullopt;
    std::int64_t den = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) den *= 10;
    return reduced(*num, den);
  }
  const auto value = parse_i64(text);
  if (!value) return std::nullopt;
  return Rational64{*value, 1};
}

}  // namespace units_detail

}  // namespace dwem
