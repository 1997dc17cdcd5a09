// What the value runtime asks of the symbolic layer. The runtime holds Expr and
// Poly payloads (kinds 15 and 16) and calls these services for their text,
// truth value, arithmetic and conversions. The symbolic layer lives above the
// runtime and installs its services once, before any computation; until then
// no Expr or Poly value can be made: the operators decline, the module calls
// refuse, and the services that need an existing symbolic value are unreachable.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "num/bigint.h"
#include "py/value.h"

namespace dwem {

// (symbol name, Expr value) pairs of a substitution.
using SubsPairs = std::vector<std::pair<std::string, PyValue>>;

struct SymbolicServices {
  // Text of an Expr value (sorted terms, "**", "sqrt(...)", "pi", ...); of a
  // Poly value, the text of its expression.
  std::string (*expr_print)(const PyValue& expr_or_poly);
  // Python's truth value: every Expr is true except the rational zero.
  bool (*expr_truthy)(const PyValue& expr);
  // repr of a Poly value: "Poly({expr}, {generator}, domain='QQ')".
  std::string (*poly_repr)(const PyValue& poly);
  // The zero polynomial (no coefficients) is false.
  bool (*poly_truthy)(const PyValue& poly);
  // The operator applied to symbolic operands, or declined when neither
  // operand is an Expr or a Poly. Asked by + - * / ** before any numeric layer.
  LayerResult (*binary_op)(const PyValue& a, const PyValue& b, std::string_view op);
  // A function of the symbolic module by name ("N", "diff"); an unknown name
  // gives Unsupported "sympy.{}".
  PyResult (*call)(std::string_view name, std::span<const PyValue> args);

  // Unary minus of an Expr or Poly value.
  PyResult (*negate)(const PyValue& expr_or_poly);
  // Equality when an operand is an Expr (the other a number or an Expr) or
  // both are Polys: structural equality of the exact forms.
  bool (*equal)(const PyValue& a, const PyValue& b);
  // float() of an Expr: its value with no symbol bound; Type "Cannot convert
  // expression to float" when it has none (a symbol, complex, not finite).
  Result<double> (*as_float)(const PyValue& expr);
  // The JSON number of an Expr: its value when it has one and no symbols;
  // none means it is written as its text.
  std::optional<double> (*json_number)(const PyValue& expr);
  // The rational number of an Expr of the rational form; none for any other Expr.
  std::optional<BigRational> (*expr_rational)(const PyValue& expr);

  // What the Expr methods pass on. t occurs in e, with the structural
  // equality of expressions.
  bool (*expr_contains)(const PyValue& e, const PyValue& t);
  // The name of a str or of a single-symbol Expr; Type "a variable is expected" otherwise.
  Result<std::string> (*to_symbol_name)(const PyValue& v);
  // An Expr value of a number, an Expr or a Poly; Type "cannot use {} as an expression" otherwise.
  PyResult (*to_expr)(const PyValue& v);
  // The Expr value of e with the pairs substituted.
  PyResult (*subs)(const PyValue& e, const SubsPairs& pairs);

  // What the Poly methods pass on.
  bool (*poly_has_irrational_coefficients)(const PyValue& poly);
  // Exact coefficients of a Poly value, position = power.
  const std::vector<BigRational>& (*poly_coefficients)(const PyValue& poly);
  // Poly values of the derivative and of the monic polynomial.
  PyValue (*poly_diff)(const PyValue& poly);
  PyValue (*poly_monic)(const PyValue& poly);
  // The exact value at a rational point, as an Expr value.
  PyValue (*poly_eval)(const PyValue& poly, const BigRational& x);
};

// Installs the symbolic layer's services for the whole process; called once,
// before the first computation. `services` must live as long as the process.
void install_symbolic_services(const SymbolicServices& services);

// The installed services, or those of a build without a symbolic layer.
const SymbolicServices& symbolic_services();

inline std::string expr_print(const PyValue& expr) { return symbolic_services().expr_print(expr); }
inline bool expr_truthy(const PyValue& expr) { return symbolic_services().expr_truthy(expr); }
inline std::string poly_repr(const PyValue& poly) { return symbolic_services().poly_repr(poly); }
inline bool poly_truthy(const PyValue& poly) { return symbolic_services().poly_truthy(poly); }
inline LayerResult sym_binary_op(const PyValue& a, const PyValue& b, std::string_view op) {
  return symbolic_services().binary_op(a, b, op);
}
inline PyResult sym_call(std::string_view name, std::span<const PyValue> args) {
  return symbolic_services().call(name, args);
}

}  // namespace dwem
