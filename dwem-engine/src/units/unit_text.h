// Internal to units: unit and exponent texts are read as code points, so that
// "µ", "Ω" and Unicode white space are single characters wherever they stand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "units/units.h"

namespace dwem::units_detail {

bool is_white_space(char32_t c);  // the Unicode White_Space property

std::u32string_view trim_white_space(std::u32string_view text);

// parse_rational_text on decoded text.
std::optional<Rational64> parse_rational(std::u32string_view text);

}  // namespace dwem::units_detail
