// Python's format(value, spec) as the runtime offers it: the format-specification
// mini-language for int, bool, float, complex and Fraction values. A spec is
// parsed once into a FormatSpec, then one formatter per value kind consumes it.
// Where the runtime deliberately simplifies Python, an unknown type never fails
// (an int falls back to the float formatter, a float to its repr), E, F and G
// write lower case, and a Fraction is exact only in the form .Nf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "py/value.h"

namespace dwem {

// A wider width makes a spec invalid, and format() refuses it for every value.
inline constexpr std::uint64_t kMaxFormatWidth = 1048576;
// The largest precisions the digit generators take: e, f and % (and the .Nf of
// a Fraction), then g and the type-less form. A larger one is clamped; procedure
// code never writes one.
inline constexpr std::uint64_t kMaxFixedPrecision = 65535;
inline constexpr std::uint64_t kMaxGeneralPrecision = 65536;

struct FormatSpec {
  char32_t fill = U' ';
  char align = 0;  // '<', '>', '=', '^', or 0 for none
  char sign = '-';  // '+', '-' or ' '
  bool alternate = false;
  bool zero = false;
  std::uint64_t width = 0;
  char grouping = 0;  // ',' or '_', or 0 for none
  std::optional<std::uint64_t> precision;
  std::string type;  // zero or one code point, UTF-8
};

// format(v, spec): a text, or Value (integer rules), Overflow (a big int beyond
// the double range formatted as a float, or a text beyond the size bound) or
// Unsupported "format spec {} for this value" (a non-empty spec for a str or a
// non-numeric kind, or a width beyond kMaxFormatWidth for any value).
Result<std::string> py_format(const PyValue& v, std::string_view spec);

// none for an invalid spec. The z option is read and ignored.
std::optional<FormatSpec> parse_format_spec(std::string_view spec);

// Whether the grammar finds a width beyond kMaxFormatWidth (or beyond 64
// bits): format() refuses such a spec for every value with Unsupported
// "format spec {} for this value", rather than reading it in another way.
bool width_beyond_cap(std::string_view spec);

// An integer under a spec: a text, a Value error, or none (declined: the caller
// formats the integer as a float).
std::optional<Result<std::string>> format_int(std::int64_t v, std::string_view spec);
std::optional<Result<std::string>> format_int(const BigInt& v, std::string_view spec);

// A double under any spec, valid or not; never fails.
std::string format_float(double x, std::string_view spec);

// A Fraction under a spec of the form .Nf, exactly (round half to even); none
// for every other spec.
std::optional<std::string> format_fraction(const BigRational& q, std::string_view spec);

// sign, prefix and body padded with the spec's fill to its width, aligned by the
// spec or else by default_align; widths count code points.
std::string pad_to_width(const FormatSpec& spec, std::string_view sign, std::string_view prefix,
                         std::string_view body, char default_align);

// x with exactly `precision` digits after the point, correctly rounded; "nan",
// "inf" or "-inf" for a non-finite x. separator is ',', '_' or 0 for none.
std::string format_fixed(double x, std::uint64_t precision, char separator);

// The leading run of digits (after an optional '-') grouped by three.
std::string group_thousands(std::string_view text, char separator);

}  // namespace dwem
