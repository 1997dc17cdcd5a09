// Python literals as the engine driver reads them: None, True, False, ints of
// any size, floats (as repr writes them, inf, nan; a literal beyond the double
// range reads as Python reads it), complex (1+2j), strings as Python reads them
// (every escape, raw and triple-quoted strings; side by side they are two
// values), Fraction(n, d), lists and tuples; the symbolic values Symbol('x'),
// pi and E; and operations written as literals, so that one line composes them:
// S(v) (the symbolic module's S), F('name', args...) (a function of the
// symbolic module), M(receiver, 'name', args...) (a method), O(a, 'op', b) for
// + - * / ** and O(a, 'neg', None), and D(k, v, ...) (a dict).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "py/value.h"

namespace dwem::tools {

struct LiteralResult {
  PyValue value;
  std::string error;                // the text is no literal; empty on success
  std::optional<PyError> failure;   // an operation inside the literal failed
};

// Reads one literal starting at pos (after blanks) and moves pos past it.
LiteralResult read_literal(std::string_view text, std::size_t& pos);

}  // namespace dwem::tools
