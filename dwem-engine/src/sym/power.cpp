// Canonical powers and exact rational powers. An exact power is computed only
// when its result stays within `kMaxExactPowerBits`; beyond that the power is
// kept as an unevaluated Pow, which is always a correct answer.
#include "sym/power.h"

#include <algorithm>
#include <bit>

#include "sym/canonical.h"

namespace dwem::sym {

namespace {

const BigRational& half() {
  static const BigRational kHalf(1, 2);
  return kHalf;
}

bool is_even_integer(const Expr& e) {
  if (!e.is_integer()) return false;
  return mpz_even_p(e.rational_value().get_num().get_mpz_t()) != 0 && sgn(e.rational_value()) != 0;
}

// Bits needed by the larger of numerator and denominator; the power's size
// grows with |n| times this.
std::uint64_t ratio_bits(const BigRational& a) {
  return std::max(bigint_bit_length(a.get_num()), bigint_bit_length(a.get_den()));
}

// a**n exactly (n may be negative, a nonzero) or none when it would be too large.
std::optional<BigRational> bounded_power(const BigRational& a, std::int64_t n) {
  const std::uint64_t mag = n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::uint64_t bits = ratio_bits(a);
  // |a| = 1 (bits 1) never grows; otherwise |n| * (bits - 1) bounds the result's size from below.
  if (bits > 1 && mag > kMaxExactPowerBits / (bits - 1)) return std::nullopt;
  BigRational base = n < 0 ? BigRational(a.get_den(), a.get_num()) : a;
  base.canonicalize();  // moves a negative sign to the numerator
  BigInt num, den;
  // mag fits an unsigned long here unless |a| is 1, where the power is 1 or -1.
  if (bits <= 1) {
    const bool negative = sgn(base) < 0 && (mag & 1) != 0;
    return BigRational(negative ? -1 : 1);
  }
  mpz_pow_ui(num.get_mpz_t(), base.get_num().get_mpz_t(), static_cast<unsigned long>(mag));
  mpz_pow_ui(den.get_mpz_t(), base.get_den().get_mpz_t(), static_cast<unsigned long>(mag));
  return BigRational(num, den);  // powers of coprime integers stay coprime
}

// The trial divisors of `split_power_factor`, 2 to 99999.
constexpr unsigned long kTrialLimit = 100000;

// Above this size a number is first reduced to its common factor with the
// product of the primes below the trial limit: one gcd instead of a division
// by each of the hundred thousand candidates, which for a number of a
// million bits (an exact power such as 7**262144 + 1) takes seconds.
constexpr std::uint64_t kTrialGcdBits = 16384;

const BigInt& trial_primorial() {
  static const BigInt product = [] {
    BigInt p;
    mpz_primorial_ui(p.get_mpz_t(), kTrialLimit - 1);
    return p;
  }();
  return product;
}

BigRational floor_div(const BigInt& p, const BigInt& q, BigInt& remainder) {
  BigInt n;
  mpz_fdiv_qr(n.get_mpz_t(), remainder.get_mpz_t(), p.get_mpz_t(), q.get_mpz_t());
  return BigRational(n);
}

}  // namespace

BigRational small_rational(std::int64_t num, std::uint64_t den) {
  BigRational q(bigint_from_i64(num), bigint_from_u64(den));
  q.canonicalize();
  return q;
}

std::pair<BigInt, BigInt> split_power_factor(const BigInt& n, std::uint32_t q) {
  BigInt t = n;
  BigInt s = 1;
  BigInt p;
  // Only a prime can contribute: the primes of a composite candidate are
  // taken out before it is reached, leaving fewer than q of each. So a
  // candidate that does not divide the common factor g contributes nothing.
  const bool large = bigint_bit_length(t) > kTrialGcdBits;
  BigInt g;
  if (large) mpz_gcd(g.get_mpz_t(), t.get_mpz_t(), trial_primorial().get_mpz_t());
  for (unsigned long i = 2; i < kTrialLimit; ++i) {
    if (mpz_cmp_ui(t.get_mpz_t(), i * i) < 0 || (large && g == 1)) break;
    if (mpz_divisible_ui_p((large ? g : t).get_mpz_t(), i) == 0) continue;
    if (large) mpz_divexact_ui(g.get_mpz_t(), g.get_mpz_t(), i);
    // i**q is at least 2**(q * (bits(i) - 1)); when that passes t it cannot divide it.
    const std::uint64_t low_bits = static_cast<std::uint64_t>(q) * (std::bit_width(i) - 1);
    if (low_bits > bigint_bit_length(t)) continue;
    // All factors i at once (dividing by i**q one at a time is quadratic in
    // the size of a large power such as 3**500000); the q-th powers among
    // them go to s and the rest stays in t.
    mpz_set_ui(p.get_mpz_t(), i);
    const mp_bitcnt_t k = mpz_remove(t.get_mpz_t(), t.get_mpz_t(), p.get_mpz_t());
    mpz_ui_pow_ui(p.get_mpz_t(), i, k % q);
    t *= p;
    mpz_ui_pow_ui(p.get_mpz_t(), i, k / q);
    s *= p;
  }
  BigInt w;
  if (mpz_root(w.get_mpz_t(), t.get_mpz_t(), q) != 0) {
    s *= w;
    t = 1;
  }
  return {s, t};
}

std::optional<Expr> exact_rational_power(const BigRational& a, const BigRational& b) {
  if (b.get_den() == 1) {
    const std::optional<std::int64_t> n = bigint_to_i64(b.get_num());
    if (!n) return std::nullopt;
    if (sgn(a) == 0) return *n > 0 ? Expr() : Expr::zoo();
    std::optional<BigRational> r = bounded_power(a, *n);
    if (!r) return std::nullopt;
    return Expr::rational(*r);
  }

  if (sgn(a) == 0) return sgn(b) > 0 ? Expr() : Expr::zoo();
  if (sgn(a) < 0) return std::nullopt;
  if (bigint_bit_length(b.get_den()) > 32) return std::nullopt;
  const auto q = static_cast<std::uint32_t>(mpz_get_ui(b.get_den().get_mpz_t()));
  BigInt r_big;
  const BigRational n_big = floor_div(b.get_num(), b.get_den(), r_big);
  const std::optional<std::int64_t> n = bigint_to_i64(n_big.get_num());
  if (!n) return std::nullopt;
  std::optional<BigRational> c = bounded_power(a, *n);
  if (!c) return std::nullopt;

  // r < q < 2**32, and X**r <= A: these powers are no larger than a itself.
  const auto r = static_cast<unsigned long>(mpz_get_ui(r_big.get_mpz_t()));
  auto [x1, y1] = split_power_factor(a.get_num(), q);
  auto [x2, y2] = split_power_factor(a.get_den(), q);
  BigInt x1r, x2r;
  mpz_pow_ui(x1r.get_mpz_t(), x1.get_mpz_t(), r);
  mpz_pow_ui(x2r.get_mpz_t(), x2.get_mpz_t(), r);
  BigRational scale(x1r, x2r);
  scale.canonicalize();
  *c *= scale;

  const BigRational e(BigInt(static_cast<unsigned long>(r)), BigInt(static_cast<unsigned long>(q)));
  std::vector<Expr> roots;
  if (y1 != 1) roots.push_back(Expr::make_pow_node(Expr::rational(BigRational(y1)), Expr::rational(e)));
  if (y2 != 1) roots.push_back(Expr::make_pow_node(Expr::rational(BigRational(y2)), Expr::rational(-e)));
  if (roots.empty()) return Expr::rational(*c);
  if (roots.size() == 1) return scale_term(*c, std::move(roots[0]));
  // The numerator's root before the denominator's, assembled as it is.
  return scale_term(*c, Expr::make_mul_node(std::move(roots)));
}

Expr expr_pow(Expr b, Expr e) {
  if (b.is(ExprKind::Nan) || e.is(ExprKind::Nan)) return Expr::nan();
  if (e.is_zero()) return Expr::integer(1);
  if (e.is_one()) return b;
  if (b.is_one()) return b;
  if (b.is(ExprKind::E)) return expr_func(FuncId::Exp, std::move(e));
  if (b.is(ExprKind::Zoo)) {
    if (!e.is(ExprKind::Rational)) return Expr::nan();
    return sgn(e.rational_value()) > 0 ? Expr::zoo() : Expr();
  }
  if (!e.is(ExprKind::Rational)) return Expr::make_pow_node(std::move(b), std::move(e));
  if (b.is(ExprKind::Func) && b.func() == FuncId::Abs && is_even_integer(e)) return expr_pow(b.arg(), std::move(e));

  bool skip_rational_rules = false;
  if (b.is(ExprKind::Pow) && e.rational_value() == half()) {
    const Expr& k = b.exponent();
    if (k.is_integer() && sgn(k.rational_value()) > 0 && is_even_integer(k)) {
      SymbolList symbols;
      expr_free_symbols(b.base(), symbols);
      if (!symbols.empty())
        return expr_pow(expr_func(FuncId::Abs, b.base()), Expr::rational(k.rational_value() / 2));
    }
    skip_rational_rules = true;
  }
  if (!skip_rational_rules) {
    if (b.is(ExprKind::Rational)) {
      if (std::optional<Expr> exact = exact_rational_power(b.rational_value(), e.rational_value())) return *exact;
      if (b.is_zero()) return sgn(e.rational_value()) > 0 ? Expr() : Expr::zoo();
    }
  }
  if (e.is_integer()) {
    if (b.is(ExprKind::Func) && b.func() == FuncId::Exp) return expr_func(FuncId::Exp, expr_mul2(b.arg(), e));
    if (b.is(ExprKind::Pow)) return expr_pow(b.base(), expr_mul2(b.exponent(), e));
    if (b.is(ExprKind::Mul)) {
      std::vector<Expr> factors;
      factors.reserve(b.args().size());
      for (const Expr& f : b.args()) factors.push_back(expr_pow(f, e));
      return mul_flatten(std::move(factors));
    }
  }
  return Expr::make_pow_node(std::move(b), std::move(e));
}

Expr expr_div(Expr num, Expr den) {
  Expr inverse = expr_pow(std::move(den), Expr::integer(-1));
  return mul_flatten({std::move(num), std::move(inverse)});
}

Expr expr_neg(Expr x) { return mul_flatten({Expr::integer(-1), std::move(x)}); }

Expr expr_sqrt(Expr x) { return expr_pow(std::move(x), Expr::rational(half())); }

}  // namespace dwem::sym
