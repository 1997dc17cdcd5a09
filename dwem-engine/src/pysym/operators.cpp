// The five arithmetic operators when an operand is symbolic. A Poly operand
// keeps the result a polynomial while it stays one with rational
// coefficients in its generator; every other combination gives an Expr.
#include <utility>

#include "pysym/values.h"
#include "sym/canonical.h"
#include "sym/power.h"

namespace dwem::pysym {

namespace {

using sym::Expr;

Expr expression_op(Expr l, Expr r, std::string_view op) {
  if (op == "+") return sym::expr_add2(std::move(l), std::move(r));
  if (op == "-") return sym::expr_sub2(std::move(l), std::move(r));
  if (op == "*") return sym::expr_mul2(std::move(l), std::move(r));
  if (op == "/") {
    // Division by the number 0 is complex infinity whatever the numerator (0/0 included).
    if (r.is_zero()) return Expr::zoo();
    return sym::expr_div(std::move(l), std::move(r));
  }
  return sym::expr_pow(std::move(l), std::move(r));
}

// The largest power of a Poly that stays a Poly.
constexpr int kMaxPolyPower = 512;
// Coefficient products that one polynomial product or power may take. The
// exponent bound alone does not bound the work: a power of a power of 512
// would take hours, and so would a loop that squares a polynomial. Beyond
// this the result is the expression, whose product or power stays unexpanded.
constexpr double kMaxCoefficientProducts = 1 << 22;

std::size_t coefficient_count(const sym::Poly& p) {
  return p.irrational_coeffs ? p.irrational_coeffs->size() : p.coeffs.size();
}

bool product_too_large(const sym::Poly& a, const sym::Poly& b) {
  return static_cast<double>(coefficient_count(a)) * static_cast<double>(coefficient_count(b)) >
         kMaxCoefficientProducts;
}

// Repeated multiplication by p of degree d: step k multiplies k*d + 1 coefficients by d + 1.
bool power_too_large(const sym::Poly& p, std::uint32_t n) {
  const double count = static_cast<double>(coefficient_count(p));
  const double d = count > 0 ? count - 1 : 0;
  const double steps = static_cast<double>(n);
  return count * (d * steps * (steps - 1) / 2 + steps) > kMaxCoefficientProducts;
}

// A power of a polynomial with irrational coefficients keeps unexpanded
// products in its coefficients, and their trees double with each factor: the
// coefficients of (x + y + 1)**n in x hold about 2**n nodes, past the value
// bound from n = 18, while building them all takes hours for n = 256. Each
// factor keeps every coefficient of the power so far inside a term of the
// next (times the leading coefficient, which is not zero), so once the power
// so far is refused, the whole power is: it is refused there, with the same
// error, after the few factors that reached the bound.
PyResult irrational_power(const sym::Poly& p, std::uint32_t n) {
  sym::Poly acc{{BigRational(1)}, p.generator, nullptr};
  for (std::uint32_t i = 0; i < n; ++i) {
    acc = sym::poly_mul(acc, p);
    if (i + 1 < n)
      if (std::optional<PyError> refused = poly_refusal(acc)) return std::move(*refused);
  }
  return poly_result(std::move(acc));
}

std::optional<PyResult> polynomial_op(const PyValue& a, const PyValue& b, std::string_view op) {
  const Expr& g = (a.is(Kind::Poly) ? value_poly(a) : value_poly(b)).generator;
  if (op == "+" || op == "-" || op == "*") {
    std::optional<sym::Poly> pa = py_to_poly(a, g);
    std::optional<sym::Poly> pb;
    if (pa) pb = py_to_poly(b, g);
    if (pa && pb && !(op == "*" && product_too_large(*pa, *pb))) {
      if (op == "+") return poly_result(sym::poly_add(*pa, *pb));
      if (op == "-") return poly_result(sym::poly_add(*pa, sym::poly_neg(*pb)));
      return poly_result(sym::poly_mul(*pa, *pb));
    }
  } else if (op == "**" && a.is(Kind::Poly)) {
    std::optional<Expr> e = py_to_rational(b);
    if (e && e->is_integer() && sgn(e->rational_value()) >= 0 && e->rational_value() <= kMaxPolyPower) {
      const auto n = static_cast<std::uint32_t>(e->rational_value().get_num().get_ui());
      const sym::Poly& p = value_poly(a);
      if (!power_too_large(p, n)) return p.exact() ? poly_result(sym::poly_pow(p, n)) : irrational_power(p, n);
    }
  }
  return std::nullopt;
}

}  // namespace

LayerResult sym_binary_op(const PyValue& a, const PyValue& b, std::string_view op) {
  const bool a_poly = a.is(Kind::Poly);
  const bool b_poly = b.is(Kind::Poly);
  if (a_poly || b_poly) {
    if (std::optional<PyResult> r = polynomial_op(a, b, op)) return std::move(*r);
    DWEM_ASSIGN(Expr l, py_to_expr(a));
    DWEM_ASSIGN(Expr r, py_to_expr(b));
    return expr_result(expression_op(std::move(l), std::move(r), op));
  }
  if (!a.is(Kind::Expr) && !b.is(Kind::Expr)) return std::nullopt;
  std::optional<Expr> l = py_to_rational(a);
  std::optional<Expr> r = py_to_rational(b);
  if (!l || !r) return PyError::type("unsupported operand for " + std::string(op));
  return expr_result(expression_op(std::move(*l), std::move(*r), op));
}

}  // namespace dwem::pysym
