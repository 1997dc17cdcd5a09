// A text quoted for diagnostics (error debug forms, question debug lines):
// between double quotes, with quotes, backslashes, \t \r \n \0 and other
// unprintable characters escaped, the last as \u{7f}.
#pragma once

#include <string>
#include <string_view>

namespace dwem {

std::string quoted_literal(std::string_view text);

}  // namespace dwem
