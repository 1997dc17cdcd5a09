// Tests of the expression model: the total order, free symbols, and the
// canonical forms that the constructors of sums, products, powers and
// functions build. Each case pins the exact tree, since equality of
// expressions is structural and every later algorithm relies on the form.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/abort.h"
#include "sym/eval.h"
#include "sym_support.h"

namespace dwem::sym {
namespace {

using namespace testing;

// Builds expressions through the operators and constructors and pins the exact tree that each
// becomes, together with the order that sorts operands. A row holds a label, the finished
// expression and the expected tree; since the expression is built while the table is being filled,
// simplification is over before the first comparison, and an exception there stops the whole
// table. The order is tested first, because sums and products arrange their operands by it. Later
// tests cover exact powers and roots, the size limits on exact numbers, and the rules of the
// functions, including how a minus sign is taken out of an argument.
struct Case {
  const char* what;
  Expr got;
  const char* tree;
};

// A mismatch does not stop the loop, so one run reports each wrong row under its label.
void expect_trees(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(tree(c.got), c.tree) << c.what;
}

// The pairs show which field decides first. Kind comes before size, so 10**100 sorts below pi.
// Names compare by character, so X is before x, and x1 falls between x and y. Powers compare the
// base before the exponent, so x**3 is below y**2. Functions compare their id before the argument,
// so sin(y) is below cos(x).
TEST(SymOrder, RanksThenFields) {
  const Expr x = S("x"), y = S("y"), z = S("z");
  // Each pair (a, b) has a < b.
  const std::vector<std::pair<Expr, Expr>> less = {
      {Big(("1" + std::string(100, '0')).c_str()), pi()},
      {pi(), E()},
      {E(), S("a")},
      {Q(-1, 2), Q(1, 3)},
      {S("X"), x},
      {x, S("x1")},
      {S("x1"), y},
      {x + y, x + z},
      {add_node({x, y}), add_node({x, y, z})},
      {pow(x, 3), pow(y, 2)},
      {pow(x, 2), pow(x, 3)},
      {sin(y), cos(x)},
      {sin(x), sin(y)},
      {zoo(), nan()},
      {sin(x), zoo()},
  };
  for (const auto& [a, b] : less) {
    // Both directions are checked, since a comparison that answered "less" either way round would
    // pass a one-sided test.
    EXPECT_TRUE(expr_cmp(a, b) < 0) << tree(a) << " < " << tree(b);
    EXPECT_TRUE(expr_cmp(b, a) > 0) << tree(b) << " > " << tree(a);
  }
  EXPECT_TRUE(expr_cmp(Q(2, 4), Q(1, 2)) == 0);
  EXPECT_TRUE(expr_cmp(zoo(), zoo()) == 0);
  EXPECT_TRUE(expr_cmp(nan(), nan()) == 0);
  EXPECT_TRUE(expr_cmp(S("x"), S("x")) == 0);  // distinct nodes, same name
}

// The order is total and consistent with equality: over a pool of varied
// expressions it is antisymmetric and transitive, and it gives equal exactly
// for structurally equal trees.
TEST(SymOrder, TotalAndConsistentWithEquality) {
  const Expr x = S("x"), y = S("y");
  // These 28 expressions and their copies make 56 entries, and the loops below visit 56**3 =
  // 175616 triples, so the cost grows with the cube of what is added here.
  std::vector<Expr> pool = {Q(0), Q(1), Q(-3, 4), Big("123456789012345678901234567890"), pi(), E(), x, y, S("xy"),
                            x + 1, x + y, x + y + 1, 2 * x, x * y, 3 * x * y, pow(x, 2), pow(x, Q(1, 2)),
                            pow(x, y), sin(x), cos(x), exp(x), log(y), Abs(x + 1), zoo(), nan(), pow(x + 1, 2),
                            sqrt(Q(2)), Q(2) / Q(3)};
  // Rebuilt copies are distinct nodes that must compare equal to the originals.
  const std::size_t n = pool.size();
  // The bound is the size taken before the loop, because the pool grows by one entry on each pass
  // and a test against pool.size() would never end.
  for (std::size_t i = 0; i < n; ++i) pool.push_back(expr_subs(pool[i], {{"unused", Q(0)}}));
  for (const Expr& a : pool)
    for (const Expr& b : pool) {
      const auto ab = expr_cmp(a, b), ba = expr_cmp(b, a);
      EXPECT_EQ(ab == 0, ba == 0);
      EXPECT_EQ(ab < 0, ba > 0);
      // The tree text serves as a second notion of equality, independent of expr_cmp. It catches
      // both a comparison that merges different expressions and one that separates a copy from its
      // original.
      EXPECT_EQ(ab == 0, tree(a) == tree(b)) << tree(a) << " vs " << tree(b);
      for (const Expr& c : pool)
        if (ab < 0 && expr_cmp(b, c) < 0) {
          EXPECT_TRUE(expr_cmp(a, c) < 0);
        }
    }
}

TEST(SymOrder, FreeSymbolsInFirstOccurrence) {
  const Expr x = S("x"), y = S("y");
  // The separator after each name keeps the boundaries visible, so a symbol xy cannot be mistaken
  // for x followed by y.
  auto names = [](const SymbolList& l) {
    std::string s;
    for (const Expr& e : l) s += e.symbol_name() + ";";
    return s;
  };
  SymbolList l;
  // The call appends to the caller's list instead of clearing it. The order is that of first
  // occurrence, not of the names, so y comes before x here.
  expr_free_symbols(y + pow(x, 2), l);
  EXPECT_EQ(names(l), "y;x;");
  expr_free_symbols(x * y, l);  // already listed: nothing added
  EXPECT_EQ(names(l), "y;x;");
  SymbolList m;
  expr_free_symbols(x * sin(x), m);
  EXPECT_EQ(names(m), "x;");
  SymbolList c;
  expr_free_symbols(pi() + 1, c);
  EXPECT_TRUE(c.empty());
}

TEST(SymOrder, DepthIsKeptInEachNode) {
  const Expr x = S("x"), y = S("y");
  // A leaf has depth 1, also a fraction such as 3/4, which is one node. Any other node is one
  // deeper than its deepest operand: x + sin(y) is 1 + 2 = 3, and 100 nested sines around x give
  // 101.
  EXPECT_EQ(expr_depth(x), 1u);
  EXPECT_EQ(expr_depth(Q(3, 4)), 1u);
  EXPECT_EQ(expr_depth(sin(x)), 2u);
  EXPECT_EQ(expr_depth(x + sin(y)), 3u);
  EXPECT_EQ(expr_depth(2 * pow(x, y)), 3u);
  Expr e = x;
  for (int i = 0; i < 100; ++i) e = sin(e);
  EXPECT_EQ(expr_depth(e), 101u);
}

// Like terms are merged by adding their rational coefficients, so 2x + 3x becomes 5x, and equal
// bases by adding exponents. A rational factor is multiplied into a sum, but a symbolic one is
// not: 3(x + y) is expanded while x(x + y) stays a product. This is why 2(x + 1)/2 returns to 1 +
// x, by way of 2 + 2x.
TEST(SymCanonical, SumsAndProducts) {
  const Expr x = S("x"), y = S("y");
  // The zoo and nan rows fix which special value wins. A finite term or nonzero factor leaves zoo
  // as it is, but zoo + zoo and 0 * zoo are nan, and nan survives even a factor of 0, although x *
  // 0 is 0.
  expect_trees({
      {"empty sum", add_flatten({}), "0"},
      {"one term", add_flatten({x}), "x"},
      {"x + 0", x + 0, "x"},
      {"2 + 3", Q(2) + Q(3), "5"},
      {"x - x", x - x, "0"},
      {"x + x", x + x, "Mul(2, x)"},
      {"2x + 3x", 2 * x + 3 * x, "Mul(5, x)"},
      {"2xy + xy", 2 * x * y + x * y, "Mul(3, x, y)"},
      {"(x + 1) + (y + 2)", (x + 1) + (y + 2), "Add(3, x, y)"},
      {"y + 2x", y + 2 * x, "Add(y, Mul(2, x))"},
      {"zoo + 1", zoo() + 1, "zoo"},
      {"zoo + zoo", zoo() + zoo(), "nan"},
      {"nan + zoo", nan() + zoo(), "nan"},
      {"zoo + x", zoo() + x, "zoo"},
      {"2 zoo", 2 * zoo(), "zoo"},
      {"zoo zoo", zoo() * zoo(), "zoo"},
      {"0 zoo", Q(0) * zoo(), "nan"},
      {"x 0", x * Q(0), "0"},
      {"nan 0", nan() * Q(0), "nan"},
      {"3 (x + y)", 3 * (x + y), "Add(Mul(3, x), Mul(3, y))"},
      {"x (x + y)", x * (x + y), "Mul(x, Add(x, y))"},
      {"1 (x + y)", Q(1) * (x + y), "Add(x, y)"},
      {"x x", x * x, "Pow(x, 2)"},
      {"x / x", x * pow(x, -1), "1"},
      {"exp(x) exp(-x)", exp(x) * exp(-x), "1"},
      {"E exp(x)", E() * exp(x), "exp(Add(1, x))"},
      {"2 / 2", Q(2) * Q(1, 2), "1"},
      {"x 1", x * Q(1), "x"},
      {"-x", -x, "Mul(-1, x)"},
      {"empty product", mul_flatten({}), "1"},
      {"x y x", x * y * x, "Mul(y, Pow(x, 2))"},
      {"sin(x) sin(x)", sin(x) * sin(x), "Pow(sin(x), 2)"},
      {"2 sqrt(2)", 2 * sqrt(Q(2)), "Mul(2, Pow(2, 1/2))"},
      {"sqrt(2) sqrt(2)", sqrt(Q(2)) * sqrt(Q(2)), "2"},
      {"(x + 1) - (x + 1)", (x + 1) - (x + 1), "0"},
      {"2 (x + 1)/2", 2 * (x + 1) / 2, "Add(1, x)"},
  });
}

TEST(SymCanonical, SplitCoefficient) {
  const Expr x = S("x"), y = S("y");
  auto split = [](const Expr& e) {
    // The coefficient is the rational factor in front, or 1 when there is none. A plain number is
    // all coefficient, so 5 splits into 5 and a rest of 1, and coefficient times rest gives back
    // the expression.
    auto [c, rest] = split_coeff(e);
    return c.get_str() + " | " + tree(rest);
  };
  EXPECT_EQ(split(3 * x * y), "3 | Mul(x, y)");
  EXPECT_EQ(split(3 * x), "3 | x");
  EXPECT_EQ(split(x), "1 | x");
  EXPECT_EQ(split(Q(5)), "5 | 1");
  EXPECT_EQ(split(x * y), "1 | Mul(x, y)");
}

// Roots of even powers treat a symbol as real: (x**2)**(1/2) is Abs(x) and (x**4)**(1/2) is x**2,
// while the odd x**3 stays under its root. Integer roots move whole factors outside, so 12**(1/2)
// becomes 2 * 3**(1/2).
TEST(SymPower, SpecialValuesAndRationalPowers) {
  const Expr x = S("x");
  // One more than the largest unsigned 64-bit value. Powers of 0 with this exponent must therefore
  // be settled by its sign: 0 when positive, zoo when negative.
  const Expr two64 = Big("18446744073709551616");
  expect_trees({
      {"0**0", pow(Q(0), 0), "1"},
      {"zoo**0", pow(zoo(), 0), "1"},
      {"nan**0", pow(nan(), 0), "nan"},
      {"1**zoo", pow(Q(1), zoo()), "1"},
      {"1**nan", pow(Q(1), nan()), "nan"},
      {"1**x", pow(Q(1), x), "1"},
      {"zoo**x", pow(zoo(), x), "nan"},
      {"zoo**(1/2)", pow(zoo(), Q(1, 2)), "zoo"},
      {"zoo**-1", pow(zoo(), -1), "0"},
      {"0**-1", pow(Q(0), -1), "zoo"},
      {"0**(1/2)", pow(Q(0), Q(1, 2)), "0"},
      {"0**(-1/2)", pow(Q(0), Q(-1, 2)), "zoo"},
      {"0**x", pow(Q(0), x), "Pow(0, x)"},
      {"0**(2**64)", pow(Q(0), two64), "0"},
      {"0**-(2**64)", pow(Q(0), -two64), "zoo"},
      {"(-2)**3", pow(Q(-2), 3), "-8"},
      {"(-2)**-1", pow(Q(-2), -1), "-1/2"},
      {"(2/3)**-2", pow(Q(2, 3), -2), "9/4"},
      {"2**(2**64)", pow(Q(2), two64), "Pow(2, 18446744073709551616)"},
      {"12**(1/2)", pow(Q(12), Q(1, 2)), "Mul(2, Pow(3, 1/2))"},
      {"8**(2/3)", pow(Q(8), Q(2, 3)), "4"},
      {"4**(-1/2)", pow(Q(4), Q(-1, 2)), "1/2"},
      {"(3/4)**(1/2)", pow(Q(3, 4), Q(1, 2)), "Mul(1/2, Pow(3, 1/2))"},
      {"2**(-1/2)", pow(Q(2), Q(-1, 2)), "Mul(1/2, Pow(2, 1/2))"},
      {"(1/2)**(1/2)", pow(Q(1, 2), Q(1, 2)), "Pow(2, -1/2)"},
      {"(2/3)**(1/2)", pow(Q(2, 3), Q(1, 2)), "Mul(Pow(2, 1/2), Pow(3, -1/2))"},
      {"(3/2)**(1/2)", pow(Q(3, 2), Q(1, 2)), "Mul(Pow(3, 1/2), Pow(2, -1/2))"},
      {"(-8)**(1/3)", pow(Q(-8), Q(1, 3)), "Pow(-8, 1/3)"},
      {"2**(1/2**32)", pow(Q(2), Expr::rational(BigRational(BigInt(1), BigInt("4294967296")))),
       "Pow(2, 1/4294967296)"},
      {"2**(1/(2**32-1))", pow(Q(2), Expr::rational(BigRational(BigInt(1), BigInt("4294967295")))),
       "Pow(2, 1/4294967295)"},
      {"E**x", pow(E(), x), "exp(x)"},
      {"E**2", pow(E(), 2), "exp(2)"},
      {"exp(x)**3", pow(exp(x), 3), "exp(Mul(3, x))"},
      {"(x**2)**3", pow(pow(x, 2), 3), "Pow(x, 6)"},
      {"(x**(1/2))**2", pow(pow(x, Q(1, 2)), 2), "x"},
      {"(2x)**2", pow(2 * x, 2), "Mul(4, Pow(x, 2))"},
      {"(x + 1)**2", pow(x + 1, 2), "Pow(Add(1, x), 2)"},
      {"Abs(x)**2", pow(Abs(x), 2), "Pow(x, 2)"},
      {"Abs(x)**3", pow(Abs(x), 3), "Pow(Abs(x), 3)"},
      {"(x**2)**(1/2)", pow(pow(x, 2), Q(1, 2)), "Abs(x)"},
      {"(x**4)**(1/2)", pow(pow(x, 4), Q(1, 2)), "Pow(x, 2)"},
      {"(x**3)**(1/2)", pow(pow(x, 3), Q(1, 2)), "Pow(Pow(x, 3), 1/2)"},
      {"(pi**2)**(1/2)", pow(pow(pi(), 2), Q(1, 2)), "Pow(Pow(pi, 2), 1/2)"},
      {"x / 0", x / Q(0), "zoo"},
      {"0 / 0", Q(0) / Q(0), "nan"},
      {"2 / 4", Q(2) / Q(4), "1/2"},
  });
}

TEST(SymPower, LargePrimesInRoots) {
  // 1000003 is prime and above the trial divisors: its square is found by the
  // final root test, twice its square is not a perfect square.
  const Expr p2 = Big("1000006000009");
  // 1000003**2 is 1000006000009. Doubling it leaves a number with no square factor that the search
  // finds, so the root stays whole; four times it gives 2 * 1000003 = 2000006.
  EXPECT_EQ(tree(sqrt(p2)), "1000003");
  EXPECT_EQ(tree(sqrt(2 * p2)), "Pow(2000012000018, 1/2)");
  EXPECT_EQ(tree(sqrt(Big("4000024000036"))), "2000006");  // 2 found by trial, then the root
}

// A prime taken out of a root keeps the rest of its multiplicity under the root,
// also when it occurs hundreds of thousands of times.
TEST(SymPower, RootsKeepTheRestOfEachMultiplicity) {
  // Cubes come out in whole groups of three: 2**7 gives 2**2 and leaves 2, 3**5 gives 3 and leaves
  // 9, and 5 stays. Outside that makes 4 * 3 = 12, inside 2 * 9 * 5 = 90.
  EXPECT_EQ(tree(pow(Q(155520), Q(1, 3))), "Mul(12, Pow(90, 1/3))");  // 2**7 * 3**5 * 5
  // The number is 1568 = 2**3 * 196. The cube 2**3 raised to 2/3 comes out as 4, and 196 keeps the
  // exponent 2/3.
  EXPECT_EQ(tree(pow(Q(2 * 2 * 2 * 2 * 2 * 49), Q(2, 3))), "Mul(4, Pow(196, 2/3))");
  // The exponent is odd, so 350000 pairs of 2 leave the root and a single 2 remains under it,
  // while 9 comes out as 3.
  const Expr big = pow(Q(2), Q(700001)) * Q(9);
  EXPECT_TRUE(sqrt(big) == pow(Q(2), Q(350000)) * Q(3) * sqrt(Q(2)));
}

// Exact powers are bounded: a power whose exact value would not fit the bound
// stays unevaluated instead of exhausting memory, and is still usable.
TEST(SymPower, HugeExactPowersStayUnevaluated) {
  // These rows sit on both sides of the exponent 2**22 = 4194304: that power is still computed,
  // while 4194305 and -4194305 stay as Pow nodes.
  EXPECT_EQ(tree(pow(Q(2), Q(4194304))).size(), 1262612u);  // 2**4194304 is exact (1262612 digits)
  EXPECT_EQ(tree(pow(Q(3), Q(4194305))), "Pow(3, 4194305)");
  EXPECT_EQ(tree(pow(Q(2, 3), Q(-4194305))), "Pow(2/3, -4194305)");
  EXPECT_EQ(tree(pow(Q(10), Big("1000000000000000000"))), "Pow(10, 1000000000000000000)");
  EXPECT_EQ(tree(pow(Q(10), Expr::rational(BigRational(BigInt("100000000000000000001"), BigInt(2))))),
            "Pow(10, 100000000000000000001/2)");
  // For the base -1 just the parity of the exponent matters, so the bound does not apply: an odd
  // exponent gives -1 however large it is.
  EXPECT_EQ(tree(pow(Q(-1), Big("1000000000000000001"))), "-1");
  EXPECT_EQ(tree(pow(Q(7), Expr::rational(BigRational(BigInt(3), BigInt("4294967291"))))),
            "Pow(7, 3/4294967291)");
  // The unevaluated node can still be evaluated numerically. An integer power that overflows a
  // double comes back as infinity with an ok result, not as an error.
  const EvalResult r = expr_eval(pow(Q(3), Q(4194305)), no_symbol_values());
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(std::isinf(r.value));
}

// Products of exact numbers are not bounded by the power rule: a product too
// large to hold aborts the computation rather than exhausting memory, while a
// large one below the bound is computed.
TEST(SymPower, HugeExactProductsAbort) {
  const Expr big = pow(Q(3), Q(4194304 / 2));  // about 3.3 million bits
  // The product is 3**4194304, the largest power of 3 that pow computes here, so both routes must
  // print the same number of characters.
  EXPECT_EQ(tree(big * big).size(), tree(pow(Q(3), Q(4194304))).size());
  Expr e = pow(Q(2), Q(4194304));
  for (int i = 0; i < 3; ++i) e = e * e;  // 33.5 million bits
  // Three squarings bring the exponent of 2 to 8 * 4194304 = 33554432, which is still computed.
  // One more would need about 67 million bits, so the limit lies between the two.
  EXPECT_THROW(e * e, ComputationAborted);
  // The symbol in between does not hide the size, because the two numbers still meet when the
  // coefficients of the product are multiplied.
  EXPECT_THROW(e * S("x") * e, ComputationAborted);
}

// Trigonometric arguments are reduced by whole turns before the exact value is chosen: -7pi/4
// becomes pi/4, and 2001 pi becomes pi, so its cosine is -1. An angle without a listed value, such
// as pi/12, stays a function node. Poles give zoo, as tan(pi/2) does.
TEST(SymFunctions, ExactValues) {
  const Expr x = S("x"), y = S("y");
  using F_ = FuncId;
  // Odd functions move a minus sign to the front and even ones drop it, but acos is neither, so
  // acos(-x) keeps its argument. Where there is no real value, as for log(-1) and acos(2), the
  // node is left as it is. A zoo argument gives nan for sin and exp, but stays zoo for log and
  // Abs.
  expect_trees({
      {"sin(pi)", sin(pi()), "0"},
      {"sin(7pi/6)", sin(7 * pi() / 6), "-1/2"},
      {"sin(-pi/2)", sin(-pi() / 2), "-1"},
      {"cos(pi/3)", cos(pi() / 3), "1/2"},
      {"cos(pi/4)", cos(pi() / 4), "Mul(1/2, Pow(2, 1/2))"},
      {"sin(pi/3)", sin(pi() / 3), "Mul(1/2, Pow(3, 1/2))"},
      {"sin(pi/12)", sin(pi() / 12), "sin(Mul(1/12, pi))"},
      {"sin(-pi/12)", sin(-pi() / 12), "Mul(-1, sin(Mul(1/12, pi)))"},
      {"sin(-7pi/4)", sin(Q(-7, 4) * pi()), "Mul(1/2, Pow(2, 1/2))"},
      {"cos(2001 pi)", cos(2001 * pi()), "-1"},
      {"tan(pi/2)", F(F_::Tan, pi() / 2), "zoo"},
      {"sec(pi/2)", F(F_::Sec, pi() / 2), "zoo"},
      {"csc(pi)", F(F_::Csc, pi()), "zoo"},
      {"cot(0)", F(F_::Cot, Q(0)), "zoo"},
      {"csc(0)", F(F_::Csc, Q(0)), "zoo"},
      {"tan(0)", F(F_::Tan, Q(0)), "0"},
      {"sec(0)", F(F_::Sec, Q(0)), "1"},
      {"tan(pi/3)", F(F_::Tan, pi() / 3), "Pow(3, 1/2)"},
      {"cot(pi/6)", F(F_::Cot, pi() / 6), "Pow(3, 1/2)"},
      {"sec(pi/4)", F(F_::Sec, pi() / 4), "Pow(2, 1/2)"},
      {"sin(-x)", sin(-x), "Mul(-1, sin(x))"},
      {"cos(-x)", cos(-x), "cos(x)"},
      {"tan(-x)", F(F_::Tan, -x), "Mul(-1, tan(x))"},
      {"sin(1 - x)", sin(1 - x), "Mul(-1, sin(Add(-1, x)))"},
      {"sin(x - y)", sin(x - y), "sin(Add(x, Mul(-1, y)))"},
      {"asin(1)", F(F_::Asin, Q(1)), "Mul(1/2, pi)"},
      {"asin(-1)", F(F_::Asin, Q(-1)), "Mul(-1/2, pi)"},
      {"atan(1)", F(F_::Atan, Q(1)), "Mul(1/4, pi)"},
      {"atan(-1)", F(F_::Atan, Q(-1)), "Mul(-1/4, pi)"},
      {"atan(-2)", F(F_::Atan, Q(-2)), "Mul(-1, atan(2))"},
      {"acos(0)", F(F_::Acos, Q(0)), "Mul(1/2, pi)"},
      {"acos(1)", F(F_::Acos, Q(1)), "0"},
      {"acos(-1)", F(F_::Acos, Q(-1)), "pi"},
      {"acos(-x)", F(F_::Acos, -x), "acos(Mul(-1, x))"},
      {"acos(2)", F(F_::Acos, Q(2)), "acos(2)"},
      {"sinh(0)", F(F_::Sinh, Q(0)), "0"},
      {"tanh(-x)", F(F_::Tanh, -x), "Mul(-1, tanh(x))"},
      {"cosh(0)", F(F_::Cosh, Q(0)), "1"},
      {"cosh(-x)", F(F_::Cosh, -x), "cosh(x)"},
      {"exp(0)", exp(Q(0)), "1"},
      {"exp(1)", exp(Q(1)), "E"},
      {"exp(log(x))", exp(log(x)), "x"},
      {"log(exp(x))", log(exp(x)), "x"},
      {"log(1)", log(Q(1)), "0"},
      {"log(0)", log(Q(0)), "zoo"},
      {"log(E)", log(E()), "1"},
      {"log(-1)", log(Q(-1)), "log(-1)"},
      {"log(2)", log(Q(2)), "log(2)"},
      {"Abs(-3/2)", Abs(Q(-3, 2)), "3/2"},
      {"Abs(-x)", Abs(-x), "Abs(x)"},
      {"Abs(Abs(x))", Abs(Abs(x)), "Abs(x)"},
      {"Abs(x**2)", Abs(pow(x, 2)), "Pow(x, 2)"},
      {"Abs(x**-2)", Abs(pow(x, -2)), "Pow(x, -2)"},
      {"Abs(x**3)", Abs(pow(x, 3)), "Abs(Pow(x, 3))"},
      {"sin(zoo)", sin(zoo()), "nan"},
      {"exp(zoo)", exp(zoo()), "nan"},
      {"log(zoo)", log(zoo()), "zoo"},
      {"Abs(zoo)", Abs(zoo()), "zoo"},
  });
  // The cast needs the function ids to run from 0 to kFuncCount - 1 without gaps. A function added
  // within that range is covered here without a new row.
  for (int id = 0; id < kFuncCount; ++id) EXPECT_EQ(tree(F(static_cast<FuncId>(id), nan())), "nan");
}

TEST(SymFunctions, MinusSign) {
  const Expr x = S("x"), y = S("y");
  EXPECT_TRUE(has_minus_sign(-x));
  // A sum can count as negative without being a plain negation: 1 - x does and x - y does not.
  // This matches the table above, where sin(1 - x) is rewritten and sin(x - y) is kept.
  EXPECT_TRUE(has_minus_sign(1 - x));
  EXPECT_FALSE(has_minus_sign(x - y));
  // No value means that there is nothing to take out, so the result must be tested before it is
  // used.
  EXPECT_FALSE(extract_minus_sign(x).has_value());
  ASSERT_TRUE(extract_minus_sign(-x).has_value());
  EXPECT_EQ(tree(*extract_minus_sign(-x)), "x");
  // -2x + yz and its negation 2x - yz both carry a sign; only the greater
  // form steps to the smaller one, so odd functions cannot flip back and forth.
  const Expr a = -2 * x + y * S("z");
  // The factor -1 is multiplied into the sum, so b is the sum 2x - yz and not a product around a.
  const Expr b = -a;
  EXPECT_TRUE(has_minus_sign(a));
  EXPECT_TRUE(has_minus_sign(b));
  EXPECT_FALSE(extract_minus_sign(a).has_value());
  ASSERT_TRUE(extract_minus_sign(b).has_value());
  EXPECT_EQ(tree(*extract_minus_sign(b)), tree(a));
  // sin(b) takes the sign out and becomes -sin(a), while sin(a) is left alone, so both sides end
  // in the same tree. If a gave up its sign as well, each form would be rewritten into the other
  // without end.
  EXPECT_EQ(tree(sin(b)), tree(-sin(a)));
}

}  // namespace
}  // namespace dwem::sym
