// The reader of formula text behind S("..."): the expression a text denotes,
// or the one-line message that says why it cannot be read.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "sym/expr.h"

namespace dwem::pysym {

using FormulaReading = std::variant<sym::Expr, std::string>;

// Until the formula reader is linked in, every text is unreadable.
FormulaReading read_formula(std::string_view text);

}  // namespace dwem::pysym
