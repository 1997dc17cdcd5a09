// Number texts: reading a decimal number as Python's float() does, and the
// double texts the engine shows everywhere (Python's shortest repr and its
// general format with p digits). Float digits come from std::from_chars and
// std::to_chars, which are exact and independent of the locale.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace dwem {

// A number written as text, by the rules of Python's float(): white space
// around, one sign, inf, infinity or nan in any case, or a decimal literal with
// single underscores between digits, correctly rounded (too large gives
// infinity, too small zero). None when the text is not one.
std::optional<double> parse_float_text(std::string_view text);

// parse_float_text of a text without digit-separating underscores: the
// standard decimal conversion that requests and packs write.
std::optional<double> parse_decimal_text(std::string_view text);

// What a reading makes of a nonzero number too small for a double ("1e-400").
enum class Underflow {
  ToZero,   // the correctly rounded value, zero, as float() gives it
  Refused,  // no number: the text states a value that no double keeps
};

// The finite number that parse_float_text reads from `text`; none for any
// other text, for a number beyond the double range, for inf and nan, and for
// an underflow that the caller refuses.
std::optional<double> finite_number_from_text(std::string_view text, Underflow underflow);

// At least one ASCII digit, with single underscores only between two digits.
bool is_digit_run(std::string_view s);
// Appends the digits of a run, without its underscores.
void append_digits(std::string& out, std::string_view run);

// The most characters lay_out_number writes for n digits with that exponent and limit.
constexpr std::size_t laid_out_number_size(std::size_t n, int exponent, int limit) {
  if (exponent < -4 || exponent >= limit) return n + 14;
  const std::size_t whole = exponent >= 0 ? static_cast<std::size_t>(exponent) + 1 : 0;
  return (n > whole ? n : whole) + 6;
}

// The layout of a positive decimal number that Python's repr and general
// format share, from its significant digits D1...Dn (no trailing zeros past
// the first digit) and the decimal exponent of D1: exponent form
// "D1.D2...Dne-05" (a sign and at least two exponent digits) when the exponent
// is below -4 or at least `limit`, else positional ("0.00D1...", "D1D2.D3...",
// or the digits with zeros up to the point and ".0" behind them when
// `force_point`). Writes at `out`, which has room for laid_out_number_size
// characters, and returns the end of what it wrote. Inline: a page lays out
// one number per value it shows.
[[gnu::always_inline]] inline char* lay_out_number(char* out, std::string_view digits, int exponent, int limit,
                                                   bool force_point) {
  const auto put = [&out](const char* from, std::size_t count) {
    std::memcpy(out, from, count);
    out += count;
  };
  const std::size_t n = digits.size();
  if (exponent < -4 || exponent >= limit) {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      put(digits.data() + 1, n - 1);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    // At least two digits; a double's exponent has at most three.
    unsigned magnitude = exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
    if (magnitude >= 1000) {
      char reversed[10];
      std::size_t k = 0;
      for (; magnitude >= 100; magnitude /= 10) reversed[k++] = static_cast<char>('0' + magnitude % 10);
      reversed[k++] = static_cast<char>('0' + magnitude % 10);
      reversed[k++] = static_cast<char>('0' + magnitude / 10);
      while (k > 0) *out++ = reversed[--k];
      return out;
    }
    if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
    *out++ = static_cast<char>('0' + magnitude / 10 % 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
  } else if (exponent < 0) {
    put("0.000", static_cast<std::size_t>(1 - exponent));  // "0." and the zeros after it
    put(digits.data(), n);
  } else if (static_cast<std::size_t>(exponent) + 1 < n) {
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    put(digits.data(), whole);
    *out++ = '.';
    put(digits.data() + whole, n - whole);
  } else {
    put(digits.data(), n);
    for (std::size_t zeros = static_cast<std::size_t>(exponent) + 1 - n; zeros != 0; --zeros) *out++ = '0';
    if (force_point) put(".0", 2);
  }
  return out;
}

// Python's repr of a double: shortest round trip, exponent form below 1e-4 and from 1e16.
std::string float_repr(double x);
// float_repr without a final ".0", for the parts of a complex number.
std::string float_repr_bare(double x);

// Python's '{:.{p}g}' of a double; p at most 65536, 0 behaves as 1.
std::string format_g(double x, unsigned p);

}  // namespace dwem
