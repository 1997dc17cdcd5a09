// Polynomial arithmetic on exact coefficients, and the expansion of an
// expression into coefficient expressions. Exact polynomials take the fast
// path on rationals; a polynomial with irrational coefficients goes through
// its coefficient expressions, so it is never mistaken for zero.
#include "sym/poly.h"

#include <algorithm>

#include "sym/canonical.h"
#include "sym/power.h"
#include "sym/print.h"

namespace dwem::sym {

namespace {

// Keeps the rule that a coefficient list is empty or ends in a nonzero entry; poly_monic divides
// by the last entry on the strength of it.
void trim(std::vector<BigRational>& c) {
  while (!c.empty() && sgn(c.back()) == 0) c.pop_back();
}

// Adds entry by entry up to the longer length and does not trim: leading terms that cancel leave
// zeros at the end, which the caller must remove if it needs a trimmed list.
std::vector<Expr> add_lists(const std::vector<Expr>& a, const std::vector<Expr>& b) {
  std::vector<Expr> r(std::max(a.size(), b.size()));
  for (std::size_t k = 0; k < r.size(); ++k) {
    if (k >= a.size())
      r[k] = b[k];
    else if (k >= b.size())
      r[k] = a[k];
    else
      r[k] = add_flatten({a[k], b[k]});
  }
  return r;
}

}  // namespace

Poly poly_trim(std::vector<BigRational> coeffs, Expr generator) {
  trim(coeffs);
  return Poly{std::move(coeffs), std::move(generator), nullptr};
}

Poly poly_from_coeff_exprs(std::vector<Expr> coeffs, Expr generator) {
  while (!coeffs.empty() && coeffs.back().is_zero()) coeffs.pop_back();
  // An emptied list counts as rational too, so the zero polynomial always comes out exact and
  // irrational_coeffs never holds an empty list from here. The test is repeated on each result, so
  // a polynomial turns exact again once its irrational parts cancel.
  const bool rational =
      std::all_of(coeffs.begin(), coeffs.end(), [](const Expr& c) { return c.is(ExprKind::Rational); });
  if (rational) {
    std::vector<BigRational> q;
    q.reserve(coeffs.size());
    for (const Expr& c : coeffs) q.push_back(c.rational_value());
    return Poly{std::move(q), std::move(generator), nullptr};
  }
  return Poly{{}, std::move(generator), std::make_shared<const std::vector<Expr>>(std::move(coeffs))};
}

std::vector<Expr> poly_coeff_exprs(const Poly& p) {
  // Returns a copy, since the list may be shared between several Poly values; callers are free to
  // change what they get.
  if (p.irrational_coeffs) return *p.irrational_coeffs;
  std::vector<Expr> out;
  out.reserve(p.coeffs.size());
  for (const BigRational& c : p.coeffs) out.push_back(Expr::rational(c));
  return out;
}

Poly poly_add(const Poly& a, const Poly& b) {
  if (!a.exact() || !b.exact())
    return poly_from_coeff_exprs(add_lists(poly_coeff_exprs(a), poly_coeff_exprs(b)), a.generator);
  std::vector<BigRational> r(std::max(a.coeffs.size(), b.coeffs.size()));
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (i < a.coeffs.size()) r[i] += a.coeffs[i];
    if (i < b.coeffs.size()) r[i] += b.coeffs[i];
  }
  // Leading terms can cancel: [1, 0, 1] plus [0, 0, -1] gives [1, 0, 0], trimmed to [1].
  return poly_trim(std::move(r), a.generator);
}

Poly poly_neg(const Poly& p) {
  if (!p.exact()) {
    std::vector<Expr> c = poly_coeff_exprs(p);
    for (Expr& e : c) e = expr_neg(std::move(e));
    return poly_from_coeff_exprs(std::move(c), p.generator);
  }
  std::vector<BigRational> r = p.coeffs;
  for (BigRational& c : r) c = -c;
  // Negation cannot turn a nonzero last entry into zero, so no trim is needed.
  return Poly{std::move(r), p.generator, nullptr};
}

Poly poly_sub(const Poly& a, const Poly& b) { return poly_add(a, poly_neg(b)); }

Poly poly_mul(const Poly& a, const Poly& b) {
  if (!a.exact() || !b.exact()) {
    if (a.is_zero() || b.is_zero()) return Poly{{}, a.generator, nullptr};
    return poly_from_coeff_exprs(coeff_list_mul(poly_coeff_exprs(a), poly_coeff_exprs(b)), a.generator);
  }
  // Without this test an empty operand would break the size below: 0 + 0 - 1 wraps around, and 0 +
  // 3 - 1 would allot two entries for a zero product.
  if (a.coeffs.empty() || b.coeffs.empty()) return Poly{{}, a.generator, nullptr};
  std::vector<BigRational> r(a.coeffs.size() + b.coeffs.size() - 1);
  for (std::size_t i = 0; i < a.coeffs.size(); ++i)
    for (std::size_t j = 0; j < b.coeffs.size(); ++j) r[i + j] += checked_product(a.coeffs[i], b.coeffs[j]);
  return poly_trim(std::move(r), a.generator);
}

Poly poly_pow(const Poly& p, std::uint32_t n) {
  // Starting from the constant 1 makes the power 0 equal to 1 for every p, the zero polynomial
  // included.
  Poly acc{{BigRational(1)}, p.generator, nullptr};
  for (std::uint32_t i = 0; i < n; ++i) acc = poly_mul(acc, p);
  return acc;
}

Poly poly_monic(const Poly& p) {
  if (p.is_zero()) return p;
  if (!p.exact()) {
    std::vector<Expr> c = poly_coeff_exprs(p);
    // A copy, not a reference: the loop moves each entry out of c, the last one too, and would
    // empty the divisor while it is in use.
    const Expr lead = c.back();
    for (Expr& e : c) e = expr_div(std::move(e), lead);
    return poly_from_coeff_exprs(std::move(c), p.generator);
  }
  const BigRational inv = 1 / p.coeffs.back();
  std::vector<BigRational> r = p.coeffs;
  for (BigRational& c : r) c *= inv;
  return poly_trim(std::move(r), p.generator);
}

Poly poly_diff(const Poly& p) {
  if (!p.exact()) {
    const std::vector<Expr> c = poly_coeff_exprs(p);
    std::vector<Expr> r;
    // Starting at 1 drops the constant term. That can remove the only irrational entry: pi + 3*x
    // has the list [pi, 3] and its derivative [3] is exact again.
    for (std::size_t i = 1; i < c.size(); ++i)
      r.push_back(expr_mul2(Expr::rational(BigRational(bigint_from_u64(i))), c[i]));
    return poly_from_coeff_exprs(std::move(r), p.generator);
  }
  // Constants and the zero polynomial end here, which also keeps size() - 1 from wrapping on an
  // empty list.
  if (p.coeffs.size() < 2) return Poly{{}, p.generator, nullptr};
  std::vector<BigRational> r(p.coeffs.size() - 1);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = BigRational(bigint_from_u64(i + 1)) * p.coeffs[i + 1];
  return poly_trim(std::move(r), p.generator);
}

BigRational poly_eval(const std::vector<BigRational>& coeffs, const BigRational& x) {
  BigRational acc(0);
  // Runs from the highest power down: [1, 2, 3] at x = 2 gives 3, then 3*2 + 2 = 8, then 8*2 + 1 =
  // 17. An empty list gives 0.
  for (auto c = coeffs.rbegin(); c != coeffs.rend(); ++c) acc = checked_product(acc, x) + *c;
  return acc;
}

Expr poly_to_expr(const Poly& p) {
  if (p.exact()) return add_flatten(poly_terms(p.coeffs, p.generator));
  std::vector<Expr> terms;
  const std::vector<Expr>& c = *p.irrational_coeffs;
  for (std::size_t k = 0; k < c.size(); ++k) {
    if (c[k].is_zero()) continue;
    terms.push_back(mul_flatten({c[k], expr_pow(p.generator, Expr::rational(BigRational(bigint_from_u64(k))))}));
  }
  return add_flatten(std::move(terms));
}

std::string poly_repr(const Poly& p) {
  return "Poly(" + expr_print(poly_to_expr(p)) + ", " + p.generator_name() + ", domain='" +
         (p.exact() ? "QQ" : "EX") + "')";
}

std::vector<Expr> coeff_list_mul(const std::vector<Expr>& a, const std::vector<Expr>& b) {
  if (a.empty() || b.empty()) return {};
  // Each entry starts as the rational zero that Expr() builds, so products can be added to it
  // directly. The result is not trimmed, and no budget limits the work, unlike in Expander::mul.
  std::vector<Expr> r(a.size() + b.size() - 1);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) r[i + j] = add_flatten({r[i + j], mul_flatten({a[i], b[j]})});
  return r;
}

namespace {

// Nodes of e as a tree, without the rationals' sizes, stopping past `cap`.
std::uint64_t count_nodes(const Expr& e, std::uint64_t cap) {
  std::uint64_t n = 1;
  auto visit = [&](const Expr& c) {
    // The child gets only what is left of the cap. Since n <= cap is tested first, the subtraction
    // cannot wrap, and the total never exceeds cap + 1.
    if (n <= cap) n += count_nodes(c, cap - n);
  };
  switch (e.kind()) {
    case ExprKind::Add:
    case ExprKind::Mul:
      for (const Expr& t : e.args()) visit(t);
      break;
    case ExprKind::Pow:
      visit(e.base());
      visit(e.exponent());
      break;
    case ExprKind::Func: visit(e.arg()); break;
    default: break;
  }
  return n;
}

// The expansion of expr_poly_coeffs with its work counted: every product and
// sum it builds is charged its tree size, up to 1000 nodes a piece (counting
// on would cost more than building it: shared subtrees make the tree size
// exponential in the size of what is stored).
class Expander {
 public:
  // Only a view of the name is kept, so the string behind it must outlive the expander.
  Expander(std::string_view g, std::uint64_t max_nodes) : g_(g), left_(max_nodes) {}

  // None for not-a-polynomial; `too_large()` tells when the budget ran out.
  std::optional<std::vector<Expr>> coeffs(const Expr& e) {
    // Anything free of the generator is a constant coefficient, whatever its kind: sin(y) or pi in
    // x gives a one-entry list. So a Symbol reaching the switch is the generator itself, and a
    // function reaching it contains the generator and is refused.
    if (!expr_has_symbol(e, g_)) return std::vector<Expr>{e};
    switch (e.kind()) {
      case ExprKind::Symbol: return std::vector<Expr>{Expr(), Expr::integer(1)};
      case ExprKind::Add: {
        std::vector<Expr> acc{Expr()};
        for (const Expr& t : e.args()) {
          std::optional<std::vector<Expr>> c = coeffs(t);
          // A spent budget also ends in none here; expr_poly_coeffs tells the two cases apart by
          // asking too_large() first.
          if (!c || too_large_) return std::nullopt;
          acc = add(acc, *c);
        }
        return acc;
      }
      case ExprKind::Mul: {
        std::vector<Expr> acc{Expr::integer(1)};
        for (const Expr& f : e.args()) {
          std::optional<std::vector<Expr>> c = coeffs(f);
          if (!c || too_large_) return std::nullopt;
          acc = mul(acc, *c);
        }
        return acc;
      }
      case ExprKind::Pow: {
        const Expr& n = e.exponent();
        // Rejects x**(1/2), x**(-1) and 2**x alike. The order matters, as rational_value may be
        // read only after is_integer has shown a Rational, and the upper bound makes the narrowing
        // to 32 bits below lossless.
        if (!n.is_integer() || sgn(n.rational_value()) < 0 || n.rational_value() > kMaxPolyExponent)
          return std::nullopt;
        std::optional<std::vector<Expr>> b = coeffs(e.base());
        if (!b || too_large_) return std::nullopt;
        const auto count = static_cast<std::uint32_t>(mpz_get_ui(n.rational_value().get_num().get_mpz_t()));
        std::vector<Expr> acc{Expr::integer(1)};
        // For (x + 1)**2 the list goes from [1] to [1, 1] to [1, 2, 1]. The flag is tested on each
        // round, so a spent budget stops the loop early.
        for (std::uint32_t i = 0; i < count && !too_large_; ++i) acc = mul(acc, *b);
        return acc;
      }
      default: return std::nullopt;
    }
  }
  bool too_large() const { return too_large_; }

 private:
  Expr charged(Expr e) {
    // count_nodes may return 1001 for a cap of 1000, hence the min.
    const std::uint64_t n = std::min<std::uint64_t>(count_nodes(e, 1000), 1000);
    // Using up the budget exactly already counts as too large. With left_ at 0 each later charge
    // fails as well, and the flag is never cleared. The expression is still returned, so callers
    // must look at the flag and not at the value.
    if (n >= left_) {
      too_large_ = true;
      left_ = 0;
    } else {
      left_ -= n;
    }
    return e;
  }
  std::vector<Expr> add(const std::vector<Expr>& a, const std::vector<Expr>& b) {
    std::vector<Expr> r = add_lists(a, b);
    for (const Expr& e : r) charged(e);
    return r;
  }
  std::vector<Expr> mul(const std::vector<Expr>& a, const std::vector<Expr>& b) {
    if (a.empty() || b.empty()) return {};
    std::vector<Expr> r(a.size() + b.size() - 1);
    for (std::size_t i = 0; i < a.size() && !too_large_; ++i)
      for (std::size_t j = 0; j < b.size() && !too_large_; ++j)
        r[i + j] = charged(add_flatten({r[i + j], mul_flatten({a[i], b[j]})}));
    return r;
  }

  std::string_view g_;
  std::uint64_t left_;
  bool too_large_ = false;
};

}  // namespace

PolyCoeffs expr_poly_coeffs(const Expr& e, std::string_view g, std::uint64_t max_nodes) {
  Expander expander(g, max_nodes);
  std::optional<std::vector<Expr>> c = expander.coeffs(e);
  // Must come before the test of c: a spent budget can leave either none or an incomplete list
  // behind, and neither may be reported as a result or as NotAPolynomial.
  if (expander.too_large()) return PolyFailure::TooLarge;
  if (!c) return PolyFailure::NotAPolynomial;
  return std::move(*c);
}

std::variant<Poly, PolyFailure> expr_to_poly(const Expr& e, const Expr& generator, std::uint64_t max_nodes) {
  PolyCoeffs c = expr_poly_coeffs(e, generator.symbol_name(), max_nodes);
  if (std::holds_alternative<PolyFailure>(c)) return std::get<PolyFailure>(c);
  std::vector<BigRational> q;
  const std::vector<Expr>& list = std::get<std::vector<Expr>>(c);
  q.reserve(list.size());
  for (const Expr& x : list) {
    // One irrational entry at any power refuses the whole conversion: pi*x ends here, whereas
    // poly_from_coeff_exprs would keep its coefficients as expressions.
    if (!x.is(ExprKind::Rational)) return PolyFailure::IrrationalCoefficient;
    q.push_back(x.rational_value());
  }
  // The list from the expansion can end in zeros: (x + 1)**2 - x**2 expands to [1, 2, 0], so it
  // has to be trimmed.
  return poly_trim(std::move(q), generator);
}

}  // namespace dwem::sym
