// Conversions at the edges of the runtime: numbers to a double, a complex pair
// or an exact rational, and the one way every integer result is made.
#pragma once

#include <optional>
#include <utility>

#include "json/json.h"
#include "py/value.h"

namespace dwem {

// float(x) of a number kind: Type "a number is required" for anything else
// (complex included), Overflow for a big int beyond the double range.
Result<double> py_as_float(const PyValue& v);

// (real, imaginary) of a number or complex; none for anything else.
std::optional<std::pair<double, double>> py_as_complex(const PyValue& v);

// Products and int() of a text are capped: a magnitude beyond this many bits
// is refused with Unsupported "an integer beyond 64 bits".
inline constexpr std::uint64_t kMaxIntBits = std::uint64_t{1} << 22;
Result<PyValue> py_int_from_big_checked(const BigInt& i);

// The int of a double with no fractional part; Unsupported "an integer beyond
// 64 bits" for a non-finite one.
Result<PyValue> float_to_int(double x);

// The exact rational of a bool, int, big int or Fraction; none (declined) for
// every other kind, floats included.
std::optional<BigRational> exact_rational_of(const PyValue& v);

// The only form in which runtime values leave a computation. Never fails: a
// value with no JSON form, an integer beyond 4300 digits and a non-finite
// float become null, and so does a whole value that py_to_json_checked refuses.
JsonValue py_to_json(const PyValue& v);
// The same conversion, with too_large() for a value whose tree would pass the
// size bound (counted as it is built: a node per value and the JSON text of
// every string and key), Value "Circular reference detected" for a container
// that holds itself, and recursion_error() for one nested past the limit.
Result<JsonValue> py_to_json_checked(const PyValue& v);

}  // namespace dwem
