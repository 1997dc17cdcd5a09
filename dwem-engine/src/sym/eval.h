// Whole-expression walks: the numeric value as a double (`expr_eval`, the one
// operation of the symbolic layer that can fail), simultaneous substitution,
// the tests for zoo/nan and for a constant, and differentiation. Every
// expression they build goes through the canonical constructors.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sym/expr.h"

namespace dwem::sym {

// Why an expression has no real double value.
enum class EvalError : std::uint8_t {
  Undefined = 0,  // infinite or not a number, log(0), 0**-n, a symbol without value, zoo, nan
  Complex = 1,    // not real: log of a negative number, a negative base under a root, asin(2)
};

// A double, or the reason there is none.
struct EvalResult {
  double value = 0.0;
  std::optional<EvalError> error;
  bool ok() const { return !error; }
};

using SymbolLookup = std::function<std::optional<double>(std::string_view name)>;
// The lookup that knows no symbol, so an expression with a symbol never evaluates.
const SymbolLookup& no_symbol_values();

EvalResult expr_eval(const Expr& x, const SymbolLookup& lookup);

// Every symbol named in `pairs` replaced by its expression, all at once (the
// replacements are not substituted again); the first pair of a name wins.
using SubsPairs = std::vector<std::pair<std::string, Expr>>;
Expr expr_subs(const Expr& x, const SubsPairs& pairs);

// Whether zoo or nan occurs anywhere in x.
bool expr_has_special(const Expr& x);

// |value| of an expression without free symbols that evaluates; none otherwise.
std::optional<double> expr_is_constant(const Expr& x);

// The derivative by the symbol of that name.
Expr sym_diff(const Expr& x, std::string_view var);

// The count-th derivative, stopping early at 0. Repeated differentiation can
// grow an expression without end (the derivatives of exp(x)*sin(x)**k), so the
// work is bounded: none once the derivatives built so far hold more than
// `max_nodes` nodes in all, and the caller refuses the request.
inline constexpr std::uint64_t kMaxDiffNodes = 1000000;
std::optional<Expr> sym_diff_repeated(const Expr& x, std::string_view var, std::uint64_t count,
                                      std::uint64_t max_nodes = kMaxDiffNodes);

}  // namespace dwem::sym
