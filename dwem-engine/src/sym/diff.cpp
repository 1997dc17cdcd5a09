// Differentiation by a symbol: sum, product and chain rules, with the outer
// derivatives of the fifteen functions, all built through the canonical
// constructors.
#include "sym/canonical.h"
#include "sym/eval.h"
#include "sym/power.h"

namespace dwem::sym {

namespace {

Expr one() { return Expr::integer(1); }
Expr func(FuncId id, const Expr& a) { return expr_func(id, a); }

// f'(a) of the function with that id.
Expr outer_derivative(FuncId id, const Expr& a) {
  const Expr minus_half = Expr::rational(BigRational(-1, 2));
  switch (id) {
    case FuncId::Sin: return func(FuncId::Cos, a);
    case FuncId::Cos: return expr_neg(func(FuncId::Sin, a));
    // Written in tan itself, so that further derivatives remain polynomials in tan times the
    // derivatives of the argument.
    case FuncId::Tan: return expr_add2(one(), expr_pow(func(FuncId::Tan, a), Expr::integer(2)));
    case FuncId::Sec: return expr_mul2(func(FuncId::Sec, a), func(FuncId::Tan, a));
    case FuncId::Csc: return expr_neg(expr_mul2(func(FuncId::Cot, a), func(FuncId::Csc, a)));
    case FuncId::Cot: return expr_neg(expr_add2(one(), expr_pow(func(FuncId::Cot, a), Expr::integer(2))));
    case FuncId::Asin: return expr_pow(expr_sub2(one(), expr_pow(a, Expr::integer(2))), minus_half);
    case FuncId::Acos: return expr_neg(expr_pow(expr_sub2(one(), expr_pow(a, Expr::integer(2))), minus_half));
    case FuncId::Atan: return expr_pow(expr_add2(one(), expr_pow(a, Expr::integer(2))), Expr::integer(-1));
    case FuncId::Sinh: return func(FuncId::Cosh, a);
    case FuncId::Cosh: return func(FuncId::Sinh, a);
    case FuncId::Tanh: return expr_sub2(one(), expr_pow(func(FuncId::Tanh, a), Expr::integer(2)));
    case FuncId::Exp: return func(FuncId::Exp, a);
    case FuncId::Log: return expr_pow(a, Expr::integer(-1));
    // a/Abs(a), which is the sign of a for real a other than 0.
    case FuncId::Abs: return expr_mul2(a, expr_pow(func(FuncId::Abs, a), Expr::integer(-1)));
  }
  return Expr::nan();
}

}  // namespace

Expr sym_diff(const Expr& x, std::string_view var) {
  switch (x.kind()) {
    case ExprKind::Symbol: return x.symbol_name() == var ? one() : Expr();
    case ExprKind::Rational:
    case ExprKind::Pi:
    case ExprKind::E: return Expr();
    case ExprKind::Zoo:
    // nan holds for any variable, even though zoo and nan contain no symbol.
    case ExprKind::Nan: return Expr::nan();
    case ExprKind::Add: {
      std::vector<Expr> terms;
      terms.reserve(x.args().size());
      for (const Expr& t : x.args()) terms.push_back(sym_diff(t, var));
      return add_flatten(std::move(terms));
    }
    case ExprKind::Mul: {
      const std::vector<Expr>& f = x.args();
      std::vector<Expr> contributions;
      for (std::size_t j = 0; j < f.size(); ++j) {
        Expr d = sym_diff(f[j], var);
        // A factor without the variable adds nothing. For 3*x*y by x only j = 1 contributes,
        // multiplying 3, y and 1 into 3*y; if no factor contributes, the empty list sums to 0.
        if (d.is_zero()) continue;
        std::vector<Expr> factors;
        factors.reserve(f.size());
        for (std::size_t i = 0; i < f.size(); ++i)
          if (i != j) factors.push_back(f[i]);
        factors.push_back(std::move(d));
        contributions.push_back(mul_flatten(std::move(factors)));
      }
      return add_flatten(std::move(contributions));
    }
    case ExprKind::Pow: {
      const Expr& b = x.base();
      const Expr& e = x.exponent();
      Expr db = sym_diff(b, var);
      Expr de = sym_diff(e, var);
      // A constant exponent takes the plain power rule, which brings in no logarithm: x**3 gives 3
      // * x**2 * 1. A base without the variable gives db = 0 and so a zero factor.
      if (de.is_zero()) return mul_flatten({e, expr_pow(b, expr_add2(e, Expr::integer(-1))), std::move(db)});
      // The general rule is b**e * (e'*log(b) + e*b'/b); for x**x the sum is log(x) + 1.
      Expr s = expr_add2(expr_mul2(std::move(de), func(FuncId::Log, b)), expr_div(expr_mul2(e, std::move(db)), b));
      return mul_flatten({expr_pow(b, e), std::move(s)});
    }
    case ExprKind::Func: {
      Expr da = sym_diff(x.arg(), var);
      // Returning before the outer derivative is built matters beyond the saved work: if that were
      // zoo or nan at a constant argument, multiplying it by 0 would give nan instead of 0.
      if (da.is_zero()) return Expr();
      return mul_flatten({outer_derivative(x.func(), x.arg()), std::move(da)});
    }
  }
  return Expr::nan();
}

std::optional<Expr> sym_diff_repeated(const Expr& x, std::string_view var, std::uint64_t count,
                                      std::uint64_t max_nodes) {
  // With count 0 this handle to x is returned as it is, without measuring its size.
  Expr e = x;
  std::uint64_t built = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // Every further derivative of 0 is 0 (and of nan, nan).
    if (e.is_zero() || e.is(ExprKind::Nan)) return e;
    e = sym_diff(e, var);
    // The sizes add up over all rounds: with max_nodes 100, derivatives of 40, 35 and 30 nodes
    // reach 105 and the third ends the work. Each derivative is complete before it is measured,
    // and the walk that measures it is capped as well.
    built += expr_tree_size(e, max_nodes);
    if (built > max_nodes) return std::nullopt;
  }
  return e;
}

}  // namespace dwem::sym
