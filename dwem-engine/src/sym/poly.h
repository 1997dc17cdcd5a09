// Univariate polynomials with exact rational coefficients in one named
// generator, and the conversion of an expression into one. A polynomial built
// from an expression whose coefficients are not all rational (pi*x, x*y in x)
// keeps those coefficients as expressions; it is never taken for the zero
// polynomial: it prints, converts and computes with its real coefficients.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sym/expr.h"

namespace dwem::sym {

struct Poly {
  // Entry i is the coefficient of generator**i; empty or ending in a nonzero
  // entry. Empty also when the coefficients are not all rational.
  std::vector<BigRational> coeffs;
  Expr generator;  // a Symbol
  // Present only when some coefficient is not rational: every coefficient as
  // an expression, entry i for power i, without trailing zeros.
  std::shared_ptr<const std::vector<Expr>> irrational_coeffs;

  bool exact() const { return !irrational_coeffs; }
  // The zero polynomial: no coefficient at all, rational or not.
  bool is_zero() const { return coeffs.empty() && !irrational_coeffs; }
  const std::string& generator_name() const { return generator.symbol_name(); }
};

// Trims trailing zeros; no irrational coefficients.
Poly poly_trim(std::vector<BigRational> coeffs, Expr generator);
// A polynomial from coefficient expressions, trimmed: exact when they are all
// rational, otherwise carrying them as irrational coefficients.
Poly poly_from_coeff_exprs(std::vector<Expr> coeffs, Expr generator);
// Every coefficient as an expression (the rational ones as Rational).
std::vector<Expr> poly_coeff_exprs(const Poly& p);

// Arithmetic; the result is in the generator of the first operand. An operand
// with irrational coefficients is computed with its coefficient expressions.
Poly poly_add(const Poly& a, const Poly& b);
Poly poly_sub(const Poly& a, const Poly& b);
Poly poly_neg(const Poly& p);
Poly poly_mul(const Poly& a, const Poly& b);
// Repeated multiplication; callers keep n small (the runtime allows 512).
Poly poly_pow(const Poly& p, std::uint32_t n);
// Divided by the leading coefficient; the zero polynomial is returned as it is.
Poly poly_monic(const Poly& p);
Poly poly_diff(const Poly& p);
// The value at x by Horner's rule, exactly.
BigRational poly_eval(const std::vector<BigRational>& coeffs, const BigRational& x);

// The expression sum of c_k * generator**k.
Expr poly_to_expr(const Poly& p);
// The text of a polynomial value: "Poly({expr}, {generator}, domain='QQ')",
// with the domain 'EX' (expressions) when a coefficient is not rational.
std::string poly_repr(const Poly& p);

// Conversion of an expression into a polynomial in the generator. TooLarge:
// the expansion would build more than `kMaxPolyExpansionNodes` nodes (each
// sum or product it builds counted as a tree of at most 1000 nodes). The
// exponent bound alone does not bound the work: the coefficients of
// (x + y + z + pi)**512 in x are sums of unexpanded products that grow with
// every step, and would take hours; the runtime refuses such a request.
enum class PolyFailure : std::uint8_t { NotAPolynomial, IrrationalCoefficient, TooLarge };
// Powers above this are not expanded: the expression is not taken for a polynomial.
inline constexpr std::uint32_t kMaxPolyExponent = 512;
inline constexpr std::uint64_t kMaxPolyExpansionNodes = 4000000;
std::variant<Poly, PolyFailure> expr_to_poly(const Expr& e, const Expr& generator,
                                             std::uint64_t max_nodes = kMaxPolyExpansionNodes);
// The coefficient expressions of e in the generator (untrimmed), or
// NotAPolynomial, or TooLarge.
using PolyCoeffs = std::variant<std::vector<Expr>, PolyFailure>;
PolyCoeffs expr_poly_coeffs(const Expr& e, std::string_view generator,
                            std::uint64_t max_nodes = kMaxPolyExpansionNodes);
std::vector<Expr> coeff_list_mul(const std::vector<Expr>& a, const std::vector<Expr>& b);

}  // namespace dwem::sym
