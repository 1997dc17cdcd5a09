// Tests of expression printing: sums by falling degree, products split into
// numerator and denominator, the short forms of roots and reciprocals, and
// the parentheses of bases and exponents. The texts agree with sympy's str().
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sym/print.h"
#include "sym_support.h"

namespace dwem::sym {
namespace {

using namespace testing;

// Each row builds its expression through the canonical constructors, so the text shows the printer
// applied to the canonical form rather than to the form written in the row. pow(2, -1/2) has
// already become a product when it is printed, giving sqrt(2)/2, while pow_node(2, -1/2) keeps the
// bare power and gives 1/sqrt(2).
TEST(SymPrint, Texts) {
  const Expr x = S("x"), y = S("y");
  // Kept as an Expr because the C++ expression 1 / 2 is integer division and would give 0 before
  // any operator of Expr saw it.
  const Expr half = Q(1, 2);
  const std::vector<std::pair<Expr, const char*>> cases = {
      {Q(5), "5"},
      {Q(-7), "-7"},
      {Q(3, 4), "3/4"},
      {Q(-3, 4), "-3/4"},
      {Big("1000000000000000000000000000000"), "1000000000000000000000000000000"},
      {x + 1, "x + 1"},
      {x - 1, "x - 1"},
      {1 - x, "-x + 1"},
      {1 + 2 * x + pow(x, 2), "x**2 + 2*x + 1"},
      {x + y, "x + y"},
      {x * y + pow(x, 3), "x**3 + x*y"},
      {x + sin(x), "x + sin(x)"},
      {2 + pi(), "pi + 2"},
      {x + sqrt(x), "x + sqrt(x)"},
      {x - half, "x - 1/2"},
      {x - 2 * y, "x - 2*y"},
      {x - y / 2, "x - y/2"},
      {2 * x, "2*x"},
      {-x, "-x"},
      {x / 2, "x/2"},
      {Q(-3, 4) * x, "-3*x/4"},
      {Q(2, 3) * x, "2*x/3"},
      {2 * x * y, "2*x*y"},
      {pi() * x, "pi*x"},
      {x * sin(x), "x*sin(x)"},
      {x * (y + 1), "x*(y + 1)"},
      {x / y, "x/y"},
      {x * pow(y, -2), "x/y**2"},
      {x / (y + 1), "x/(y + 1)"},
      {pow(x, -1) * pow(y, -1), "1/(x*y)"},
      {-pow(x, -1), "-1/x"},
      {3 * pow(x, -1), "3/x"},
      {2 * pow(x, Q(-1, 2)), "2/sqrt(x)"},
      {half * x * pow(y, -1), "x/(2*y)"},
      {half * sqrt(Q(2)), "sqrt(2)/2"},
      {pow(Q(2, 3), half), "sqrt(2)/sqrt(3)"},
      {pow(x, 2), "x**2"},
      {pow(x, -2), "x**(-2)"},
      {pow(x, Q(1, 3)), "x**(1/3)"},
      {pow(x, -1), "1/x"},
      {pow(x + 1, -1), "1/(x + 1)"},
      {pow(x + 1, half), "sqrt(x + 1)"},
      {sqrt(Q(2)), "sqrt(2)"},
      {pow(Q(2), Q(-1, 2)), "sqrt(2)/2"},
      {pow_node(Q(2), Q(-1, 2)), "1/sqrt(2)"},
      {pow(half, x), "(1/2)**x"},
      {pow(Q(-8), Q(1, 3)), "(-8)**(1/3)"},
      {pow(x * y, Q(1, 3)), "(x*y)**(1/3)"},
      {pow(pow(x, 2), Q(1, 3)), "(x**2)**(1/3)"},
      {pow(x, y), "x**y"},
      {pow(x, y + 1), "x**(y + 1)"},
      {pow(x, 2 * y), "x**(2*y)"},
      {pow(x, sin(y)), "x**(sin(y))"},
      {pow(x, pi()), "x**pi"},
      {pow(Q(2), x), "2**x"},
      {sin(x), "sin(x)"},
      {Abs(x + 1), "Abs(x + 1)"},
      {exp(-x), "exp(-x)"},
      {pow(sin(x), 2), "sin(x)**2"},
      {pow(log(x), -1), "1/log(x)"},
      {pi(), "pi"},
      {E(), "E"},
      {zoo(), "zoo"},
      {nan(), "nan"},
      // Beyond the basic table: checked against sympy 1.14's str().
      {pow(x, 3) / 3 - x + Q(7, 2), "x**3/3 - x + 7/2"},
      {pow(x, Q(3, 2)) + x + pow(x, half), "x**(3/2) + x + sqrt(x)"},
      {-2 * x * pow(y + 1, -2), "-2*x/(y + 1)**2"},
      {F(FuncId::Asin, x) + F(FuncId::Tanh, pow(x, 2)), "asin(x) + tanh(x**2)"},
      {pow(x, zoo()), "x**(zoo)"},
      {exp(x) * sin(x), "sin(x)*exp(x)"},
  };
  // On a mismatch tree(e) shows the structure that was printed, which tells a change in the
  // canonical form from a change in the printer.
  for (const auto& [e, text] : cases) EXPECT_EQ(expr_print(e), text) << tree(e);
}

TEST(SymPrint, TermOrder) {
  const Expr x = S("x"), y = S("y");
  // Exponents add up over the factors, 2 + 1 = 3, and the coefficient 3 adds nothing.
  EXPECT_EQ(term_degree(3 * pow(x, 2) * y), BigRational(3));
  EXPECT_EQ(term_degree(pow(x, Q(1, 2))), BigRational(1, 2));
  // The degree does not look inside a function, so sin(x) counts as 0 and follows x in "x +
  // sin(x)".
  EXPECT_EQ(term_degree(sin(x)), BigRational(0));
  EXPECT_EQ(term_degree(pi()), BigRational(0));
  // True means that the first argument is printed before the second: x has degree 1 and the number
  // 3 has degree 0.
  EXPECT_TRUE(term_order(x, Q(3)));
  // pi and 3 both have degree 0, so the degree cannot separate them; the number goes last, as in
  // "pi + 2". Both directions are asserted to show that the order is strict for this pair.
  EXPECT_FALSE(term_order(Q(3), pi()));
  EXPECT_TRUE(term_order(pi(), Q(3)));
}

}  // namespace
}  // namespace dwem::sym
