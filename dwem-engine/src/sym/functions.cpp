// Canonical function applications: exact trigonometric values at rational
// multiples of pi, the special arguments of the inverse and hyperbolic
// functions, exp, log and Abs, and the minus sign that odd and even functions
// pull out of their argument.
#include <optional>

#include "sym/canonical.h"
#include "sym/power.h"

namespace dwem::sym {

namespace {

bool is_rational(const Expr& x, long num, long den = 1) {
  return x.is(ExprKind::Rational) && x.rational_value() == BigRational(num, den);
}

// k with x = k*pi, for x = pi, c*pi or 0.
std::optional<BigRational> pi_coefficient(const Expr& x) {
  if (x.is(ExprKind::Pi)) return BigRational(1);
  if (x.is_zero()) return BigRational(0);
  // Only a product of exactly two factors with the rational one first matches: 2/3*pi gives 2/3,
  // while 2*pi*x has three factors and yields none.
  if (x.is(ExprKind::Mul) && x.args().size() == 2 && x.args()[0].is(ExprKind::Rational) &&
      x.args()[1].is(ExprKind::Pi))
    return x.args()[0].rational_value();
  return std::nullopt;
}

Expr pi_over(long n) { return expr_div(Expr::pi(), Expr::integer(n)); }

enum class Parity { Even, Odd };

// f(-y) = f(y) or -f(y) when the argument carries a minus sign.
std::optional<Expr> minus_rule(FuncId id, const Expr& x, Parity parity) {
  std::optional<Expr> y = extract_minus_sign(x);
  if (!y) return std::nullopt;
  // Going back through expr_func lets y meet the whole rule set again. The recursion ends because
  // extract_minus_sign flips x only into a y that has no minus sign or that orders before x, so
  // the two cannot swap forever.
  Expr fy = expr_func(id, std::move(*y));
  return parity == Parity::Even ? fy : expr_neg(std::move(fy));
}

std::optional<Expr> trigonometric(FuncId id, const Expr& x) {
  if (std::optional<BigRational> k = pi_coefficient(x)) {
    std::optional<Expr> s = exact_sin_pi(*k);
    // cos(k*pi) is sin((k + 1/2)*pi): for k = 1/3 the shifted 5/6 folds to 1/6 and gives 1/2. The
    // shift maps the exact angles onto themselves, so s and c are found together or not at all.
    std::optional<Expr> c = exact_sin_pi(*k + BigRational(1, 2));
    if (s && c) {
      switch (id) {
        case FuncId::Sin: return *s;
        case FuncId::Cos: return *c;
        // A zero denominator is answered with zoo before any division: tan at k = 1/2 has c = 0.
        case FuncId::Tan: return c->is_zero() ? Expr::zoo() : expr_div(*s, *c);
        case FuncId::Sec: return c->is_zero() ? Expr::zoo() : expr_div(Expr::integer(1), *c);
        case FuncId::Csc: return s->is_zero() ? Expr::zoo() : expr_div(Expr::integer(1), *s);
        default: return s->is_zero() ? Expr::zoo() : expr_div(*c, *s);  // cot
      }
    }
  }
  // Multiples of pi without an exact value also get here, so sin(-pi/5) can still lose its minus
  // sign.
  const bool even = id == FuncId::Cos || id == FuncId::Sec;
  return minus_rule(id, x, even ? Parity::Even : Parity::Odd);
}

std::optional<Expr> evaluate(FuncId id, const Expr& x) {
  switch (id) {
    case FuncId::Sin:
    case FuncId::Cos:
    case FuncId::Tan:
    case FuncId::Sec:
    case FuncId::Csc:
    case FuncId::Cot: return trigonometric(id, x);
    case FuncId::Asin:
      if (x.is_zero()) return Expr();
      if (x.is_one()) return pi_over(2);
      if (is_rational(x, -1)) return expr_neg(pi_over(2));
      return minus_rule(id, x, Parity::Odd);
    case FuncId::Acos:
      if (x.is_zero()) return pi_over(2);
      if (x.is_one()) return Expr();
      if (is_rational(x, -1)) return Expr::pi();
      // acos is neither even nor odd (acos(-x) = pi - acos(x)), so a minus sign stays inside its
      // argument.
      return std::nullopt;
    case FuncId::Atan:
      if (x.is_zero()) return Expr();
      if (x.is_one()) return pi_over(4);
      if (is_rational(x, -1)) return expr_neg(pi_over(4));
      return minus_rule(id, x, Parity::Odd);
    case FuncId::Sinh:
    case FuncId::Tanh:
      if (x.is_zero()) return Expr();
      return minus_rule(id, x, Parity::Odd);
    case FuncId::Cosh:
      if (x.is_zero()) return Expr::integer(1);
      return minus_rule(id, x, Parity::Even);
    case FuncId::Exp:
      if (x.is_zero()) return Expr::integer(1);
      if (x.is_one()) return Expr::e();
      if (x.is(ExprKind::Func) && x.func() == FuncId::Log) return x.arg();
      return std::nullopt;
    case FuncId::Log:
      if (x.is_one()) return Expr();
      if (x.is_zero()) return Expr::zoo();
      if (x.is(ExprKind::E)) return Expr::integer(1);
      if (x.is(ExprKind::Func) && x.func() == FuncId::Exp) return x.arg();
      return std::nullopt;
    case FuncId::Abs:
      if (x.is(ExprKind::Rational)) return Expr::rational(abs(x.rational_value()));
      if (std::optional<Expr> r = minus_rule(id, x, Parity::Even)) return r;
      if (x.is(ExprKind::Func) && x.func() == FuncId::Abs) return x;
      // For a real base an even integer power is never negative, so x**2 needs no Abs around it.
      // is_integer is tested first because rational_value is valid only for a Rational.
      if (x.is(ExprKind::Pow) && x.exponent().is_integer() &&
          mpz_even_p(x.exponent().rational_value().get_num().get_mpz_t()) != 0)
        return x;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Expr expr_func(FuncId id, Expr x) {
  // Infinite and undefined arguments are settled before evaluate, whose rules therefore never meet
  // them: log and Abs of zoo stay infinite, the other functions have no value there.
  if (x.is(ExprKind::Zoo)) return id == FuncId::Log || id == FuncId::Abs ? Expr::zoo() : Expr::nan();
  if (x.is(ExprKind::Nan)) return Expr::nan();
  if (std::optional<Expr> value = evaluate(id, x)) return std::move(*value);
  return Expr::make_func_node(id, std::move(x));
}

// sin(q*pi), found by folding q into [0, 1/2] while tracking the sign. For q = -17/4, whole
// becomes -4, then -2; r is -1/4, then 7/4; the half turn sets sign to -1 and r to 3/4; the
// reflection gives 1/4, so the result is -sqrt(2)/2.
std::optional<Expr> exact_sin_pi(const BigRational& q) {
  // r = q mod 2 in [0, 2), by truncating division then a shift.
  BigInt whole;
  mpz_tdiv_q(whole.get_mpz_t(), q.get_num().get_mpz_t(), q.get_den().get_mpz_t());
  mpz_tdiv_q_2exp(whole.get_mpz_t(), whole.get_mpz_t(), 1);  // truncated q / 2 as an integer
  BigRational r = q - BigRational(whole * 2);
  // Truncation rounds toward zero, so r has the sign of q and lies in (-2, 2); a single shift is
  // enough.
  if (sgn(r) < 0) r += 2;
  std::int64_t sign = 1;
  if (r >= 1) {
    sign = -1;
    r -= 1;
  }
  // sin(pi - t) = sin(t), which leaves only the first quadrant to look up.
  if (r > BigRational(1, 2)) r = 1 - r;

  Expr value;
  if (sgn(r) == 0) {
    value = Expr();
  } else if (r == BigRational(1, 6)) {
    value = Expr::rational(BigRational(1, 2));
  } else if (r == BigRational(1, 4)) {
    value = mul_flatten({expr_pow(Expr::integer(2), Expr::rational(BigRational(1, 2))),
                         expr_pow(Expr::integer(2), Expr::integer(-1))});
  } else if (r == BigRational(1, 3)) {
    value = mul_flatten({expr_pow(Expr::integer(3), Expr::rational(BigRational(1, 2))),
                         expr_pow(Expr::integer(2), Expr::integer(-1))});
  } else if (r == BigRational(1, 2)) {
    value = Expr::integer(1);
  } else {
    return std::nullopt;
  }
  return mul_flatten({Expr::integer(sign), std::move(value)});
}

bool has_minus_sign(const Expr& x) {
  auto [c, rest] = split_coeff(x);
  if (sgn(c) < 0) return true;
  if (!x.is(ExprKind::Add)) return false;
  for (const Expr& t : x.args()) {
    // The rational term does not decide: 1 - x is judged by -x and x - 1 by x, so just one of the
    // two carries the sign.
    if (t.is(ExprKind::Rational)) continue;
    return sgn(split_coeff(t).first) < 0;
  }
  return false;
}

std::optional<Expr> extract_minus_sign(const Expr& x) {
  if (!has_minus_sign(x)) return std::nullopt;
  Expr y = mul_flatten({Expr::integer(-1), x});
  // Both x and -x can carry a sign when negating a sum changes which term comes first. Only the
  // one that orders later is then flipped, so both end in the same form.
  if (has_minus_sign(y) && expr_cmp(y, x) > 0) return std::nullopt;
  return y;
}

}  // namespace dwem::sym
