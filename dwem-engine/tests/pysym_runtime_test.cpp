// Expr and Poly as runtime values: the operators, the module functions, the
// methods, and how the runtime's text, JSON, float(), int(), equality, truth
// and unary minus treat them. Expected texts are sympy's where it agrees
// (checked with CPython and python3-sympy, kept here as data); where it does
// not, this system's rules decide: terms print by falling degree (-x + 1),
// sqrt(-1) stays unevaluated, x/0 is zoo, and a float enters exactly.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "json/json.h"
#include "py/arith.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/methods.h"
#include "py/symbolic_seam.h"
#include "py/text.h"
#include "pysym/values.h"
#include "sym/canonical.h"
#include "sym/power.h"

namespace dwem {
namespace {

using pysym::py_from_expr;

PyValue ex(sym::Expr e) { return py_from_expr(std::move(e)); }
// The symbols and pi are shared by the tests below and are const, so each case builds new values
// from them.
const PyValue x = ex(sym::Expr::symbol("x"));
const PyValue y = ex(sym::Expr::symbol("y"));
const PyValue pi = ex(sym::Expr::pi());
PyValue integer(std::int64_t i) { return py_int_new(i); }
PyValue real(double d) { return py_float_new(d); }
PyValue text(const char* t) { return py_str_new(t); }
// The constructor from two integers does not reduce, and GMP's rational arithmetic and comparison
// expect lowest terms: frac(2, 4) must become 1/2. d must not be 0.
PyValue frac(long n, long d) {
  BigRational q(n, d);
  q.canonicalize();
  return py_fraction_new(q);
}

// The value's type name and repr, or the error kind and message.
std::string outcome(const PyResult& r) {
  // An error becomes its kind and message, such as "Type: unsupported operand for +", so that one
  // expected string can cover both outcomes.
  if (!r.ok()) return std::string(error_kind_name(r.error().kind)) + ": " + r.error().message();
  // The type name comes first because the repr alone can't tell an Expr 3 from an int 3.
  return std::string(type_name(r->kind())) + " " + py_repr(*r);
}

// A failure is recorded but does not stop the test; None stands in for the value so that no failed
// result is dereferenced.
PyValue must(const PyResult& r) {
  EXPECT_TRUE(r.ok()) << outcome(r);
  return r.ok() ? *r : py_none();
}

// For building operands, where success is expected. Cases whose outcome may be an error go through
// sym_call directly.
PyValue call(std::string_view name, std::vector<PyValue> args) { return must(sym_call(name, args)); }
// An operator that matches none of the four tests is taken as a power, so a mistyped one would
// silently become "**".
PyValue op(const PyValue& a, std::string_view o, const PyValue& b) {
  if (o == "+") return must(py_add(a, b));
  if (o == "-") return must(py_sub(a, b));
  if (o == "*") return must(py_mul(a, b));
  if (o == "/") return must(py_truediv(a, b));
  return must(py_pow(a, b));
}
// The same choice of operator as op(), but the result comes back as it is, so a table can expect
// an error. The two must accept the same operators.
PyResult apply(const PyValue& a, std::string_view o, const PyValue& b) {
  if (o == "+") return py_add(a, b);
  if (o == "-") return py_sub(a, b);
  if (o == "*") return py_mul(a, b);
  if (o == "/") return py_truediv(a, b);
  return py_pow(a, b);
}

// expected is compared with outcome(), so it starts with a type name or an error kind.
struct OpCase {
  PyValue a;
  const char* op;
  PyValue b;
  const char* expected;
};

TEST(SymbolicOperators, ExprOperands) {
  const PyValue x2 = op(x, "**", integer(2));
  // An operation with an Expr on either side gives an Expr, even when it cancels to 0 or reduces
  // to a plain number. Infinity and NaN have no exact rational value, so they are refused like a
  // str or a list, whereas 0.1 enters as 3602879701896397 / 2**55.
  const OpCase cases[] = {
      {x, "+", integer(1), "Expr x + 1"},
      {integer(1), "+", x, "Expr x + 1"},
      {x, "-", x, "Expr 0"},
      {x, "*", x, "Expr x**2"},
      {x2, "*", x, "Expr x**3"},
      {x, "/", y, "Expr x/y"},
      {integer(2), "/", x, "Expr 2/x"},
      {x, "**", frac(1, 2), "Expr sqrt(x)"},
      {integer(2), "**", x, "Expr 2**x"},
      {x, "+", frac(1, 3), "Expr x + 1/3"},
      {x, "+", py_bool_new(true), "Expr x + 1"},
      // A float enters by its exact binary value, not its shortest text.
      {x, "+", real(0.5), "Expr x + 1/2"},
      {x, "+", real(0.1), "Expr x + 3602879701896397/36028797018963968"},
      {x, "*", py_int_from_big(BigInt("100000000000000000000")), "Expr 100000000000000000000*x"},
      {pi, "*", integer(2), "Expr 2*pi"},
      {ex(sym::Expr::integer(6)), "/", integer(4), "Expr 3/2"},
      // Division by the number 0 is complex infinity, even for 0 itself.
      {x, "/", integer(0), "Expr zoo"},
      {ex(sym::Expr::integer(0)), "/", integer(0), "Expr zoo"},
      {x, "/", real(0.0), "Expr zoo"},
      {integer(1), "/", ex(sym::Expr::integer(0)), "Expr zoo"},
      // Operands that are not numbers.
      {x, "+", text("a"), "Type: unsupported operand for +"},
      {text("a"), "*", x, "Type: unsupported operand for *"},
      {x, "-", py_none(), "Type: unsupported operand for -"},
      {x, "**", py_complex_new(1, 2), "Type: unsupported operand for **"},
      {x, "/", real(std::numeric_limits<double>::infinity()), "Type: unsupported operand for /"},
      {x, "+", real(std::numeric_limits<double>::quiet_NaN()), "Type: unsupported operand for +"},
      {x, "*", py_list_new({}), "Type: unsupported operand for *"},
  };
  for (const OpCase& c : cases)
    EXPECT_EQ(outcome(apply(c.a, c.op, c.b)), c.expected) << py_repr(c.a) << " " << c.op << " " << py_repr(c.b);
}

TEST(SymbolicOperators, PolyOperandsStayPolynomialWhileTheyCan) {
  // The Poly of x, with the text "Poly(x, x, domain='QQ')". The second argument is the generator,
  // which decides whether two operands can stay a Poly together.
  const PyValue p = call("Poly", {x, x});
  const PyValue q = call("Poly", {op(x, "+", integer(1)), x});
  const PyValue in_y = call("Poly", {y, y});
  // A number or an expression in the same generator keeps the Poly. A division, another generator,
  // or an exponent that is negative, fractional or above 512 gives an Expr. An operand that can't
  // be an expression is named by its type, an error text different from the one for two plain Expr
  // operands.
  const OpCase cases[] = {
      {p, "*", integer(2), "Poly Poly(2*x, x, domain='QQ')"},
      {p, "+", integer(1), "Poly Poly(x + 1, x, domain='QQ')"},
      {integer(1), "-", p, "Poly Poly(-x + 1, x, domain='QQ')"},
      {p, "-", p, "Poly Poly(0, x, domain='QQ')"},
      {p, "*", q, "Poly Poly(x**2 + x, x, domain='QQ')"},
      {p, "+", x, "Poly Poly(2*x, x, domain='QQ')"},
      {x, "*", p, "Poly Poly(x**2, x, domain='QQ')"},
      {p, "+", frac(1, 2), "Poly Poly(x + 1/2, x, domain='QQ')"},
      // A Poly with irrational coefficients computes with them.
      {call("Poly", {op(pi, "*", x), x}), "+", integer(1), "Poly Poly(pi*x + 1, x, domain='EX')"},
      {p, "**", integer(3), "Poly Poly(x**3, x, domain='QQ')"},
      {q, "**", integer(2), "Poly Poly(x**2 + 2*x + 1, x, domain='QQ')"},
      {p, "**", integer(0), "Poly Poly(1, x, domain='QQ')"},
      {p, "**", ex(sym::Expr::integer(2)), "Poly Poly(x**2, x, domain='QQ')"},
      // Everything that does not stay a polynomial with rational coefficients is an Expr.
      {p, "/", integer(2), "Expr x/2"},
      {p, "/", p, "Expr 1"},
      {p, "**", integer(513), "Expr x**513"},
      {p, "**", integer(-1), "Expr 1/x"},
      {p, "**", real(0.5), "Expr sqrt(x)"},
      {integer(2), "**", p, "Expr 2**x"},
      {p, "**", p, "Expr x**x"},
      {p, "+", pi, "Expr x + pi"},
      {p, "*", y, "Expr x*y"},
      {p, "+", in_y, "Expr x + y"},
      {p, "+", text("a"), "Type: cannot use str as an expression"},
      {py_none(), "*", p, "Type: cannot use NoneType as an expression"},
      {p, "/", py_complex_new(0, 1), "Type: cannot use complex as an expression"},
  };
  for (const OpCase& c : cases)
    EXPECT_EQ(outcome(apply(c.a, c.op, c.b)), c.expected) << py_repr(c.a) << " " << c.op << " " << py_repr(c.b);
}

// A polynomial product or power whose expansion would take too long stays an
// unexpanded expression: squaring in a loop, or a power of a power, must not hang.
TEST(SymbolicOperators, ExpansionsTooLongToComputeStayExpressions) {
  // 512 is the largest exponent that keeps a Poly here; (x + 1)**512 has degree 512 and so 513
  // coefficients.
  const PyValue p512 = op(call("Poly", {op(x, "+", integer(1)), x}), "**", integer(512));
  ASSERT_TRUE(p512.is(Kind::Poly));
  EXPECT_EQ(symbolic_services().poly_coefficients(p512).size(), 513u);
  // A product of 513 by 513 coefficients, about 263 thousand pairs, is still carried out.
  EXPECT_TRUE(op(p512, "*", p512).is(Kind::Poly));
  // The exponent alone would be allowed, but the result would have degree 262144, so the size of
  // the work decides as well.
  EXPECT_TRUE(op(p512, "**", integer(512)).is(Kind::Expr));
  // Degree 2048 is reached through the exponent 4, which shows that the limit of 512 is on the
  // exponent and not on the degree.
  const PyValue p2048 = op(p512, "**", integer(4));
  ASSERT_TRUE(p2048.is(Kind::Poly));
  // 2049 by 2049 coefficients are about 4.2 million pairs, which is too many. A factor of 3
  // touches each coefficient once, so the next line stays a Poly.
  EXPECT_TRUE(op(p2048, "*", p2048).is(Kind::Expr));
  EXPECT_TRUE(op(p2048, "*", integer(3)).is(Kind::Poly));
}

// The coefficients of a power of a polynomial with irrational coefficients
// hold unexpanded products whose trees double with each factor. A power past
// the value bound is refused with the error of a result too large, once the
// factors so far pass it (building all 256 or 512 took minutes to hours); the
// powers that fit, and those whose coefficients stay small, are computed.
TEST(SymbolicOperators, PowersOfIrrationalPolynomialsPastTheBoundAreRefusedEarly) {
  // In the generator x the constant term is y + 1, a sum that is multiplied again and again
  // without being expanded.
  const PyValue xy1 = call("Poly", {op(op(x, "+", y), "+", integer(1)), x});
  const PyValue quadratic =
      call("Poly", {op(op(op(x, "**", integer(2)), "+", op(pi, "*", x)), "+", op(y, "**", integer(2))), x});
  // Here the coefficients are an integer times a power of pi, which stay small because like terms
  // combine: the third is 512 * 511 / 2 = 130816 times pi**2.
  const PyValue x_pi = call("Poly", {op(x, "+", pi), x});
  struct Case {
    PyValue p;
    int n;
    const char* starts;
  };
  // For x + y + 1 the edge lies between the exponents 17 and 18. Exponents 256 and 512 must give
  // the same error, and soon. The last case has the same exponent 512 and passes, so the refusal
  // follows the size of the coefficients.
  const Case cases[] = {
      {xy1, 17, "Poly Poly(x**17 + (17*y + 17)*x**16 + ((y + 1)*(2*y + 2) + "},
      {xy1, 18, "Unsupported: expression too large"},
      {xy1, 256, "Unsupported: expression too large"},
      {xy1, 512, "Unsupported: expression too large"},
      {quadratic, 512, "Unsupported: expression too large"},
      {x_pi, 512, "Poly Poly(x**512 + 512*pi*x**511 + 130816*pi**2*x**510 + "},
  };
  // Only the start of the outcome is compared, since the full text of such a power is very long.
  // For an error the given text is the whole message.
  for (const Case& c : cases) {
    const std::string got = outcome(py_pow(c.p, integer(c.n)));
    EXPECT_EQ(got.substr(0, std::string_view(c.starts).size()), c.starts) << py_repr(c.p) << " ** " << c.n;
  }
}

TEST(SymbolicOperators, NumbersAloneAreNotTheSymbolicLayersBusiness) {
  // An empty optional means that neither operand is symbolic; it is not an error, and the caller
  // goes on with its ordinary arithmetic.
  EXPECT_FALSE(pysym::sym_binary_op(integer(1), integer(2), "+").has_value());
  EXPECT_FALSE(pysym::sym_binary_op(text("a"), real(2), "*").has_value());
}

TEST(SymbolicValuesInTheRuntime, UnaryMinusTruthTextAndJson) {
  const PyValue p = call("Poly", {op(x, "+", integer(1)), x});
  // x - 1 turns into -x + 1: the minus is spread over the terms and not left in front of a
  // bracket.
  EXPECT_EQ(outcome(py_neg(op(x, "-", integer(1)))), "Expr -x + 1");
  EXPECT_EQ(outcome(py_neg(p)), "Poly Poly(-x - 1, x, domain='QQ')");

  // Only a value known to be zero is false. A bare symbol and the symbolic nan are true, and the
  // zero polynomial is false like the number 0.
  EXPECT_FALSE(py_truthy(ex(sym::Expr::integer(0))));
  EXPECT_TRUE(py_truthy(ex(sym::Expr::nan())));
  EXPECT_TRUE(py_truthy(x));
  EXPECT_TRUE(py_truthy(p));
  EXPECT_FALSE(py_truthy(op(p, "-", p)));

  EXPECT_EQ(py_str(op(x, "**", integer(2))), "x**2");
  EXPECT_EQ(py_repr(p), "Poly(x + 1, x, domain='QQ')");

  struct JsonCase {
    PyValue v;
    const char* expected;
  };
  // An expression with a real value is written as a double, so the exact integer 3 becomes 3.0.
  // One without is written as its text in quotes, and a Poly gives just its expression, without
  // generator and domain.
  const JsonCase cases[] = {
      {op(pi, "/", integer(2)), "1.5707963267948966"},
      {ex(sym::Expr::integer(3)), "3.0"},
      {op(x, "+", integer(1)), "\"x + 1\""},
      // No value: written as text.
      {ex(sym::Expr::zoo()), "\"zoo\""},
      {call("sqrt", {integer(-1)}), "\"sqrt(-1)\""},
      {p, "\"x + 1\""},
  };
  for (const JsonCase& c : cases) EXPECT_EQ(write_json(py_to_json(c.v)), c.expected) << py_repr(c.v);
}

// log(-1) has a value, but not a real one, and is refused with the same message as the free symbol
// x.
TEST(SymbolicValuesInTheRuntime, FloatIntAndOrder) {
  EXPECT_EQ(outcome(py_float(pi)), "float 3.141592653589793");
  EXPECT_EQ(outcome(py_float(x)), "Type: Cannot convert expression to float");
  EXPECT_EQ(outcome(py_float(call("log", {integer(-1)}))), "Type: Cannot convert expression to float");
  // The conversion cuts toward zero: -7/2 gives -3, where rounding down would give -4.
  EXPECT_EQ(outcome(py_int(ex(sym::Expr::rational(BigRational(-7, 2))))), "int -3");
  EXPECT_EQ(outcome(py_int(op(pi, "*", integer(10)))), "int 31");
  // The message speaks of float although int() was asked for; the texts are compared exactly, so
  // it must stay that way.
  EXPECT_EQ(outcome(py_int(x)), "Type: Cannot convert expression to float");
  // py_lt gives a plain bool, which is wrapped so that outcome() can print it. A failed comparison
  // becomes None and misses the expected text, instead of being dereferenced.
  EXPECT_EQ(outcome(py_lt(pi, integer(4)).ok() ? PyResult(py_bool_new(*py_lt(pi, integer(4)))) : PyResult(py_none())),
            "bool True");
  EXPECT_EQ(py_lt(x, integer(1)).error().message(), "Cannot convert expression to float");
}

TEST(SymbolicValuesInTheRuntime, Equality) {
  const PyValue half = ex(sym::Expr::rational(BigRational(1, 2)));
  const PyValue p = call("Poly", {x, x});
  struct Case {
    PyValue a, b;
    bool equal;
  };
  // Numbers compare by exact value, so 1/2 equals 0.5 but 1/10 does not equal 0.1. A symbol is not
  // equal to the text of its name, and NaN is equal to nothing.
  const Case cases[] = {
      {half, real(0.5), true},
      {half, frac(1, 2), true},
      {ex(sym::Expr::integer(1)), py_bool_new(true), true},
      {ex(sym::Expr::rational(BigRational(1, 10))), real(0.1), false},  // 0.1 is not 1/10 exactly
      {op(x, "+", integer(1)), op(integer(1), "+", x), true},
      {x, y, false},
      {x, text("x"), false},
      {half, real(std::numeric_limits<double>::quiet_NaN()), false},
      {p, call("Poly", {x, x}), true},
      {p, call("Poly", {x, y}), false},  // the same coefficients in another generator
      {p, x, false},                     // a Poly equals only a Poly
      {call("Poly", {op(pi, "*", x), x}), call("Poly", {op(pi, "*", x), x}), true},
      {call("Poly", {op(pi, "*", x), x}), call("Poly", {op(ex(sym::Expr::e()), "*", x), x}), false},
  };
  for (const Case& c : cases) {
    // Both orders are checked because the symbolic value may stand on either side, and the answer
    // must not depend on which.
    EXPECT_EQ(py_eq(c.a, c.b), c.equal) << py_repr(c.a) << " == " << py_repr(c.b);
    EXPECT_EQ(py_eq(c.b, c.a), c.equal) << py_repr(c.b) << " == " << py_repr(c.a);
  }
}

// args are the positional arguments in order; an empty list tests the message for a missing
// argument.
struct CallCase {
  const char* name;
  std::vector<PyValue> args;
  const char* expected;
};

void expect_calls(const std::vector<CallCase>& cases) {
  for (const CallCase& c : cases) {
    std::string args;
    // The arguments are joined only for the failure message, which then reads like the Python
    // call.
    for (const PyValue& a : c.args) args += (args.empty() ? "" : ", ") + py_repr(a);
    EXPECT_EQ(outcome(sym_call(c.name, c.args)), c.expected) << c.name << "(" << args << ")";
  }
}

TEST(SymbolicModule, NumericValueAndFunctions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // N tells three failures apart: no value at all gives the float nan, a complex value gives the
  // complex nan, and an overflow inside exp gives inf. The exact integer 10**400 is too large for
  // a double and gives nan, not inf. The other functions return exact Expr values, such as
  // sin(pi/6) = 1/2, and their names are case-sensitive.
  expect_calls({
      {"N", {x}, "float nan"},
      {"N", {call("sqrt", {integer(-1)})}, "complex (nan+nanj)"},
      {"N", {ex(sym::Expr::rational(BigRational(1, 3)))}, "float 0.3333333333333333"},
      {"N", {integer(2)}, "float 2.0"},
      {"N", {real(nan)}, "float nan"},
      {"N", {py_bool_new(true)}, "float 1.0"},
      {"N", {frac(1, 4)}, "float 0.25"},
      {"N", {text("a")}, "Type: cannot use str as an expression"},
      {"N", {ex(sym::Expr::zoo())}, "float nan"},
      {"N", {call("log", {ex(sym::Expr::integer(0))})}, "float nan"},  // log(0) is zoo already
      {"N", {op(ex(sym::Expr::integer(10)), "**", integer(400))}, "float nan"},  // beyond doubles
      {"N", {call("exp", {integer(1000)})}, "float inf"},
      // A complex value is the complex NaN, whatever its real value would be.
      {"N", {call("asin", {integer(2)})}, "complex (nan+nanj)"},
      {"N", {call("log", {integer(-2)})}, "complex (nan+nanj)"},
      {"N", {op(py_neg(pi).value(), "**", pi)}, "complex (nan+nanj)"},
      {"N", {op(integer(-8), "**", ex(sym::Expr::rational(BigRational(1, 3))))}, "complex (nan+nanj)"},
      {"N", {op(pi, "/", integer(4))}, "float 0.7853981633974483"},
      {"sin", {op(pi, "/", integer(6))}, "Expr 1/2"},
      {"cos", {integer(0)}, "Expr 1"},
      {"exp", {x}, "Expr exp(x)"},
      {"log", {ex(sym::Expr::e())}, "Expr 1"},
      {"Abs", {integer(-3)}, "Expr 3"},
      {"atan", {integer(1)}, "Expr pi/4"},
      {"tanh", {x}, "Expr tanh(x)"},
      {"sqrt", {integer(8)}, "Expr 2*sqrt(2)"},
      {"sqrt", {x}, "Expr sqrt(x)"},
      {"sin", {text("x")}, "Type: cannot use str as an expression"},
      {"sqrt", {py_none()}, "Type: cannot use NoneType as an expression"},
      {"cos", {call("Poly", {x, x})}, "Expr cos(x)"},
      {"simplify", {x}, "Unsupported: sympy.simplify"},
      {"SIN", {x}, "Unsupported: sympy.SIN"},
  });
}

TEST(SymbolicModule, FormulaTextAndConversion) {
  const PyValue p = call("Poly", {x, x});
  // S keeps a Poly as it is and turns a number into an exact Expr. In a text, 2x is a product and
  // ^ a power. There 1/0 is an error, unlike the operator on values, which gives zoo.
  expect_calls({
      {"S", {integer(3)}, "Expr 3"},
      {"S", {real(0.25)}, "Expr 1/4"},
      {"S", {x}, "Expr x"},
      {"S", {p}, "Poly Poly(x, x, domain='QQ')"},
      {"S", {py_none()}, "Type: cannot use NoneType as an expression"},
      {"S", {text("x + 1")}, "Expr x + 1"},
      {"S", {text("2x^2 + 3x")}, "Expr 2*x**2 + 3*x"},
      {"S", {text("1/0")}, "Value: division by zero in the expression"},
  });
  // A text goes to the formula reader, whose message is reported unchanged as a Value error.
  EXPECT_EQ(outcome(sym_call("S", std::vector<PyValue>{text("x +")})), "Value: cannot read the expression 'x +'");
}

TEST(SymbolicModule, Derivatives) {
  // x**3 reaches 0 at the fourth derivative, which makes both small counts and very large ones
  // quick to check.
  const PyValue x3 = op(x, "**", integer(3));
  const PyValue f = op(op(x, "**", integer(2)), "*", y);
  // A number after a variable says how often to derive by it: x**2*y with x, 2, y gives 2*y and
  // then 2. A count is cut to a whole number, so 2.9 works as 2, and a negative or NaN count
  // leaves the expression alone. A bool is neither a count nor a variable. A text may name the
  // variable but can't be the expression.
  expect_calls({
      {"diff", {x3, x, integer(2)}, "Expr 6*x"},
      {"diff", {x3, x}, "Expr 3*x**2"},
      {"diff", {x3, text("x")}, "Expr 3*x**2"},
      {"diff", {x3, x, real(2.9)}, "Expr 6*x"},
      {"diff", {x3, x, integer(0)}, "Expr x**3"},
      {"diff", {x3, x, integer(-4)}, "Expr x**3"},
      {"diff", {x3, x, real(std::numeric_limits<double>::quiet_NaN())}, "Expr x**3"},
      {"diff", {x3, x, integer(10)}, "Expr 0"},
      {"diff", {f, x, y}, "Expr 2*x"},
      {"diff", {f, x, integer(2), y}, "Expr 2"},
      {"diff", {f, y, x}, "Expr 2*x"},
      {"diff", {call("sin", {x}), x}, "Expr cos(x)"},
      {"diff", {integer(5), x}, "Expr 0"},
      {"diff", {call("Poly", {x3, x}), x}, "Expr 3*x**2"},
      // A huge count stops as soon as the derivative is 0.
      {"diff", {x3, x, real(1e300)}, "Expr 0"},
      {"diff", {x3}, "Type: diff() needs a variable"},
      {"diff", {}, "Type: sympy.diff() missing an argument"},
      {"diff", {x3, py_bool_new(true)}, "Type: a variable is expected"},
      {"diff", {x3, x, py_bool_new(true)}, "Type: a variable is expected"},
      {"diff", {x3, integer(2)}, "Type: a variable is expected"},
      {"diff", {text("x**2"), x}, "Type: cannot use str as an expression"},
  });
}

TEST(SymbolicModule, RepeatedDerivativesThatKeepGrowingAreRefused) {
  // exp(x)*sin(x)**3 never reaches 0 and its derivatives grow with each step.
  const PyValue f = op(call("exp", {x}), "*", op(call("sin", {x}), "**", integer(3)));
  // 1e19 lies beyond the signed 64-bit range, so the count has to be handled without a plain
  // conversion to such an int. The growth of the result, not the count, ends the call.
  EXPECT_EQ(outcome(sym_call("diff", std::vector<PyValue>{f, x, real(1e19)})), "Unsupported: derivative too large");
}

TEST(SymbolicModule, Polynomials) {
  const PyValue x2 = op(x, "**", integer(2));
  const PyValue p = call("Poly", {op(x2, "+", integer(1)), x});
  // The input is expanded and gathered by the generator; a coefficient that holds another symbol,
  // as in x*y, moves the domain from QQ to EX. A Poly given another generator is rewritten in it:
  // x**2 + 1 becomes y**2 + 1. sin(x) and 1/x are not polynomials in x, which is an error of its
  // own kind.
  expect_calls({
      {"Poly", {op(x2, "+", integer(1)), x}, "Poly Poly(x**2 + 1, x, domain='QQ')"},
      {"Poly", {op(op(x, "+", integer(1)), "**", integer(2)), text("x")}, "Poly Poly(x**2 + 2*x + 1, x, domain='QQ')"},
      {"Poly", {integer(3), x}, "Poly Poly(3, x, domain='QQ')"},
      {"Poly", {integer(0), x}, "Poly Poly(0, x, domain='QQ')"},
      {"Poly", {p, y}, "Poly Poly(y**2 + 1, y, domain='QQ')"},
      {"Poly", {op(x, "*", y), x}, "Poly Poly(x*y, x, domain='EX')"},
      {"Poly", {call("sin", {x}), x}, "Other: PolynomialError"},
      {"Poly", {op(integer(1), "/", x), x}, "Other: PolynomialError"},
      {"Poly", {x}, "Unsupported: Poly without a generator"},
      {"Poly", {}, "Type: sympy.Poly() missing an argument"},
      {"Poly", {x, integer(1)}, "Type: a variable is expected"},
      {"Poly", {x, op(x, "+", integer(1))}, "Type: a variable is expected"},
      {"Poly", {text("x"), x}, "Type: cannot use str as an expression"},
  });
}

TEST(SymbolicModule, AnExpansionTooLargeIsRefused) {
  // The power itself is accepted, since it is kept unexpanded. Poly would have to expand it: four
  // terms to the power 512 give over 22 million distinct products, so it must refuse before
  // building them.
  const PyValue big = op(op(op(op(x, "+", y), "+", ex(sym::Expr::symbol("z"))), "+", pi), "**", integer(512));
  EXPECT_EQ(outcome(sym_call("Poly", std::vector<PyValue>{big, x})), "Unsupported: polynomial too large");
}

TEST(SymbolicModule, SignAndProduct) {
  // sign needs a number with a known sign: 1 - pi is negative and gives -1, while for x the answer
  // is open and the call is unsupported. prod starts from 1, so an empty list gives Expr 1, and a
  // Poly among the factors keeps the product a Poly. The text "ab" is iterable, so it fails only
  // when its first character is multiplied.
  expect_calls({
      {"sign", {real(-2.5)}, "Expr -1"},
      {"sign", {integer(0)}, "Expr 0"},
      {"sign", {pi}, "Expr 1"},
      {"sign", {op(integer(1), "-", pi)}, "Expr -1"},
      {"sign", {frac(3, 7)}, "Expr 1"},
      {"sign", {x}, "Unsupported: sign"},
      {"sign", {ex(sym::Expr::zoo())}, "Unsupported: sign"},
      {"sign", {text("a")}, "Type: sign() of this value"},
      {"sign", {real(std::numeric_limits<double>::infinity())}, "Type: sign() of this value"},
      {"sign", {call("Poly", {x, x})}, "Type: sign() of this value"},
      {"prod", {py_list_new({})}, "Expr 1"},
      {"prod", {py_list_new({integer(2), integer(3)})}, "Expr 6"},
      {"prod", {py_tuple_new({x, y, real(0.5)})}, "Expr x*y/2"},
      {"prod", {py_list_new({call("Poly", {x, x}), integer(2)})}, "Poly Poly(2*x, x, domain='QQ')"},
      {"prod", {text("ab")}, "Type: unsupported operand for *"},
      {"prod", {integer(3)}, "Type: object is not iterable"},
      {"prod", {}, "Type: sympy.prod() missing an argument"},
  });
}

// The floating-point value with a symbol bound, through each rule of its
// variants: what a failure is, and what stays a value (log(0), an overflow).
TEST(SymbolicModule, NumericValueByVariant) {
  using sym::Expr;
  const Expr t = Expr::symbol("t");
  // Binds t alone to the given number; another name gets no value, which is how the cases with u
  // reach their failure.
  const auto value_at = [&](const Expr& e, double at) {
    const pysym::NumericResult r =
        pysym::expr_numeric(e, [at](std::string_view name) -> std::optional<double> {
          if (name == "t") return at;
          return std::nullopt;
        });
    // Success is printed as a float's repr, so -inf, inf and "9.0" can be expected as plain text.
    if (r.ok()) return py_repr(py_float_new(r.value));
    // A failure is shown by the number of its enumerator, so reordering that enum changes the
    // expected texts below.
    return "failure " + std::to_string(static_cast<int>(*r.failure));
  };
  // A short local form of expr_pow; its arguments are taken by value so that they can be moved on.
  const auto pow = [](Expr b, Expr e) { return sym::expr_pow(std::move(b), std::move(e)); };
  const auto half = Expr::rational(BigRational(1, 2));
  const auto third = Expr::rational(BigRational(1, 3));
  struct Case {
    Expr e;
    double at;
    const char* expected;
  };
  // Failure 2 is a symbol without a value, 0 a division by zero such as 0**-1 or csc(0), and 3 a
  // result that is not real, such as sqrt(-1) or acos(1.5). A negative base needs a whole
  // exponent: (-2)**(-2) is 0.25, while (-8)**(1/3) fails. log(0) counts as the value -inf and not
  // as a failure.
  const Case cases[] = {
      {t, 2.5, "2.5"},
      {Expr::symbol("u"), 1.0, "failure 2"},
      {sym::expr_add2(t, Expr::symbol("u")), 1.0, "failure 2"},
      {pow(t, Expr::integer(-1)), 0.0, "failure 0"},
      {pow(t, Expr::integer(2)), -3.0, "9.0"},
      {pow(t, Expr::integer(5000)), 10.0, "inf"},  // an overflow is a value
      {pow(t, half), -1.0, "failure 3"},
      {pow(t, half), 4.0, "2.0"},
      {pow(t, third), -8.0, "failure 3"},
      {pow(t, third), 8.0, "2.0"},
      {pow(t, sym::expr_neg(third)), 0.0, "failure 0"},
      {pow(t, t), -2.0, "0.25"},  // a whole exponent of a negative base
      {pow(t, t), 0.0, "1.0"},
      {sym::expr_func(sym::FuncId::Log, t), 0.0, "-inf"},
      {sym::expr_func(sym::FuncId::Log, t), -1.0, "failure 3"},
      {sym::expr_func(sym::FuncId::Csc, t), 0.0, "failure 0"},
      {sym::expr_func(sym::FuncId::Cot, t), 0.0, "failure 0"},
      {sym::expr_func(sym::FuncId::Sec, t), 0.0, "1.0"},
      {sym::expr_func(sym::FuncId::Acos, t), 1.5, "failure 3"},
      {sym::expr_func(sym::FuncId::Abs, t), -2.0, "2.0"},
      {sym::expr_func(sym::FuncId::Exp, sym::expr_mul2(Expr::integer(2), t)), 0.5, "2.718281828459045"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_at(c.e, c.at), c.expected) << py_repr(ex(c.e)) << " at " << c.at;
}

// Goes through the runtime's general method call, so the dispatch by the receiver's kind is tested
// together with the method.
PyResult method(const PyValue& receiver, std::string_view name, std::vector<PyValue> args = {}) {
  return py_call_method(receiver, name, args);
}

// expected has the form that outcome() gives, as in the tables for operators and functions.
struct MethodCase {
  PyValue receiver;
  const char* name;
  std::vector<PyValue> args;
  const char* expected;
};

void expect_methods(const std::vector<MethodCase>& cases) {
  for (const MethodCase& c : cases)
    EXPECT_EQ(outcome(method(c.receiver, c.name, c.args)), c.expected) << py_repr(c.receiver) << "." << c.name;
}

TEST(SymbolicMethods, ExprMethods) {
  const PyValue x2 = op(x, "**", integer(2));
  // sin(x*y) + x**2 puts the product x*y inside a function call, so has() must look below the top
  // level to find it.
  const PyValue f = op(call("sin", {op(x, "*", y)}), "+", x2);
  // A mapping from x to 3, for the form of subs() that takes one dict instead of a variable and a
  // value.
  std::vector<std::pair<PyValue, PyValue>> pairs{{x, integer(3)}};
  const PyValue by_dict = py_dict_new(pairs);
  // has() is true when any argument occurs as a part of the expression, and only symbolic
  // arguments can match: the plain int 2 and the text "x" do not. subs() does accept a text as the
  // variable, and it ignores a third argument. With a single argument that must be a dict. evalf()
  // ignores the number of digits asked for.
  expect_methods({
      {x2, "has", {x}, "bool True"},
      {x2, "has", {text("x")}, "bool False"},
      {x2, "has", {}, "bool False"},
      {x2, "has", {integer(2)}, "bool False"},
      {x2, "has", {ex(sym::Expr::integer(2))}, "bool True"},  // the exponent
      {x2, "has", {y, x}, "bool True"},
      {f, "has", {op(x, "*", y)}, "bool True"},
      {f, "has", {y}, "bool True"},
      {f, "has", {op(x, "+", y)}, "bool False"},
      {op(pi, "/", integer(2)), "evalf", {integer(30)}, "float 1.5707963267948966"},
      {x, "evalf", {}, "float nan"},
      {x2, "subs", {x, integer(3)}, "Expr 9"},
      {x2, "subs", {by_dict}, "Expr 9"},
      {x2, "subs", {text("x"), y}, "Expr y**2"},
      {x2, "subs", {x, integer(3), integer(7)}, "Expr 9"},
      {x2, "subs", {x, real(0.5)}, "Expr 1/4"},
      {x2, "subs", {x}, "Type: subs() arguments"},
      {x2, "subs", {integer(5)}, "Type: subs() arguments"},
      {x2, "subs", {}, "Type: .subs() missing an argument"},
      {x2, "subs", {integer(5), integer(3)}, "Type: a variable is expected"},
      {x2, "subs", {py_dict_new({{integer(1), integer(2)}})}, "Type: a variable is expected"},
      {x2, "subs", {py_dict_new({{x, text("a")}})}, "Type: cannot use str as an expression"},
      {x2, "subs", {x, py_none()}, "Type: cannot use NoneType as an expression"},
      {op(x, "/", y), "subs", {y, integer(0)}, "Expr zoo"},
      {x2, "diff", {x}, "Expr 2*x"},
      {x2, "diff", {}, "Type: diff() needs a variable"},
      {x2, "simplify", {}, "Unsupported: expression method .simplify"},
  });
}

TEST(SymbolicMethods, PolyMethods) {
  const PyValue p = call("Poly", {op(op(x, "**", integer(2)), "+", integer(1)), x});
  // 2*x**2 + 3 has a leading coefficient other than 1, so monic() has to divide: 3 becomes 3/2.
  const PyValue q = call("Poly", {op(op(integer(2), "*", op(x, "**", integer(2))), "+", integer(3)), x});
  // The zero polynomial has no leading coefficient to divide by, so monic() must return it
  // unchanged.
  const PyValue zero = op(p, "-", p);
  // pi as a coefficient puts the Poly in the domain EX, where eval and degree are refused with a
  // message of their own.
  const PyValue irrational = call("Poly", {op(pi, "*", x), x});
  // eval() keeps an exact point exact, so 1/2 gives 1/4 + 1 = 5/4, and answers with a float for a
  // float or for pi. Only the first argument counts: at 1 the value is 2, where the ignored 2
  // would give 5. diff() on a Poly derives by its own generator even when y is passed, and the
  // result stays a Poly, unlike that of the module function.
  expect_methods({
      {p, "eval", {integer(2)}, "Expr 5"},
      {p, "eval", {real(2.0)}, "float 5.0"},
      {p, "eval", {frac(1, 2)}, "Expr 5/4"},
      {p, "eval", {py_bool_new(true)}, "Expr 2"},
      {p, "eval", {ex(sym::Expr::rational(BigRational(-1, 3)))}, "Expr 10/9"},
      {p, "eval", {pi}, "float 10.869604401089358"},
      {p, "eval", {x}, "Type: Cannot convert expression to float"},
      {p, "eval", {text("a")}, "Type: a number is required"},
      {p, "eval", {}, "Type: eval() needs a point"},
      {p, "eval", {integer(1), integer(2)}, "Expr 2"},
      {zero, "eval", {real(3.0)}, "float 0.0"},
      {p, "diff", {}, "Poly Poly(2*x, x, domain='QQ')"},
      {p, "diff", {y}, "Poly Poly(2*x, x, domain='QQ')"},
      {q, "monic", {}, "Poly Poly(x**2 + 3/2, x, domain='QQ')"},
      {zero, "monic", {}, "Poly Poly(0, x, domain='QQ')"},
      {p, "degree", {}, "Unsupported: polynomial method .degree"},
      {irrational, "eval", {integer(1)}, "Unsupported: method .eval of a polynomial with irrational coefficients"},
      {irrational, "degree", {}, "Unsupported: method .degree of a polynomial with irrational coefficients"},
  });
}

TEST(SymbolicValuesInTheRuntime, ResultsNestedTooDeepAreRefused) {
  PyValue e = x;
  PyResult r = e;
  int steps = 0;
  // The cap at twice the depth bound ends the loop even if no refusal comes, so a lost check shows
  // as a failed expectation and not as a hang.
  while (r.ok() && steps < 2 * static_cast<int>(pysym::kMaxValueDepth)) {
    // e is replaced only after a success, so once the loop ends it holds the deepest value that
    // was accepted.
    e = *r;
    r = sym_call("sin", std::vector<PyValue>{e});
    ++steps;
  }
  EXPECT_EQ(outcome(r), "Unsupported: expression too deep");
  // x itself counts as one level, so the call numbered kMaxValueDepth is the first to go one level
  // too deep.
  EXPECT_EQ(steps, static_cast<int>(pysym::kMaxValueDepth));
  // The deepest value that was accepted still prints and evaluates.
  EXPECT_EQ(py_str(e).substr(0, 8), "sin(sin(");
  // The error is the one for the free symbol at the bottom, which shows that the walk got through
  // all the levels.
  EXPECT_EQ(outcome(py_float(e)), "Type: Cannot convert expression to float");
}

// Shared parts let e = e*x + e double the tree with each step; the result
// is refused before a walk of it (printing, evaluating) would take hours.
TEST(SymbolicValuesInTheRuntime, ResultsTooLargeToWalkAreRefused) {
  // Each step uses e twice, in the product and in the sum. In memory the parts are shared, but a
  // walk visits them as separate copies, so about 20 steps already mean a million visits.
  PyValue e = op(x, "+", integer(1));
  PyResult r = e;
  int steps = 0;
  while (r.ok() && steps < 60) {
    e = *r;
    PyResult product = py_mul(e, x);
    // A refused product is passed on as the result, so the loop ends on that error and the sum is
    // not tried.
    r = product.ok() ? py_add(*product, e) : product;
    ++steps;
  }
  EXPECT_EQ(outcome(r), "Unsupported: expression too large");
  // The bound must take hold before 30 doublings, long before the loop's own cap of 60 would end
  // it.
  EXPECT_LT(steps, 30);
  // Prints the last accepted value in full: whatever passes the bound must also be cheap enough to
  // write out.
  EXPECT_FALSE(py_str(e).empty());
}

}  // namespace
}  // namespace dwem
