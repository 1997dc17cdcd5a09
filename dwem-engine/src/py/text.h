// Text of values: Python's str() and repr() of every kind, and the number texts
// the engine shows everywhere (shortest float repr, general format with p digits).
#pragma once

#include <string>
#include <string_view>

#include "py/value.h"

namespace dwem {

std::string py_str(const PyValue& v);
std::string py_repr(const PyValue& v);

// Python's repr of a double: shortest round trip, exponent form below 1e-4 and from 1e16.
std::string float_repr(double x);
// float_repr without a final ".0", for the parts of a complex number.
std::string float_repr_bare(double x);

// Python refuses integer text beyond this many digits.
inline constexpr int kMaxIntDigits = 4300;
// Decimal text, or Value "Exceeds the limit (4300 digits) ..." beyond the limit.
Result<std::string> bigint_to_decimal(const BigInt& n);

// Python's repr of a text: quoted, with \t \n \r \\ \xNN and the quote escaped.
std::string str_repr(std::string_view text);

// Python's '{:.{p}g}' of a double; p at most 65536, 0 behaves as 1.
std::string format_g(double x, unsigned p);

}  // namespace dwem
