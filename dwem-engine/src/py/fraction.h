// Exact rationals of doubles, in the two senses the runtime needs: the value
// of the double's shortest repr text (0.1 is 1/10, for formula literals) and
// the exact binary value (0.1 is 3602879701896397/36028797018963968, as
// float.as_integer_ratio() gives, for exact comparisons and conversions).
#pragma once

#include <optional>

#include "base/error.h"
#include "py/value.h"

namespace dwem {

// Fraction(repr(x)); none for NaN and the infinities.
std::optional<BigRational> fraction_from(double x);

// x.as_integer_ratio(): Value "cannot convert NaN to integer ratio" for NaN,
// Overflow for an infinity.
Result<BigRational> float_to_ratio(double x);

}  // namespace dwem
