// Canonical sums and products. Like terms and like bases are collected in
// ordered maps keyed by `expr_cmp`, so nothing is compared pairwise; operands
// are moved and subtrees shared.
#include "sym/canonical.h"

#include <algorithm>
#include <map>

#include "sym/power.h"

namespace dwem::sym {

namespace {

bool any_of_kind(const std::vector<Expr>& v, ExprKind k) {
  return std::any_of(v.begin(), v.end(), [k](const Expr& e) { return e.is(k); });
}

// One level: the items of a nested sum (or product) in their order.
std::vector<Expr> flatten(std::vector<Expr> items, ExprKind kind) {
  // A list with nothing nested is handed back as it came. Otherwise only direct children are
  // opened, which relies on the operands being canonical already.
  if (!any_of_kind(items, kind)) return items;
  std::vector<Expr> out;
  out.reserve(items.size() + 4);
  for (Expr& e : items) {
    if (e.is(kind)) {
      // The inner operands are copied as handles, not moved, because the nested node may have
      // other owners.
      const std::vector<Expr>& inner = e.args();
      out.insert(out.end(), inner.begin(), inner.end());
    } else {
      out.push_back(std::move(e));
    }
  }
  return out;
}

void sort_canonical(std::vector<Expr>& v) {
  std::stable_sort(v.begin(), v.end(), ExprLess{});
}

}  // namespace

std::pair<BigRational, Expr> split_coeff(const Expr& x) {
  if (x.is(ExprKind::Rational)) return {x.rational_value(), Expr::integer(1)};
  if (x.is(ExprKind::Mul)) {
    const std::vector<Expr>& f = x.args();
    // Only the first factor is examined, because mul_flatten and scale_term put the coefficient
    // there.
    if (f[0].is(ExprKind::Rational)) {
      // A single remaining factor is returned bare, not as a product of one, so that 3*x and x are
      // collected under the same key x.
      if (f.size() == 2) return {f[0].rational_value(), f[1]};
      return {f[0].rational_value(), Expr::make_mul_node(std::vector<Expr>(f.begin() + 1, f.end()))};
    }
  }
  return {BigRational(1), x};
}

Expr scale_term(const BigRational& c, Expr t) {
  if (sgn(c) == 0) return Expr();
  if (t.is_one()) return Expr::rational(c);
  if (c == 1) return t;
  // A number is distributed over a sum, as mul_flatten also does: 2 times x + 1 becomes 2*x + 2.
  // Both places must agree, or equal expressions would have two forms.
  if (t.is(ExprKind::Add)) {
    std::vector<Expr> terms;
    terms.reserve(t.args().size());
    for (const Expr& s : t.args()) terms.push_back(mul_flatten({Expr::rational(c), s}));
    return add_flatten(std::move(terms));
  }
  std::vector<Expr> factors;
  if (t.is(ExprKind::Mul)) {
    factors.reserve(t.args().size() + 1);
    factors.push_back(Expr::rational(c));
    factors.insert(factors.end(), t.args().begin(), t.args().end());
  } else {
    factors = {Expr::rational(c), std::move(t)};
  }
  return Expr::make_mul_node(std::move(factors));
}

Expr add_flatten(std::vector<Expr> terms) {
  terms = flatten(std::move(terms), ExprKind::Add);
  if (any_of_kind(terms, ExprKind::Nan)) return Expr::nan();
  const auto zoos = std::count_if(terms.begin(), terms.end(), [](const Expr& e) { return e.is(ExprKind::Zoo); });
  // One zoo absorbs all the other terms, but the sum of two is undetermined and becomes nan. The
  // nan test above comes first, so nan wins over zoo.
  if (zoos >= 2) return Expr::nan();
  if (zoos == 1) return Expr::zoo();

  BigRational constant(0);
  std::map<Expr, BigRational, ExprLess> collected;
  for (Expr& e : terms) {
    if (e.is(ExprKind::Rational)) {
      constant += e.rational_value();
      continue;
    }
    auto [c, t] = split_coeff(e);
    // For 2*x + 3 + x - 3*x the constant is 3 and the entry for x goes 2, 3, 0; the zero entry is
    // dropped below and the result is the plain number 3.
    collected[std::move(t)] += c;
  }

  std::vector<Expr> out;
  out.reserve(collected.size() + 1);
  if (sgn(constant) != 0) out.push_back(Expr::rational(constant));
  for (auto& [t, c] : collected)
    if (sgn(c) != 0) out.push_back(scale_term(c, t));
  if (out.empty()) return Expr();
  if (out.size() == 1) return std::move(out[0]);
  // The map is ordered by the terms without their coefficients. Putting a coefficient back can
  // turn a symbol into a product, which sorts elsewhere, so the finished terms are sorted again.
  sort_canonical(out);
  return Expr::make_add_node(std::move(out));
}

Expr mul_flatten(std::vector<Expr> factors) {
  factors = flatten(std::move(factors), ExprKind::Mul);
  if (any_of_kind(factors, ExprKind::Nan)) return Expr::nan();
  const bool has_zero = std::any_of(factors.begin(), factors.end(), [](const Expr& e) { return e.is_zero(); });
  // Zoo is tested before the zero shortcut, because 0*zoo is nan while 0 times anything left after
  // these tests is 0.
  if (any_of_kind(factors, ExprKind::Zoo)) return has_zero ? Expr::nan() : Expr::zoo();
  if (has_zero) return Expr();

  BigRational coeff(1);
  std::map<Expr, std::vector<Expr>, ExprLess> bases;
  for (Expr& f : factors) {
    switch (f.kind()) {
      case ExprKind::Rational: coeff = checked_product(coeff, f.rational_value()); break;
      case ExprKind::Func:
        if (f.func() == FuncId::Exp) {
          // exp(a) is filed as E to the power a, so in exp(x)*E the exponents x and 1 meet under
          // one base.
          bases[Expr::e()].push_back(f.arg());
          break;
        }
        bases[std::move(f)].push_back(Expr::integer(1));
        break;
      case ExprKind::Pow: bases[f.base()].push_back(f.exponent()); break;
      default: bases[std::move(f)].push_back(Expr::integer(1)); break;
    }
  }

  std::vector<Expr> out;
  out.reserve(bases.size());
  for (auto& [b, exponents] : bases) {
    // x * x**2 files the exponents 1 and 2 under x, which add up to x**3.
    Expr e = exponents.size() == 1 ? std::move(exponents[0]) : add_flatten(std::move(exponents));
    Expr p = expr_pow(b, std::move(e));
    // A power may come back as something simpler: sqrt(2)*sqrt(2) has exponents 1/2 + 1/2 = 1
    // under base 2, and the resulting 2 belongs in the coefficient. A product is opened so that
    // its number is folded too and no product is nested in another.
    switch (p.kind()) {
      case ExprKind::Rational: coeff = checked_product(coeff, p.rational_value()); break;
      case ExprKind::Mul:
        for (const Expr& g : p.args()) {
          if (g.is(ExprKind::Rational))
            coeff = checked_product(coeff, g.rational_value());
          else
            out.push_back(g);
        }
        break;
      case ExprKind::Zoo: return Expr::zoo();
      default: out.push_back(std::move(p)); break;
    }
  }

  if (sgn(coeff) == 0) return Expr();
  if (out.empty()) return Expr::rational(coeff);
  if (out.size() == 1 && coeff == 1) return std::move(out[0]);
  // Only a lone sum is multiplied out: 2*(x + 1) becomes 2*x + 2, while 2*x*(x + 1) stays a
  // product.
  if (out.size() == 1 && out[0].is(ExprKind::Add)) {
    std::vector<Expr> terms;
    terms.reserve(out[0].args().size());
    for (const Expr& s : out[0].args()) terms.push_back(mul_flatten({Expr::rational(coeff), s}));
    return add_flatten(std::move(terms));
  }
  if (out.size() >= 2) sort_canonical(out);
  // Inserted after the sort, so the coefficient is first whatever the order of the other factors;
  // a coefficient of 1 is left out.
  if (coeff != 1) out.insert(out.begin(), Expr::rational(coeff));
  return Expr::make_mul_node(std::move(out));
}

Expr expr_add2(Expr a, Expr b) { return add_flatten({std::move(a), std::move(b)}); }
Expr expr_sub2(Expr a, Expr b) { return add_flatten({std::move(a), expr_neg(std::move(b))}); }
Expr expr_mul2(Expr a, Expr b) { return mul_flatten({std::move(a), std::move(b)}); }

std::vector<Expr> poly_terms(const std::vector<BigRational>& coeffs, const Expr& generator) {
  std::vector<Expr> terms;
  for (std::size_t k = 0; k < coeffs.size(); ++k) {
    // The index is the power, so {5, 0, 3} gives 5 and 3*x**2. An empty or all-zero list gives no
    // terms at all, not a single 0.
    if (sgn(coeffs[k]) == 0) continue;
    terms.push_back(mul_flatten({Expr::rational(coeffs[k]),
                                 expr_pow(generator, Expr::rational(BigRational(bigint_from_u64(k))))}));
  }
  return terms;
}

}  // namespace dwem::sym
