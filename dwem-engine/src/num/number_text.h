// Number texts: reading a decimal number as Python's float() does, and the
// double texts the engine shows everywhere (Python's shortest repr and its
// general format with p digits). Float digits come from std::from_chars and
// std::to_chars, which are exact and independent of the locale.
#pragma once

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

// Python's repr of a double: shortest round trip, exponent form below 1e-4 and from 1e16.
std::string float_repr(double x);
// float_repr without a final ".0", for the parts of a complex number.
std::string float_repr_bare(double x);

// Python's '{:.{p}g}' of a double; p at most 65536, 0 behaves as 1.
std::string format_g(double x, unsigned p);

}  // namespace dwem
