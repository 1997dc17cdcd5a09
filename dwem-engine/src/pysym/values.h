// Expr and Poly as runtime values: their payloads, and the conversions between
// runtime values and expressions or polynomials that the operators, the module
// functions and the methods share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "py/value.h"
#include "sym/eval.h"
#include "sym/expr.h"
#include "sym/poly.h"

namespace dwem {

struct ExprObject final : Object {
  explicit ExprObject(sym::Expr e) : expr(std::move(e)) {}
  const sym::Expr expr;
};
struct PolyObject final : Object {
  explicit PolyObject(sym::Poly p) : poly(std::move(p)) {}
  const sym::Poly poly;
};

namespace pysym {

inline const sym::Expr& value_expr(const PyValue& v) { return v.payload<ExprObject>().expr; }
inline const sym::Poly& value_poly(const PyValue& v) { return v.payload<PolyObject>().poly; }

PyValue py_from_expr(sym::Expr e);
PyValue py_from_poly(sym::Poly p);

// Every walk of an expression recurses as deep as the expression, on the
// calling thread's stack; a computation that nests deeper than this (a loop
// of sin(sin(...))) is refused rather than risk the stack.
inline constexpr std::uint32_t kMaxValueDepth = 1000;
// Shared parts let a few operations build an expression whose tree (and
// text) doubles with each one (a loop of e = e*x + e); printing, evaluating
// or substituting walks the whole tree, so a result larger than this is
// refused rather than let a later walk hang.
inline constexpr std::uint64_t kMaxValueTree = std::uint64_t{1} << 20;
// The Expr value of an operation's result, or Unsupported "expression too
// deep" or "expression too large".
PyResult expr_result(sym::Expr e);
PyResult poly_result(sym::Poly p);
// The refusal poly_result gives, if any.
std::optional<PyError> poly_refusal(const sym::Poly& p);

// An exact expression of a bool, int, big int, Fraction, finite float (its
// exact binary value) or Expr; none for every other kind.
std::optional<sym::Expr> py_to_rational(const PyValue& v);
// py_to_rational, plus a Poly through its expression; Type "cannot use {} as
// an expression" with the type name otherwise.
Result<sym::Expr> py_to_expr(const PyValue& v);
// An operand of the polynomial operators in generator g: a Poly in g as it is,
// anything else through its expression; none when it is no polynomial in g
// with rational coefficients.
std::optional<sym::Poly> py_to_poly(const PyValue& v, const sym::Expr& g);
// The text of a str, the name of a symbol Expr; Type "a variable is expected" otherwise.
Result<std::string> py_to_symbol_name(const PyValue& v);

PyError type_error_text(std::string_view text);
// The first argument, or Type "sympy.{}() missing an argument".
PyResult sym_first_arg(std::span<const PyValue> args, std::string_view name);

// The floating-point value of an expression, or why there is none.
enum class NumericFailure : std::uint8_t { Undefined = 0, NoValue = 2, Complex = 3 };
struct NumericResult {
  double value = 0.0;
  std::optional<NumericFailure> failure;
  bool ok() const { return !failure; }
};
NumericResult expr_numeric(const sym::Expr& e, const sym::SymbolLookup& lookup);

// The operators on symbolic operands; declined when neither is an Expr or a Poly.
LayerResult sym_binary_op(const PyValue& a, const PyValue& b, std::string_view op);
// The module functions by name; Unsupported "sympy.{}" for any other name.
PyResult sym_call(std::string_view name, std::span<const PyValue> args);

// Equality of an Expr with a number or an Expr, and of two Polys.
bool symbolic_equal(const PyValue& a, const PyValue& b);

}  // namespace pysym
}  // namespace dwem
