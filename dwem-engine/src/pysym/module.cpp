// The functions of the symbolic module, answered by name.
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "py/arith.h"
#include "py/convert.h"
#include "pysym/values.h"
#include "sym/power.h"
#include "symparse/formula.h"

namespace dwem::pysym {

namespace {

using sym::Expr;
using sym::FuncId;

// Functions of one argument that sym_call finds by a linear search on the name. A name added here
// needs no other change in this dispatch, as long as expr_func accepts its id.
constexpr std::pair<std::string_view, FuncId> kFunctions[] = {
    {"Abs", FuncId::Abs},   {"sin", FuncId::Sin},   {"cos", FuncId::Cos},   {"tan", FuncId::Tan},
    {"sec", FuncId::Sec},   {"csc", FuncId::Csc},   {"cot", FuncId::Cot},   {"exp", FuncId::Exp},
    {"log", FuncId::Log},   {"asin", FuncId::Asin}, {"acos", FuncId::Acos}, {"atan", FuncId::Atan},
    {"sinh", FuncId::Sinh}, {"cosh", FuncId::Cosh}, {"tanh", FuncId::Tanh},
};

// Plain numbers are converted directly and everything else goes through expr_numeric. A failed
// evaluation is not raised as an error but returned as NaN, so N() of an expression with a free
// symbol is NaN. Errors from the conversions themselves still reach the caller.
PyResult numeric_value(const PyValue& x) {
  if (x.is(Kind::Int) || x.is(Kind::Float)) {
    DWEM_ASSIGN(const double d, py_as_float(x));
    return py_float_new(d);
  }
  DWEM_ASSIGN(const Expr e, py_to_expr(x));
  const NumericResult r = expr_numeric(e, sym::no_symbol_values());
  if (r.ok()) return py_float_new(r.value);
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Only the fact that the result is complex is kept, not its parts: a logarithm of a negative
  // number gives a complex value with both parts NaN.
  if (r.failure == NumericFailure::Complex) return py_complex_new(kNaN, kNaN);
  return py_float_new(kNaN);
}

// Text that cannot be parsed becomes a value error carrying the parser's own message. A Poly is
// returned as it is, before the conversion to Expr could take away its polynomial form.
PyResult formula_value(const PyValue& x) {
  if (x.is(Kind::Str)) {
    sym::FormulaResult r = sym::parse_formula(x.as_str());
    if (std::holds_alternative<std::string>(r)) return PyError::value(std::get<std::string>(std::move(r)));
    return expr_result(std::get<Expr>(std::move(r)));
  }
  if (x.is(Kind::Poly)) return x;
  DWEM_ASSIGN(Expr e, py_to_expr(x));
  return expr_result(std::move(e));
}

// A repeat count of diff(): the float truncated toward zero, as an unsigned
// 64-bit count (0 for a negative count or NaN, saturated above).
std::uint64_t repeat_count(double c) {
  // NaN needs its own test because it compares false with everything and would otherwise reach the
  // cast, which is undefined for it. A count of -0.5 gives 0 and 2.9 gives 2.
  if (std::isnan(c) || c < 0.0) return 0;
  // The literal rounds to the largest double below 2**64, which is 2**64 - 2048. So 2**64 itself
  // already saturates, and each value that reaches the cast fits in 64 bits.
  if (c > 1.844674407370955e19) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(c);
}

// After the expression come variables, each with an optional count behind it: diff(f, x, 2, y)
// differentiates twice by x and then once by y. Each step works on the result of the one before,
// and the first error ends the call.
PyResult derivative(std::span<const PyValue> args) {
  DWEM_ASSIGN(const PyValue f, sym_first_arg(args, "diff"));
  DWEM_ASSIGN(Expr e, py_to_expr(f));
  if (args.size() < 2) return type_error_text("diff() needs a variable");
  for (std::size_t i = 1; i < args.size(); ++i) {
    DWEM_ASSIGN(const std::string var, py_to_symbol_name(args[i]));
    std::uint64_t n = 1;
    // Only a plain Int or Float is taken as a count, and the extra increment below keeps it from
    // being read as the next variable. A count of 0 asks for no differentiation.
    if (i + 1 < args.size() && (args[i + 1].is(Kind::Int) || args[i + 1].is(Kind::Float))) {
      DWEM_ASSIGN(const double c, py_as_float(args[i + 1]));
      n = repeat_count(c);
      ++i;
    }
    // Each repetition differentiates once more; the work is bounded by the
    // size of what the derivatives build, not by the count.
    std::optional<Expr> d = sym::sym_diff_repeated(e, var, n);
    if (!d) return PyError::unsupported("derivative too large");
    e = std::move(*d);
    if (e.depth() > kMaxValueDepth) break;  // refused below
  }
  return expr_result(std::move(e));
}

PyError too_large_polynomial() { return PyError::unsupported("polynomial too large"); }

// A Poly argument is moved to the new generator. Other values are first tried as a polynomial with
// rational coefficients, and only an irrational coefficient leads on to the second attempt with
// coefficients held as expressions.
PyResult polynomial(std::span<const PyValue> args) {
  DWEM_ASSIGN(const PyValue first, sym_first_arg(args, "Poly"));
  if (args.size() < 2) return PyError::unsupported("Poly without a generator");
  DWEM_ASSIGN(const std::string name, py_to_symbol_name(args[1]));
  const Expr g = Expr::symbol(name);
  if (first.is(Kind::Poly)) {
    const sym::Poly& p = value_poly(first);
    // The coefficients stay in place and only the generator changes: x**2 + 1 given with y becomes
    // y**2 + 1.
    sym::Poly renamed = sym::poly_trim(p.coeffs, g);
    // poly_trim receives only the rational coefficients, so the irrational ones must be carried
    // over separately or they would be lost.
    renamed.irrational_coeffs = p.irrational_coeffs;
    return poly_result(std::move(renamed));
  }
  DWEM_ASSIGN(const Expr e, py_to_expr(first));
  std::variant<sym::Poly, sym::PolyFailure> p = sym::expr_to_poly(e, g);
  if (std::holds_alternative<sym::Poly>(p)) return poly_result(std::get<sym::Poly>(std::move(p)));
  switch (std::get<sym::PolyFailure>(p)) {
    case sym::PolyFailure::NotAPolynomial: return PyError::other("PolynomialError");
    case sym::PolyFailure::TooLarge: return too_large_polynomial();
    case sym::PolyFailure::IrrationalCoefficient: break;
  }
  sym::PolyCoeffs c = sym::expr_poly_coeffs(e, name);
  // NotAPolynomial has already returned above, so a failure here is reported as a matter of size.
  if (std::holds_alternative<sym::PolyFailure>(c)) return too_large_polynomial();
  return poly_result(sym::poly_from_coeff_exprs(std::get<std::vector<Expr>>(std::move(c)), g));
}

PyResult sign_of(const PyValue& x) {
  std::optional<Expr> r = py_to_rational(x);
  if (!r) return type_error_text("sign() of this value");
  int s = 0;
  // A rational takes its sign from the exact fraction. Through a double, 1/10**400 would underflow
  // to 0 and lose its sign of 1.
  if (r->is(sym::ExprKind::Rational)) {
    s = sgn(r->rational_value());
  } else {
    const NumericResult v = expr_numeric(*r, sym::no_symbol_values());
    if (!v.ok()) return PyError::unsupported("sign");
    s = v.value > 0.0 ? 1 : v.value < 0.0 ? -1 : 0;
  }
  return py_from_expr(Expr::integer(s));
}

PyResult product(std::span<const PyValue> args) {
  // Starting from the Expr 1 makes prod() of an empty iterable the symbolic 1. The items are
  // multiplied in from left to right, and the first error stops the loop.
  PyValue acc = py_from_expr(Expr::integer(1));
  DWEM_ASSIGN(const PyValue iterable, sym_first_arg(args, "prod"));
  DWEM_ASSIGN(const std::vector<PyValue> items, py_iter_list(iterable));
  for (const PyValue& item : items) {
    DWEM_ASSIGN(acc, py_mul(acc, item));
  }
  return acc;
}

}  // namespace

// diff, Poly and prod receive the whole argument list, while the other names use only the first
// argument. An unknown name ends in an unsupported error that quotes it.
PyResult sym_call(std::string_view name, std::span<const PyValue> args) {
  if (name == "diff") return derivative(args);
  if (name == "Poly") return polynomial(args);
  if (name == "prod") return product(args);
  for (const auto& [fname, id] : kFunctions) {
    if (name != fname) continue;
    if (args.empty()) return type_error_text("sympy." + std::string(name) + "() missing an argument");
    DWEM_ASSIGN(Expr x, py_to_expr(args[0]));
    return expr_result(sym::expr_func(id, std::move(x)));
  }
  if (name == "N" || name == "S" || name == "sqrt" || name == "sign") {
    // The runtime always passes an argument to these; an empty list is refused all the same.
    if (args.empty()) return type_error_text("sympy." + std::string(name) + "() missing an argument");
    if (name == "N") return numeric_value(args[0]);
    if (name == "S") return formula_value(args[0]);
    if (name == "sign") return sign_of(args[0]);
    // sqrt has no entry in kFunctions because it is built by expr_sqrt and not from a FuncId.
    DWEM_ASSIGN(Expr x, py_to_expr(args[0]));
    return expr_result(sym::expr_sqrt(std::move(x)));
  }
  return PyError::unsupported("sympy." + std::string(name));
}

}  // namespace dwem::pysym
