// The symbolic layer's answers to the runtime's seam.
#include "pysym/install.h"

#include "py/symbolic_seam.h"
#include "pysym/values.h"
#include "sym/eval.h"
#include "sym/power.h"
#include "sym/print.h"

namespace dwem {

namespace {

using pysym::value_expr;
using pysym::value_poly;

// t is e itself or a part of it at any depth.
bool contains(const sym::Expr& e, const sym::Expr& t) {
  // Whole nodes are compared, never part of an argument list: with x + y + z held as one sum of
  // three arguments, z is found in it but x + y is not.
  if (e == t) return true;
  switch (e.kind()) {
    case sym::ExprKind::Add:
    case sym::ExprKind::Mul:
      for (const sym::Expr& a : e.args())
        if (contains(a, t)) return true;
      return false;
    case sym::ExprKind::Pow: return contains(e.base(), t) || contains(e.exponent(), t);
    case sym::ExprKind::Func: return contains(e.arg(), t);
    // The remaining kinds have no parts, so the comparison at the top has already settled them.
    default: return false;
  }
}

std::string print(const PyValue& v) {
  return sym::expr_print(v.is(Kind::Poly) ? sym::poly_to_expr(value_poly(v)) : value_expr(v));
}

PyResult negate(const PyValue& v) {
  if (v.is(Kind::Poly)) return pysym::poly_result(sym::poly_neg(value_poly(v)));
  return pysym::expr_result(sym::expr_neg(value_expr(v)));
}

// No symbol gets a value here, so an expression that needs one fails to evaluate. Each evaluation
// failure becomes the same type error, whatever its cause.
Result<double> as_float(const PyValue& v) {
  const sym::EvalResult r = sym::expr_eval(value_expr(v), sym::no_symbol_values());
  if (!r.ok()) return PyError::type("Cannot convert expression to float");
  return r.value;
}

std::optional<double> json_number(const PyValue& v) {
  const sym::Expr& e = value_expr(v);
  sym::SymbolList symbols;
  sym::expr_free_symbols(e, symbols);
  // Free symbols are ruled out before evaluation, so a number is given only for a constant
  // expression. Both refusals are an empty optional, not an error.
  if (!symbols.empty()) return std::nullopt;
  const sym::EvalResult r = sym::expr_eval(e, sym::no_symbol_values());
  if (!r.ok()) return std::nullopt;
  return r.value;
}

std::optional<BigRational> expr_rational(const PyValue& v) {
  const sym::Expr& e = value_expr(v);
  // Looks only at the top node and evaluates nothing: pi, or a sum still held as a sum, gives an
  // empty optional even if a float could be computed for it.
  if (!e.is(sym::ExprKind::Rational)) return std::nullopt;
  return e.rational_value();
}

PyResult to_expr(const PyValue& v) {
  DWEM_ASSIGN(sym::Expr e, pysym::py_to_expr(v));
  return pysym::py_from_expr(std::move(e));
}

PyResult subs(const PyValue& e, const SubsPairs& pairs) {
  sym::SubsPairs exprs;
  exprs.reserve(pairs.size());
  // The replacement values must already be Expr values, because value_expr reads them without the
  // conversion that to_expr does. The pairs keep the caller's order.
  for (const auto& [name, value] : pairs) exprs.emplace_back(name, value_expr(value));
  return pysym::expr_result(sym::expr_subs(value_expr(e), exprs));
}

// The poly_coefficients entry spells out its return type because a lambda would otherwise deduce a
// copy. The reference it gives points into the polynomial, so it must not be used after that value
// is gone.
const SymbolicServices kServices = {
    .expr_print = print,
    .expr_truthy = [](const PyValue& v) { return !value_expr(v).is_zero(); },
    .poly_repr = [](const PyValue& v) { return sym::poly_repr(value_poly(v)); },
    .poly_truthy = [](const PyValue& v) { return !value_poly(v).is_zero(); },
    .binary_op = pysym::sym_binary_op,
    .call = pysym::sym_call,
    .negate = negate,
    .equal = pysym::symbolic_equal,
    .as_float = as_float,
    .json_number = json_number,
    .expr_rational = expr_rational,
    .expr_contains = [](const PyValue& e, const PyValue& t) { return contains(value_expr(e), value_expr(t)); },
    .to_symbol_name = pysym::py_to_symbol_name,
    .to_expr = to_expr,
    .subs = subs,
    .poly_has_irrational_coefficients = [](const PyValue& p) { return !value_poly(p).exact(); },
    .poly_coefficients = [](const PyValue& p) -> const std::vector<BigRational>& { return value_poly(p).coeffs; },
    .poly_diff = [](const PyValue& p) { return pysym::py_from_poly(sym::poly_diff(value_poly(p))); },
    .poly_monic = [](const PyValue& p) { return pysym::py_from_poly(sym::poly_monic(value_poly(p))); },
    .poly_eval = [](const PyValue& p, const BigRational& x) {
      // Evaluation stays in exact fractions: x**2 + 1 at 1/2 gives the rational 5/4, with no
      // rounding.
      return pysym::py_from_expr(sym::Expr::rational(sym::poly_eval(value_poly(p).coeffs, x)));
    },
};

}  // namespace

void install_symbolic_runtime() { install_symbolic_services(kServices); }

}  // namespace dwem
