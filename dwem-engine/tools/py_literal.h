// Python literals as the engine driver reads them: None, True, False, ints of
// any size, floats (as repr writes them, inf, nan), complex (1+2j), strings
// with Python's escapes, Fraction(n, d), lists and tuples; and the symbolic
// values Symbol('x'), pi and E.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "py/value.h"

namespace dwem::tools {

struct LiteralResult {
  PyValue value;
  std::string error;  // empty on success
};

// Reads one literal starting at pos (after blanks) and moves pos past it.
LiteralResult read_literal(std::string_view text, std::size_t& pos);

}  // namespace dwem::tools
