// Tests of univariate polynomials: exact arithmetic and trimming, the
// conversion of expressions (with its exponent bound and its two failures),
// and polynomials whose coefficients are not rational, which must never print
// or compute as the zero polynomial.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "base/abort.h"
#include "sym/poly.h"
#include "sym/print.h"
#include "sym_support.h"

namespace dwem::sym {
namespace {

using namespace testing;

Poly P(std::vector<BigRational> c) { return poly_trim(std::move(c), S("x")); }

std::string coeffs(const Poly& p) {
  std::string s = "[";
  for (std::size_t i = 0; i < p.coeffs.size(); ++i) s += (i ? ", " : "") + p.coeffs[i].get_str();
  return s + "]";
}

Poly to_poly(const Expr& e) {
  auto r = expr_to_poly(e, S("x"));
  EXPECT_TRUE(std::holds_alternative<Poly>(r)) << tree(e);
  return std::holds_alternative<Poly>(r) ? std::get<Poly>(r) : Poly{};
}

TEST(SymPoly, ZeroPolynomial) {
  const Poly zero = P({});
  EXPECT_TRUE(zero.is_zero());
  EXPECT_EQ(expr_print(poly_to_expr(zero)), "0");
  EXPECT_EQ(poly_eval(zero.coeffs, BigRational(5)), 0);
  EXPECT_TRUE(poly_diff(zero).is_zero());
  EXPECT_TRUE(poly_monic(zero).is_zero());
  EXPECT_EQ(coeffs(poly_pow(zero, 0)), "[1]");
  EXPECT_EQ(coeffs(P({0, 0, 0})), "[]");
}

TEST(SymPoly, Arithmetic) {
  const Poly p = P({1, -2, 3});  // 3x**2 - 2x + 1
  EXPECT_EQ(coeffs(poly_add(p, poly_neg(p))), "[]");
  EXPECT_EQ(coeffs(poly_add(p, P({0, 2, 0, 1}))), "[1, 0, 3, 1]");
  EXPECT_EQ(coeffs(poly_sub(p, P({0, 0, 3}))), "[1, -2]");
  EXPECT_EQ(coeffs(poly_mul(p, P({1, 1}))), "[1, -1, 1, 3]");
  EXPECT_EQ(coeffs(poly_mul(p, P({}))), "[]");
  EXPECT_EQ(poly_mul(p, P({})).generator_name(), "x");
  EXPECT_EQ(coeffs(poly_pow(P({1, 1}), 4)), "[1, 4, 6, 4, 1]");
  EXPECT_EQ(coeffs(poly_monic(P({4, 2}))), "[2, 1]");
  EXPECT_EQ(coeffs(poly_monic(P({1, 0, 3}))), "[1/3, 0, 1]");
  EXPECT_EQ(coeffs(poly_diff(P({7}))), "[]");
  EXPECT_EQ(coeffs(poly_diff(p)), "[-2, 6]");
  EXPECT_EQ(poly_eval(P({1, 0, 1}).coeffs, BigRational(2)), 5);
  EXPECT_EQ(poly_eval(P({1, 0, 1}).coeffs, BigRational(1, 2)), BigRational(5, 4));
  EXPECT_EQ(expr_print(poly_to_expr(p)), "3*x**2 - 2*x + 1");
  EXPECT_EQ(poly_repr(p), "Poly(3*x**2 - 2*x + 1, x, domain='QQ')");
  // The result is in the first operand's generator.
  const Poly in_y = poly_trim({0, 1}, S("y"));
  EXPECT_EQ(poly_add(in_y, p).generator_name(), "y");
}

TEST(SymPoly, HugeCoefficientProductsAbort) {
  BigInt big;
  mpz_ui_pow_ui(big.get_mpz_t(), 3, 2000000);  // about 3.2 million bits
  EXPECT_EQ(poly_pow(P({BigRational(big), 1}), 2).coeffs.size(), 3u);
  mpz_ui_pow_ui(big.get_mpz_t(), 3, 25000000);  // about 40 million bits
  EXPECT_THROW(poly_pow(P({BigRational(big), 1}), 512), ComputationAborted);
  EXPECT_THROW(poly_eval({1, 1, 1}, BigRational(big)), ComputationAborted);
}

TEST(SymPoly, ConversionFromExpressions) {
  const Expr x = S("x"), y = S("y");
  EXPECT_EQ(coeffs(to_poly(pow(x + 1, 2))), "[1, 2, 1]");
  EXPECT_EQ(to_poly(pow(x, 512)).coeffs.size(), 513u);
  EXPECT_EQ(coeffs(to_poly(Q(3))), "[3]");
  EXPECT_EQ(coeffs(to_poly(Q(0))), "[]");
  EXPECT_EQ(coeffs(to_poly(x * (x + Q(1, 2)) - pow(x, 2))), "[0, 1/2]");
  EXPECT_EQ(coeffs(to_poly(pow(x - 1, 3) * (x + 2) / 4)), "[-1/2, 5/4, -3/4, -1/4, 1/4]");
  for (const Expr& e : {pow(x, 513), pow(x, -1), sqrt(x), pow(Q(2), x), sin(x), pow(x + 1, 600)}) {
    auto r = expr_to_poly(e, x);
    ASSERT_TRUE(std::holds_alternative<PolyFailure>(r)) << tree(e);
    EXPECT_EQ(std::get<PolyFailure>(r), PolyFailure::NotAPolynomial) << tree(e);
  }
  for (const Expr& e : {pi() * x, x * y, y, zoo()}) {
    auto r = expr_to_poly(e, x);
    ASSERT_TRUE(std::holds_alternative<PolyFailure>(r)) << tree(e);
    EXPECT_EQ(std::get<PolyFailure>(r), PolyFailure::IrrationalCoefficient) << tree(e);
  }
  // Highest powers that cancel: the expansion keeps the zeros, the polynomial drops them.
  const Expr cancelling = add_node({pow(x, 2), Q(-1) * pow(x, 2) + x});
  EXPECT_EQ(std::get<std::vector<Expr>>(expr_poly_coeffs(cancelling, "x")).size(), 3u);
  EXPECT_EQ(coeffs(to_poly(cancelling)), "[0, 1]");
}

// The expansion is bounded by its work, not only by the exponent: the
// coefficients of (x + y + z + pi)**n in x grow with every step.
TEST(SymPoly, ExpansionWorkIsBounded) {
  const Expr x = S("x"), y = S("y"), z = S("z");
  EXPECT_EQ(std::get<PolyFailure>(expr_to_poly(pow(x + y + z + pi(), 512), x)), PolyFailure::TooLarge);
  EXPECT_EQ(std::get<PolyFailure>(expr_poly_coeffs(pow(x + y + z + pi(), 512), "x")), PolyFailure::TooLarge);
  EXPECT_EQ(std::get<PolyFailure>(expr_to_poly(pow(x + y + z + pi(), 8), x)), PolyFailure::IrrationalCoefficient);
  // Rational coefficients stay small: the largest power expands.
  EXPECT_EQ(std::get<Poly>(expr_to_poly(pow(x + 1, 512) * pow(x - 1, 512), x)).coeffs.size(), 1025u);
}

// A polynomial with an irrational coefficient keeps its coefficients as
// expressions: it is not the zero polynomial, prints them, and computes with them.
TEST(SymPoly, IrrationalCoefficientsAreNeverZero) {
  const Expr x = S("x"), y = S("y");
  const Poly p = poly_from_coeff_exprs(std::get<std::vector<Expr>>(expr_poly_coeffs(pi() * x + 1, "x")), x);
  ASSERT_FALSE(p.exact());
  EXPECT_FALSE(p.is_zero());
  EXPECT_EQ(expr_print(poly_to_expr(p)), "pi*x + 1");
  EXPECT_EQ(poly_repr(p), "Poly(pi*x + 1, x, domain='EX')");
  EXPECT_EQ(expr_print(poly_to_expr(poly_add(p, P({1, 1})))), "x*(pi + 1) + 2");
  EXPECT_EQ(expr_print(poly_to_expr(poly_mul(p, P({0, 2})))), "2*pi*x**2 + 2*x");
  EXPECT_EQ(expr_print(poly_to_expr(poly_neg(p))), "-pi*x - 1");
  EXPECT_EQ(expr_print(poly_to_expr(poly_diff(p))), "pi");
  EXPECT_EQ(expr_print(poly_to_expr(poly_monic(p))), "x + 1/pi");
  EXPECT_EQ(expr_print(poly_to_expr(poly_pow(p, 2))), "pi**2*x**2 + 2*pi*x + 1");
  // The irrational part cancelling makes the result exact again.
  const Poly q = poly_sub(p, poly_from_coeff_exprs({Q(0), pi()}, x));
  EXPECT_TRUE(q.exact());
  EXPECT_EQ(coeffs(q), "[1]");
  const Poly in_y = poly_from_coeff_exprs(std::get<std::vector<Expr>>(expr_poly_coeffs(x * y + y, "x")), x);
  EXPECT_EQ(expr_print(poly_to_expr(in_y)), "x*y + y");
}

}  // namespace
}  // namespace dwem::sym
