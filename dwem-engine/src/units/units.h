// Units and dimensions: reading a unit text ("mL/min", "J/(mol*K)", "degC")
// into its dimension, its factor to SI and its offset, and the exact rational
// dimension vectors that quantity kinds carry. Everything here is a pure
// function; the unit table is constant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace dwem {

// An exact exponent: always reduced, with a positive denominator; zero is 0/1.
struct Rational64 {
  std::int64_t num = 0;
  std::int64_t den = 1;
  bool operator==(const Rational64&) const = default;
};

// Positions of the eight base dimensions in a Dimension, always in this order.
enum DimensionIndex : std::size_t {
  kMass,
  kLength,
  kTime,
  kCurrent,
  kTemperature,
  kAmount,
  kLuminousIntensity,
  kAngle,
  kDimensionCount
};

// Eight exact rational exponents. A default-constructed Dimension is the
// dimensionless one. Equal when every numerator and denominator pair is equal.
struct Dimension {
  std::array<Rational64, kDimensionCount> exps{};
  bool operator==(const Dimension&) const = default;
};

inline constexpr Dimension dimensionless() { return {}; }

// Exact arithmetic on exponents; none when a result leaves the signed 64-bit
// range (only exponents near 2^63 written in a text can get there).
std::optional<Dimension> dimension_product(const Dimension& a, const Dimension& b);   // adds exponents
std::optional<Dimension> dimension_quotient(const Dimension& a, const Dimension& b);  // subtracts exponents
std::optional<Dimension> scale_dimension(const Dimension& a, Rational64 by);          // multiplies exponents

// An integer ("-2", "00012"), a fraction ("3/-6") or a decimal ("0.5", ".5",
// "2.") as a reduced rational; surrounding white space is ignored. None when
// the text does not read or a part leaves the signed 64-bit range.
std::optional<Rational64> parse_rational_text(std::string_view text);

// What a unit text means: the SI value of x units is x * factor + offset.
struct ParsedUnit {
  Dimension dim;
  double factor = 1.0;
  double offset = 0.0;  // 273.15 for "°C" and "degC", else 0
};

// One built-in unit symbol (whole-number exponents, no offset).
struct UnitEntry {
  std::string_view symbol;
  double factor;
  Dimension dim;
  bool prefixable;  // accepts an SI prefix: "mL", "kPa"
};

// The entry of a symbol, compared exactly (case included); none for symbols
// outside the table, including the special ones ("deg", "°C") and prefixed ones.
const UnitEntry* unit_table(std::string_view symbol);

// A ParsedUnit, or the failure message, one of:
//   "empty or oversized unit", "not a unit: {}", "unknown unit: {}",
//   "unbalanced parenthesis", "an offset unit cannot be combined with another unit",
//   "an offset unit cannot be raised to a power".
class UnitResult {
 public:
  UnitResult(ParsedUnit unit) : r_(unit) {}
  UnitResult(std::string message) : r_(std::move(message)) {}

  bool ok() const { return r_.index() == 0; }
  // value() when !ok(), or error() when ok(), aborts the computation.
  const ParsedUnit& value() const;
  const std::string& error() const;

 private:
  std::variant<ParsedUnit, std::string> r_;
};

// Reads a unit text ("90 mmHg" gives the caller "mmHg"): at most 60 characters
// after "²", "³", "·", "⋅", "−" and "**" are normalised and the ends trimmed.
UnitResult parse_unit(std::string_view text);

}  // namespace dwem
