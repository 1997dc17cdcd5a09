// libFuzzer target for the formula reader: any bytes, taken as a formula text,
// must read without a crash, a hang or a sanitizer report into an expression
// free of zoo and nan, or into one of the reader's messages, and the same
// text must read the same way twice. On a text of valid UTF-8 the hand-written
// rewrites must agree with the runtime's regular expressions of the same
// patterns.
//   fuzz-formula_entry fuzz/seeds/formula -max_total_time=600
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "common/require.h"
#include "py/regex/regex.h"
#include "py/text.h"
#include "sym/eval.h"
#include "sym/print.h"
#include "symparse/formula.h"
#include "symparse/rewrite.h"

namespace {

using namespace dwem::sym;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool is_known_message(const std::string& m, std::string_view input) {
  if (m == "the expression is missing or too long" || m == "the expression is too complex" ||
      m == "division by zero in the expression" || m == "exponents are limited to 64 in size" ||
      m == "the expression is undefined")
    return true;
  if (m == "cannot read the expression " + dwem::str_repr(input)) return true;
  if (m == "unsupported syntax in " + dwem::str_repr(input)) return true;
  const std::string_view tail = " (this capability uses x, y, z, t)";
  return starts_with(m, "unknown name '") && m.size() > 14 + tail.size() &&
         m.compare(m.size() - tail.size(), tail.size(), tail) == 0;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = dwem::utf8_sequence_length(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string runtime_sub(const char* pattern, const char* replacement, std::string_view text) {
  static const dwem::PyValue digit = dwem::re_compile("(\\d)\\s*(?![eE][-+]?\\d)([A-Za-z(])").value();
  static const dwem::PyValue paren = dwem::re_compile("\\)\\s*([A-Za-z0-9(])").value();
  const dwem::PyValue& compiled = pattern[0] == 'd' ? digit : paren;
  dwem::PyResult r = dwem::re_sub(compiled, dwem::py_str_new(replacement), dwem::py_str_new(text));
  require(r.ok());
  return std::string(r.value().as_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const FormulaResult first = parse_formula(input);
  const FormulaResult second = parse_formula(input);
  if (const std::string* message = std::get_if<std::string>(&first)) {
    require(is_known_message(*message, input));
    require(std::holds_alternative<std::string>(second) && std::get<std::string>(second) == *message);
  } else {
    const Expr& e = std::get<Expr>(first);
    require(!expr_has_special(e));
    require(std::holds_alternative<Expr>(second) && std::get<Expr>(second) == e);
    // Exact powers may hold numbers of a million digits; print the others.
    if (expr_tree_size(e, 4000) < 4000) require(!expr_print(e).empty());
  }
  if (size <= 400 && valid_utf8(input)) {
    require(product_after_digit(input) == runtime_sub("d", "\\1*\\2", input));
    require(product_after_paren(input) == runtime_sub("p", ")*\\1", input));
  }
  return 0;
}
