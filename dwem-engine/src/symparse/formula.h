// The formula reader: a formula typed in everyday notation (2x^2 + 3x,
// sin²(x), 3·(x−1)) read into the exact expression it denotes, or the one-line
// message that says why it cannot be. It knows the variables x, y, z and t,
// the constants pi and e, and the function names of grammar.h, and keeps no
// state between calls. The text is untrusted: its length, the weight of its
// tree and the depth of its nesting are bounded, so no text crashes, hangs or
// exhausts memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "sym/expr.h"

namespace dwem::sym {

// Characters (code points) of the longest formula read, counted before trimming.
inline constexpr std::size_t kMaxFormulaChars = 300;
// A tree of this weight or more is refused as too complex.
inline constexpr std::uint64_t kMaxFormulaWeight = 160;

// The expression, or the message (for a Value error) that says why there is none:
//   "the expression is missing or too long"
//   "cannot read the expression {repr of the text}"
//   "the expression is too complex"
//   "unknown name {repr} (this capability uses x, y, z, t)"
//   "division by zero in the expression"
//   "exponents are limited to 64 in size"
//   "unsupported syntax in {repr of the text}"
//   "the expression is undefined"
using FormulaResult = std::variant<Expr, std::string>;
FormulaResult parse_formula(std::string_view text);

}  // namespace dwem::sym
