// Tests of numeric evaluation (values and failure kinds), simultaneous
// substitution, the zoo/nan and constancy tests, and differentiation,
// including the bound on repeated differentiation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "sym/eval.h"
#include "sym/print.h"
#include "sym_support.h"
#include "test_data.h"

namespace dwem::sym {
namespace {

using namespace testing;

// Builds small expressions, then evaluates, substitutes into or differentiates them, and compares
// the outcome with a literal double, an exact tree or the printed text. Most tests walk a table of
// expression and expected result in one loop, with the input's tree as the failure message.
// Evaluation reports failure through an error kind in its result, and takes symbol values from a
// lookup that may return nothing. Derivatives are checked twice: by their form, and by their value
// at a fixed point against reference numbers read from a data file.
constexpr double kUndefined = -1.0e300;  // marks an expected Undefined
// Both markers are finite, so they equal themselves under ==, which a NaN marker would not, and
// they differ, so the loop can tell the two failures apart. A case cannot expect either number as
// an ordinary value.
constexpr double kComplex = -2.0e300;    // marks an expected Complex

TEST(SymEval, ValuesAndFailures) {
  const Expr x = S("x");
  const Expr neg_half = Q(-1, 2);
  // Several rows sit at a limit. 2**1100 is beyond the largest double (just under 2**1024) and is
  // Undefined, while 2**-1100 is below the smallest subnormal (2**-1074) and becomes 0.0. The
  // exponents 2147483648 and -2147483649 lie just outside the signed 32-bit range and are refused,
  // while -2147483648 is its lowest value and is accepted.
  const std::vector<std::pair<Expr, double>> cases = {
      {Q(1, 3), 0.3333333333333333},
      {2 * pi(), 6.283185307179586},
      {E(), 2.718281828459045},
      {x + 1, kUndefined},
      {zoo(), kUndefined},
      {nan(), kUndefined},
      {pow_node(Q(-2), Q(3)), -8.0},
      {pow_node(Q(0), Q(-1)), kUndefined},
      {pow_node(Q(2), Q(1, 2)), 1.4142135623730951},
      {pow_node(Q(-4), Q(1, 2)), kComplex},
      {pow_node(neg_half, Q(1, 3)), kComplex},
      {pow_node(Q(-2), log(exp(Q(2)))), 4.0},  // exponent 2 that is not a Rational node
      {pow_node(Q(2), Big("2147483648")), kUndefined},
      {pow_node(Q(1, 2), Big("-2147483649")), kUndefined},
      {pow_node(Q(1), Big("-2147483648")), 1.0},
      {pow_node(Q(10), 400 * pi()), kUndefined},  // a non-integer power that overflows
      {log(pow_node(Q(2), pi()) - pow_node(Q(2), pi())), kUndefined},
      {F(FuncId::Log, Q(-1)), kComplex},
      {F(FuncId::Asin, Q(2)), kComplex},
      {F(FuncId::Asin, Q(1)), 1.5707963267948966},
      {Expr::make_func_node(FuncId::Cot, Q(0)), kUndefined},
      {Expr::make_func_node(FuncId::Sec, Q(0)), 1.0},
      {Expr::make_func_node(FuncId::Log, Q(0)), kUndefined},
      {Expr::make_func_node(FuncId::Acos, Q(-3, 2)), kComplex},
      {Expr::rational(BigRational(BigInt(1) << 1100)), kUndefined},
      {Expr::rational(BigRational(BigInt(1), BigInt(1) << 1100)), 0.0},
      {sin(Q(1)) + cos(Q(1)), std::sin(1.0) + std::cos(1.0)},
      {F(FuncId::Tanh, Q(1, 2)) * exp(Q(3)), std::tanh(0.5) * std::exp(3.0)},
  };
  for (const auto& [e, want] : cases) {
    const EvalResult r = expr_eval(e, no_symbol_values());
    if (want == kUndefined) {
      EXPECT_EQ(r.error, EvalError::Undefined) << tree(e);
    } else if (want == kComplex) {
      EXPECT_EQ(r.error, EvalError::Complex) << tree(e);
    } else {
      // A failed evaluation has no value to compare, so this ends the whole test, and the rows
      // after it do not run.
      ASSERT_TRUE(r.ok()) << tree(e);
      // The comparison has no tolerance: a change that moves the last bit of a result fails here.
      EXPECT_EQ(r.value, want) << tree(e);
    }
  }
  // An integer power that overflows is returned as computed.
  const EvalResult big = expr_eval(pow_node(Q(10), Q(400)), no_symbol_values());
  // 10**400 exceeds the largest double, about 1.8e308, yet the result is ok and infinite. The row
  // 10**(400*pi) also overflows but must be Undefined, so callers have to check for infinity
  // themselves after an integer power.
  ASSERT_TRUE(big.ok());
  EXPECT_TRUE(std::isinf(big.value));
  // A lookup that binds x.
  const SymbolLookup at_two = [](std::string_view n) -> std::optional<double> {
    if (n == "x") return 2.0;
    return std::nullopt;
  };
  EXPECT_EQ(expr_eval(pow(x, 3) + x, at_two).value, 10.0);
}

TEST(SymEval, SubstitutionIsSimultaneous) {
  const Expr x = S("x"), y = S("y");
  // Replacing one after the other would turn x + y into y + y and then 4. The y brought in for x
  // must not be replaced again.
  EXPECT_EQ(expr_print(expr_subs(x + y, {{"x", y}, {"y", Q(2)}})), "y + 2");
  // When a name is bound twice, the first binding wins.
  EXPECT_EQ(expr_print(expr_subs(x, {{"x", Q(1)}, {"x", Q(2)}})), "1");
  EXPECT_EQ(expr_print(expr_subs(x * y, {{"x", Q(0)}})), "0");
  EXPECT_EQ(expr_print(expr_subs(pow(x, 2), {{"x", Q(3)}})), "9");
  EXPECT_EQ(expr_print(expr_subs(sin(x) / x, {{"x", pi()}})), "0");
  EXPECT_EQ(expr_print(expr_subs(pow(x, -1), {{"x", Q(0)}})), "zoo");
  // The result is rebuilt in canonical form: x * log(x)/x reduces to log(x), and exp(log(x)) to x.
  EXPECT_EQ(expr_print(expr_subs(exp(x * y), {{"y", log(x) / x}})), "x");
}

TEST(SymEval, SpecialAndConstant) {
  const Expr x = S("x");
  EXPECT_FALSE(expr_has_special(1 + x));
  EXPECT_TRUE(expr_has_special(pow_node(x, zoo())));
  EXPECT_TRUE(expr_has_special(Expr::make_func_node(FuncId::Sin, nan())));
  // The zoo is two levels down, inside a function inside an exponent, so the search has to reach
  // nested operands.
  EXPECT_TRUE(expr_has_special(x + pow_node(Q(2), Expr::make_func_node(FuncId::Sin, zoo()))));
  EXPECT_EQ(expr_is_constant(pi() + 1), 4.141592653589793);
  // The value handed back is a magnitude: -2*pi gives +6.283185307179586, so the sign cannot be
  // read from it.
  EXPECT_EQ(expr_is_constant(-2 * pi()), 6.283185307179586);
  EXPECT_FALSE(expr_is_constant(x).has_value());
  // Having no symbols is not enough: log(-1) evaluates to the Complex failure, so there is no
  // value to return.
  EXPECT_FALSE(expr_is_constant(log(Q(-1))).has_value());
}

TEST(SymDiff, Derivatives) {
  const Expr x = S("x"), y = S("y");
  // Another symbol counts as a constant, so y gives 0, but zoo gives nan rather than 0.
  const std::vector<std::pair<Expr, const char*>> cases = {
      {x, "1"},
      {y, "0"},
      {pi(), "0"},
      {zoo(), "nan"},
      {x * y, "y"},
      {pow(x, 3), "Mul(3, Pow(x, 2))"},
      {pow(x, x), "Mul(Add(1, log(x)), Pow(x, x))"},
      {sin(pow(x, 2)), "Mul(2, x, cos(Pow(x, 2)))"},
      {log(x), "Pow(x, -1)"},
      {exp(Q(3)), "0"},
  };
  for (const auto& [e, want] : cases) EXPECT_EQ(tree(sym_diff(e, "x")), want) << tree(e);
}

// Printed derivatives of every function and of the main rules. Factors keep
// the canonical order (functions by id, so sin before exp), where sympy's
// str() would sort them by name.
TEST(SymDiff, PrintedDerivatives) {
  const Expr x = S("x"), y = S("y");
  const std::vector<std::pair<Expr, const char*>> cases = {
      {F(FuncId::Sin, x), "cos(x)"},
      {F(FuncId::Cos, x), "-sin(x)"},
      {F(FuncId::Tan, x), "tan(x)**2 + 1"},
      {F(FuncId::Sec, x), "tan(x)*sec(x)"},
      {F(FuncId::Csc, x), "-csc(x)*cot(x)"},
      {F(FuncId::Cot, x), "-cot(x)**2 - 1"},
      {F(FuncId::Asin, x), "1/sqrt(-x**2 + 1)"},
      {F(FuncId::Acos, x), "-1/sqrt(-x**2 + 1)"},
      {F(FuncId::Atan, x), "1/(x**2 + 1)"},
      {F(FuncId::Sinh, x), "cosh(x)"},
      {F(FuncId::Cosh, x), "sinh(x)"},
      {F(FuncId::Tanh, x), "-tanh(x)**2 + 1"},
      {F(FuncId::Exp, 2 * x), "2*exp(2*x)"},
      {F(FuncId::Log, pow(x, 2) + 1), "2*x/(x**2 + 1)"},
      {F(FuncId::Abs, x), "x/Abs(x)"},
      {pow(x, y), "y*x**(y - 1)"},
      {pow(x, x), "(log(x) + 1)*x**x"},
      {pow(Q(2), x), "2**x*log(2)"},
      {x * sin(x) * exp(x), "x*sin(x)*exp(x) + x*cos(x)*exp(x) + sin(x)*exp(x)"},
      {sqrt(pow(x, 2) + 1), "x/sqrt(x**2 + 1)"},
  };
  for (const auto& [e, want] : cases) EXPECT_EQ(expr_print(sym_diff(e, "x")), want) << tree(e);
}

// Values of random expressions and of their derivatives at a point, against
// sympy's (to 30 digits): the derivative rules and the canonical constructors
// together must keep the value of what they build.
TEST(SymDiff, ValuesAgreeWithSympy) {
  const SymbolLookup at_point = [](std::string_view n) -> std::optional<double> {
    if (n == "x") return 0.7;
    if (n == "y") return 0.3;
    if (n == "z") return 1.1;
    return std::nullopt;
  };
  // The tolerance is relative above 1 and absolute below it: 2000 allows an error of 2e-6, 0.001
  // allows 1e-9. A NaN result compares false and so fails.
  auto close = [](double got, double want) { return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want)); };
  int cases = 0;
  // Each line holds the value, the x derivative, and then the postfix recipe, which takes the rest
  // of the line because it contains spaces.
  for (const std::string& line : dwem::testing::data_lines("sym_diff_values.txt")) {
    std::istringstream in(line);
    double value = 0, derivative = 0;
    in >> value >> derivative;
    std::string recipe;
    std::getline(in, recipe);
    const Expr e = from_postfix(recipe);
    const EvalResult v = expr_eval(e, at_point);
    const EvalResult d = expr_eval(sym_diff(e, "x"), at_point);
    EXPECT_TRUE(v.ok() && d.ok()) << recipe << " -> " << expr_print(e);
    // The failure is already recorded, so the values are skipped and the line is not counted.
    if (!v.ok() || !d.ok()) continue;
    EXPECT_TRUE(close(v.value, value)) << recipe << ": " << v.value << " vs " << value;
    EXPECT_TRUE(close(d.value, derivative)) << recipe << ": " << d.value << " vs " << derivative << " for "
                                            << expr_print(sym_diff(e, "x"));
    ++cases;
  }
  // Without this count, an empty or cut-off data file would pass, since the loop would compare
  // little or nothing.
  EXPECT_GT(cases, 100);
}

TEST(SymDiff, RepeatedIsBounded) {
  const Expr x = S("x");
  // The derivatives of x**3 are 3*x**2, 6*x, 6 and 0, so a count of 2 stops at 6*x.
  EXPECT_EQ(expr_print(*sym_diff_repeated(pow(x, 3), "x", 2)), "6*x");
  EXPECT_EQ(expr_print(*sym_diff_repeated(pow(x, 3), "x", 0)), "x**3");
  // Reaches 0 and stops there, however large the count.
  EXPECT_EQ(expr_print(*sym_diff_repeated(pow(x, 3), "x", std::numeric_limits<std::uint64_t>::max())), "0");
  // Never reaches a fixed point: refused within the bound, quickly.
  EXPECT_FALSE(sym_diff_repeated(sqrt(x), "x", std::numeric_limits<std::uint64_t>::max()).has_value());
  // A modest count can be refused too. Each derivative of this product has more terms than the
  // last, while eight steps of exp(x)*sin(x) still go through.
  EXPECT_FALSE(sym_diff_repeated(exp(x) * sin(x) * F(FuncId::Tan, x), "x", 1000).has_value());
  EXPECT_TRUE(sym_diff_repeated(exp(x) * sin(x), "x", 8).has_value());
}

}  // namespace
}  // namespace dwem::sym
