// Text of values: Python's str() and repr() of every kind.
#pragma once

#include <string>
#include <string_view>

#include "num/number_text.h"  // float_repr and format_g, which the texts of values use
#include "py/value.h"

namespace dwem {

std::string py_str(const PyValue& v);
std::string py_repr(const PyValue& v);


// Python refuses integer text beyond this many digits.
inline constexpr int kMaxIntDigits = 4300;
// Decimal text, or Value "Exceeds the limit (4300 digits) ..." beyond the limit.
Result<std::string> bigint_to_decimal(const BigInt& n);

// Python's repr of a text: quoted, with \t \n \r \\ \xNN and the quote escaped.
std::string str_repr(std::string_view text);


}  // namespace dwem
