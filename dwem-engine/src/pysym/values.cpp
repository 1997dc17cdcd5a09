/*
 * Carries symbolic expressions and polynomials between the runtime's values and the symbolic
 * layer. Results meant to be kept go out through expr_result or poly_result, which measure depth
 * and tree size before wrapping; py_from_expr and py_from_poly wrap without measuring. Operands
 * come in through py_to_rational, on which py_to_expr, py_to_poly and symbolic_equal build by
 * adding their own treatment of a Poly and of kinds it rejects.
 */
#include "pysym/values.h"

#include <cmath>
#include <variant>

#include "py/fraction.h"

namespace dwem::pysym {

PyValue py_from_expr(sym::Expr e) { return PyValue::adopt(Kind::Expr, new ExprObject(std::move(e))); }
PyValue py_from_poly(sym::Poly p) { return PyValue::adopt(Kind::Poly, new PolyObject(std::move(p))); }

namespace {

// The refusal of an expression too deep or too large to keep, if any;
// `budget` is what is left of the tree size.
std::optional<PyError> refusal(const sym::Expr& e, std::uint64_t& budget) {
  // Depth is a stored field, so it can be tested without a walk; it comes first because
  // expr_tree_size recurses as deep as the expression.
  if (e.depth() > kMaxValueDepth) return PyError::unsupported("expression too deep");
  const std::uint64_t size = sym::expr_tree_size(e, budget);
  if (size > budget) return PyError::unsupported("expression too large");
  // What is left carries over to the caller's next expression: with 100 left, sizes 60 and 50
  // leave 40 after the first and refuse the second.
  budget -= size;
  return std::nullopt;
}

}  // namespace

PyResult expr_result(sym::Expr e) {
  std::uint64_t budget = kMaxValueTree;
  if (std::optional<PyError> r = refusal(e, budget)) return std::move(*r);
  return py_from_expr(std::move(e));
}

std::optional<PyError> poly_refusal(const sym::Poly& p) {
  std::uint64_t budget = kMaxValueTree;
  // Without this list nothing is measured; with it, all the coefficient expressions draw on one
  // budget, so many medium ones are refused just as one huge one is.
  if (p.irrational_coeffs)
    for (const sym::Expr& c : *p.irrational_coeffs)
      if (std::optional<PyError> r = refusal(c, budget)) return r;
  return std::nullopt;
}

PyResult poly_result(sym::Poly p) {
  if (std::optional<PyError> r = poly_refusal(p)) return std::move(*r);
  return py_from_poly(std::move(p));
}

std::optional<sym::Expr> py_to_rational(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Bool: return sym::Expr::integer(v.as_bool() ? 1 : 0);
    case Kind::Int: return sym::Expr::integer(v.as_int());
    case Kind::BigInt: return sym::Expr::rational(BigRational(v.as_bigint()));
    case Kind::Fraction: return sym::Expr::rational(v.as_fraction());
    case Kind::Float: {
      if (!std::isfinite(v.as_float())) return std::nullopt;
      Result<BigRational> q = float_to_ratio(v.as_float());
      if (!q.ok()) return std::nullopt;
      // 0.5 becomes 1/2, but 0.1 becomes the binary fraction it stores, which is not 1/10.
      return sym::Expr::rational(*q);
    }
    case Kind::Expr: return value_expr(v);
    default: return std::nullopt;
  }
}

Result<sym::Expr> py_to_expr(const PyValue& v) {
  if (v.is(Kind::Poly)) return sym::poly_to_expr(value_poly(v));
  if (std::optional<sym::Expr> e = py_to_rational(v)) return std::move(*e);
  return type_error_text("cannot use " + std::string(type_name(v.kind())) + " as an expression");
}

std::optional<sym::Poly> py_to_poly(const PyValue& v, const sym::Expr& g) {
  // A Poly in another generator is converted through its expression, as any
  // other operand is.
  if (v.is(Kind::Poly) && value_poly(v).generator_name() == g.symbol_name()) return value_poly(v);
  std::optional<sym::Expr> e;
  if (v.is(Kind::Poly))
    e = sym::poly_to_expr(value_poly(v));
  else
    e = py_to_rational(v);
  if (!e) return std::nullopt;
  std::variant<sym::Poly, sym::PolyFailure> p = sym::expr_to_poly(*e, g);
  // The reason for the failure is dropped; callers learn only that there is no polynomial.
  if (std::holds_alternative<sym::PolyFailure>(p)) return std::nullopt;
  return std::get<sym::Poly>(std::move(p));
}

Result<std::string> py_to_symbol_name(const PyValue& v) {
  if (v.is(Kind::Str)) return std::string(v.as_str());
  if (v.is(Kind::Expr) && value_expr(v).is(sym::ExprKind::Symbol)) return value_expr(v).symbol_name();
  return type_error_text("a variable is expected");
}

PyError type_error_text(std::string_view text) { return PyError::type(std::string(text)); }

PyResult sym_first_arg(std::span<const PyValue> args, std::string_view name) {
  if (args.empty()) return type_error_text("sympy." + std::string(name) + "() missing an argument");
  return args[0];
}

namespace {

// Poly equality: the generator, the rational coefficients, and the
// coefficient expressions (the same shared list, or equal item by item).
bool polys_equal(const sym::Poly& a, const sym::Poly& b) {
  if (a.generator_name() != b.generator_name() || a.coeffs != b.coeffs) return false;
  // Past this line both lists exist, so the next one may dereference them.
  if (!a.irrational_coeffs || !b.irrational_coeffs) return !a.irrational_coeffs && !b.irrational_coeffs;
  return a.irrational_coeffs == b.irrational_coeffs || *a.irrational_coeffs == *b.irrational_coeffs;
}

}  // namespace

bool symbolic_equal(const PyValue& a, const PyValue& b) {
  // A Poly equals only another Poly, even when an Expr on the other side spells the same
  // polynomial.
  if (a.is(Kind::Poly) || b.is(Kind::Poly))
    return a.is(Kind::Poly) && b.is(Kind::Poly) && polys_equal(value_poly(a), value_poly(b));
  std::optional<sym::Expr> x = py_to_rational(a);
  std::optional<sym::Expr> y = py_to_rational(b);
  // True equals 1 and 0.5 equals 1/2 here, since both sides become exact expressions; a kind
  // without a conversion equals nothing.
  return x && y && *x == *y;
}

}  // namespace dwem::pysym
