// Expression trees of the model data pack: reading the JSON form, evaluation
// in complex double arithmetic against CPython's cmath and math (tables under
// tests/data), the real branches of LambertW against roots found in high
// precision, and the structural queries (order of magnitude, sign, log1p).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "expr/expr.h"
#include "json/json.h"
#include "py/text.h"
#include "test_data.h"

namespace dwem {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN compares unequal even to itself, so results that may be NaN go through same() below instead
// of EXPECT_EQ.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Reads one number of a data table with std::from_chars, which ignores the locale. The end check
// demands that the whole text is consumed, so "1.5x" is reported instead of passing as 1.5. A text
// that is no number records a failure and returns the initial 0.0, and the test goes on.
double parse_double(std::string_view t) {
  double d = 0.0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  EXPECT_TRUE(ec == std::errc() && end == t.data() + t.size()) << t;
  return d;
}

// Hands back the reader's result untouched, so both the tests of good nodes and the tests of
// failure messages can use it. The text itself must be valid JSON, because the parsed value is
// taken right after the check; malformed nodes belong here, malformed JSON does not.
ExprResult<ExprNode> read(std::string_view json_text) {
  const JsonParseResult json = parse_json(json_text);
  EXPECT_TRUE(json.ok()) << json_text;
  return read_expr_node(json.value());
}

// For tests that need a tree and not the reading result. A node that fails to read records the
// failure here, and a NaN leaf takes its place so that the caller still has a tree to work on.
ExprNode node(std::string_view json_text) {
  ExprResult<ExprNode> n = read(json_text);
  EXPECT_TRUE(n.ok()) << json_text << ": " << n.error();
  return n.ok() ? std::move(n).value() : ExprNode::number(kNan);
}

// Exact, with NaN equal to NaN and the sign of zero ignored (-0.0 == 0.0).
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Failure messages use float_repr so that two doubles differing in the last digit can be told
// apart, which the exact comparisons below depend on.
std::string text(ComplexValue v) { return "(" + float_repr(v.re) + ", " + float_repr(v.im) + ")"; }

// The tree's structure in a compact form, so a reading can be checked whole.
std::string shape(const ExprNode& n) {
  // Indexed by the numeric value of n.function, so the order here must be the order of the
  // enumerators; inserting a function in one place alone would shift every later name. The two
  // LambertW branches are separate functions, which is why a branch argument shows up in the name
  // as W0 or W-1.
  static constexpr const char* kNames[] = {"sin",  "cos",   "tan", "asin", "acos", "atan", "exp", "expm1",
                                           "log",  "log1p", "Abs", "sinh", "cosh", "tanh", "W0",  "W-1"};
  // The separator goes in once s holds text, so two items give "x, -1.0", one item stands bare and
  // an empty list gives "", which makes an empty sum read "+()". It calls shape again for each
  // item, so nested nodes are written out in full.
  auto list = [](const std::vector<ExprNode>& items) {
    std::string s;
    for (const ExprNode& item : items) s += (s.empty() ? "" : ", ") + shape(item);
    return s;
  };
  // There is no default label, so a compiler that checks enum switches can point out a kind that
  // was added but not handled here.
  switch (n.kind) {
    case ExprKind::Number: return float_repr(n.x);
    case ExprKind::Rational: return float_repr(n.x) + "/" + float_repr(n.y);
    case ExprKind::Complex: return "c(" + float_repr(n.x) + ", " + float_repr(n.y) + ")";
    case ExprKind::Symbol: return n.name;
    case ExprKind::Sum: return "+(" + list(n.items) + ")";
    case ExprKind::Product: return "*(" + list(n.items) + ")";
    case ExprKind::Power: return "^(" + list(n.items) + ")";
    case ExprKind::Function: return std::string(kNames[static_cast<int>(n.function)]) + "(" + list(n.items) + ")";
  }
  // Reached just for a kind value outside the cases above; the function has to return something on
  // that path too.
  return "?";
}

// ---- Reading ----------------------------------------------------------------

TEST(ExprRead, NodesOfEveryForm) {
  struct Case {
    const char* json;
    const char* shape;
  };
  // Several rows pin how lenient the reader is with parts of the wrong type: a numerator falls
  // back to 0 and a denominator to 1, so [1, "x"] reads as 1/1 and [null, 4] as 0/4, while both
  // parts of a complex number fall back to 0, also for 1e999, which is not finite. A power keeps
  // its last two entries, so 5, 2, 3 becomes 2^3.
  const Case cases[] = {
      {R"({"n": 2})", "2.0"},
      {R"({"n": -1.5e-3})", "-0.0015"},
      {R"({"n": 1e-999})", "0.0"},  // reads as a finite double (underflow to zero)
      {R"({"k": "e"})", "2.718281828459045"},
      {R"({"k": "pi"})", "3.141592653589793"},
      {R"({"k": 3, "s": "x"})", "x"},  // a "k" that is not a text is skipped
      {R"({"q": [1, 3]})", "1.0/3.0"},
      {R"({"q": [1, "x"]})", "1.0/1.0"},
      {R"({"q": [null, 4]})", "0.0/4.0"},
      {R"({"q": 5, "s": "y"})", "y"},  // so is a "q" that is not an array
      {R"({"c": [1, -2]})", "c(1.0, -2.0)"},
      {R"({"c": ["a", 1e999]})", "c(0.0, 0.0)"},
      {R"({"s": "PaCO2"})", "PaCO2"},
      {R"({"+": []})", "+()"},
      {R"({"+": [{"s": "x"}, {"n": -1}]})", "+(x, -1.0)"},
      {R"({"*": [{"n": 2}, {"+": [{"s": "a"}, {"s": "b"}]}]})", "*(2.0, +(a, b))"},
      {R"({"^": [{"s": "x"}, {"q": [1, 2]}]})", "^(x, 1.0/2.0)"},
      {R"({"^": [{"n": 5}, {"n": 2}, {"n": 3}]})", "^(2.0, 3.0)"},
      // The key order of the table decides, not the order in the object.
      {R"({"s": "x", "n": 7})", "7.0"},
      {R"({"a": [{"s": "x"}], "f": "log1p"})", "log1p(x)"},
      {R"({"f": "Abs", "a": []})", "Abs()"},
      {R"({"f": "tanh", "a": [{"s": "x"}, {"s": "y"}]})", "tanh(x, y)"},
      {R"({"f": "LambertW", "a": [{"s": "x"}]})", "W0(x)"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": 0}]})", "W0(x, 0.0)"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": -1}]})", "W-1(x, -1.0)"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": -1.0, "s": "k"}]})", "W-1(x, -1.0)"},
  };
  // A node that fails to read ends the test at that row, since the next line dereferences the
  // result. A wrong shape is recorded and the loop goes on.
  for (const Case& c : cases) {
    const ExprResult<ExprNode> n = read(c.json);
    ASSERT_TRUE(n.ok()) << c.json << ": " << n.error();
    EXPECT_EQ(shape(*n), c.shape) << c.json;
  }
}

// A key that is present with the wrong type mostly fails with its own message, as "n": null does
// even though a usable "s" follows. A mistyped "k" or "q" is passed over instead, so {"q": 1} with
// nothing else ends as an unknown node. Function nodes need both "f" and "a". A failure deep in a
// tree comes out with its message unchanged, without a path to the place.
TEST(ExprRead, FailsWithItsMessage) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Messages are compared as whole strings, so the wording is part of what is tested. Refused
  // LambertW branches are printed without an exponent: 1e20 appears with all its digits and
  // -1.25e-7 as -0.000000125. A function name that is not a text is reported as an empty name.
  const Case cases[] = {
      {R"(5)", "an expression node must be an object"},
      {R"([{"n": 1}])", "an expression node must be an object"},
      {R"({"n": "5"})", "bad number"},
      {R"({"n": 1e999})", "bad number"},
      {R"({"n": null, "s": "x"})", "bad number"},
      {R"({"k": "E"})", "unknown constant E"},
      {R"({"k": ""})", "unknown constant "},
      {R"({"c": {"re": 1}})", "bad complex"},
      {R"({"c": [1]})", "bad complex"},
      {R"({"q": [1]})", "bad rational"},
      {R"({"s": 3})", "bad symbol"},
      {R"({"+": {"s": "x"}})", "bad list"},
      {R"({"*": [{"n": 1}, 2]})", "an expression node must be an object"},
      {R"({"+": [{"s": "x"}, {"*": [{"k": "tau"}]}, {"n": "x"}]})", "unknown constant tau"},
      {R"({"^": [{"n": 2}]})", "bad power"},
      {R"({"^": []})", "bad power"},
      {R"({"^": [{"q": 1}, {"n": 2}, {"n": 3}]})", "unknown expression node"},  // dropped entries still read
      {R"({})", "unknown expression node"},
      {R"({"f": "sin"})", "unknown expression node"},
      {R"({"a": [{"n": 1}]})", "unknown expression node"},
      {R"({"f": "Sin", "a": [{"n": 1}]})", "unsupported function Sin"},
      {R"({"f": 7, "a": [{"n": 1}]})", "unsupported function "},
      {R"({"f": "sin", "a": {"n": 1}})", "bad list"},
      {R"({"f": "exp", "a": [{"n": true}]})", "bad number"},
      {R"({"f": "LambertW", "a": []})", "bad LambertW arguments"},
      {R"({"f": "LambertW", "a": {"s": "x"}})", "bad LambertW arguments"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": -1}, {"n": 0}]})", "bad LambertW arguments"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"s": "k"}]})", "bad LambertW branch"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, -1]})", "bad LambertW branch"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": 1e999}]})", "bad LambertW branch"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": 1}]})", "unsupported LambertW branch 1"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": -2}]})", "unsupported LambertW branch -2"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": 0.5}]})", "unsupported LambertW branch 0.5"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": 1e20}]})", "unsupported LambertW branch 100000000000000000000"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": -1.25e-7}]})", "unsupported LambertW branch -0.000000125"},
      // The branch is checked before the arguments are read.
      {R"({"f": "LambertW", "a": [{"bad": 1}, {"n": 2}]})", "unsupported LambertW branch 2"},
      {R"({"f": "LambertW", "a": [{"bad": 1}, {"n": -1}]})", "unknown expression node"},
  };
  for (const Case& c : cases) {
    const ExprResult<ExprNode> n = read(c.json);
    // The streamed text is evaluated just when the assertion fails, that is when n does hold a
    // node, so the dereference in it is valid.
    ASSERT_FALSE(n.ok()) << c.json << " read as " << shape(*n);
    EXPECT_EQ(n.error(), c.message) << c.json;
  }
}

// Covers the two entry points for lists: read_expr_list takes a JSON value and must refuse one
// that is not an array, while read_expr_items takes the elements of an array already at hand.
TEST(ExprRead, ListsReadInOrderAndStopAtTheFirstFailure) {
  const JsonParseResult ok = parse_json(R"([{"n": 1}, {"s": "x"}])");
  const ExprResult<std::vector<ExprNode>> nodes = read_expr_list(ok.value());
  ASSERT_TRUE(nodes.ok());
  ASSERT_EQ(nodes->size(), 2u);
  EXPECT_EQ(shape((*nodes)[1]), "x");

  EXPECT_EQ(read_expr_list(parse_json(R"({"n": 1})").value()).error(), "bad list");
  // Two elements are bad, the constant "i" and the symbol 2. Getting the message of the constant
  // shows that reading goes from front to back and stops there.
  EXPECT_EQ(read_expr_items(parse_json(R"([{"n": 1}, {"k": "i"}, {"s": 2}])").value().items()).error(), "unknown constant i");
}

// ---- Evaluation -------------------------------------------------------------

// A value expected exactly, or a failure message.
using Expected = std::variant<ComplexValue, std::string>;

// Reads and evaluates one expression, then checks either the failure message or both parts of the
// value, with no tolerance. The ASSERT macros leave this helper alone and not the calling test, so
// a loop over a table still runs its remaining rows after one fails.
void expect_eval(std::string_view json, const ExprValues& values, const Expected& expected) {
  const ExprResult<ComplexValue> v = eval_expr(node(json), values);
  if (const auto* message = std::get_if<std::string>(&expected)) {
    ASSERT_FALSE(v.ok()) << json << " gave " << text(*v);
    EXPECT_EQ(v.error(), *message) << json;
    // Without this return the std::get below would throw, because the variant holds the message
    // and not a value.
    return;
  }
  const ComplexValue want = std::get<ComplexValue>(expected);
  ASSERT_TRUE(v.ok()) << json << ": " << v.error();
  EXPECT_TRUE(same(v->re, want.re) && same(v->im, want.im)) << json << " gave " << text(*v) << ", expected " << text(want);
}

// The library's cbrt at run time; the compiler would fold a constant argument
// to the correctly rounded root.
double system_cbrt(double x) {
  volatile double v = x;
  return std::cbrt(v);
}

TEST(ExprEval, RulesOfTheNodeKinds) {
  struct Case {
    const char* json;
    Expected expected;
  };
  // The bindings are picked for their edge cases: x has the exact cube root 2, m is its negative,
  // z is a zero base, and the square of big overflows to infinity. Names such as a, b and unbound
  // are left out on purpose so that the rows using them meet a missing value.
  const ExprValues values{{"x", 8.0}, {"m", -8.0}, {"z", 0.0}, {"big", 1e300}};
  // Expected values are mostly computed with the same library calls as the engine is expected to
  // match, since the comparison is exact. (-2)^3 must be -8 with a zero imaginary part, which a
  // polar form would miss, as sin(3 pi) in doubles is about 3.7e-16; (-4)^0.5 does show such a
  // remainder. LambertW tolerates a small imaginary part that may grow with the real part: 1e-7
  // passes beside 1e6, while 1e-11 is refused beside 1. In the row marked NaN, the product reaches
  // infinity in both parts before the factor 0 turns them into NaN.
  const Case cases[] = {
      {R"({"q": [1, 3]})", ComplexValue{1.0 / 3.0, 0.0}},
      {R"({"q": [1, 0]})", ComplexValue{kInf, 0.0}},
      {R"({"c": [1.5, -2]})", ComplexValue{1.5, -2.0}},
      {R"({"s": "x"})", ComplexValue{8.0, 0.0}},
      {R"({"+": []})", ComplexValue{0.0, 0.0}},
      {R"({"*": []})", ComplexValue{1.0, 0.0}},
      {R"({"+": [{"n": 0.1}, {"n": 0.2}, {"c": [0, 3]}]})", ComplexValue{0.1 + 0.2, 3.0}},
      {R"({"*": [{"c": [1, 2]}, {"c": [3, -1]}]})", ComplexValue{5.0, 5.0}},
      // A real product stays real: no 0 x infinity NaN in the imaginary part.
      {R"({"*": [{"n": 1e300}, {"n": 1e300}, {"n": 2}]})", ComplexValue{kInf, 0.0}},
      {R"({"*": [{"c": [1e300, 1]}, {"n": 1e300}]})", ComplexValue{kInf, 1e300}},
      // A cube root written exactly keeps a non-negative real base real.
      {R"({"^": [{"s": "x"}, {"q": [1, 3]}]})", ComplexValue{2.0, 0.0}},
      {R"({"^": [{"s": "x"}, {"q": [-1, 3]}]})", ComplexValue{0.5, 0.0}},
      {R"({"^": [{"s": "z"}, {"q": [-1, 3]}]})", ComplexValue{kInf, 0.0}},
      {R"({"^": [{"s": "m"}, {"q": [1, 3]}]})", ComplexValue{1.0, 1.732050807568877}},
      // The system library's cbrt (glibc's cbrt(27) is 3.0000000000000004, its pow 3.0).
      {R"({"^": [{"n": 27}, {"q": [1, 3]}]})", ComplexValue{system_cbrt(27.0), 0.0}},
      {R"({"^": [{"n": 27}, {"q": [-1, 3]}]})", ComplexValue{1.0 / system_cbrt(27.0), 0.0}},
      {R"({"^": [{"n": 27}, {"q": [2, 3]}]})", ComplexValue{std::pow(27.0, 2.0 / 3.0), 0.0}},
      {R"({"^": [{"s": "x"}, {"n": 0.3333333333333333}]})", ComplexValue{std::pow(8.0, 0.3333333333333333), 0.0}},
      // Powers with a zero or negative real base.
      {R"({"^": [{"n": -4}, {"n": 0.5}]})", ComplexValue{1.2246467991473532e-16, 2.0}},
      {R"({"^": [{"n": -2}, {"n": 3}]})", ComplexValue{-8.0, 0.0}},
      {R"({"^": [{"n": 0}, {"n": -1}]})", ComplexValue{kInf, 0.0}},
      {R"({"^": [{"n": 0}, {"n": -0.5}]})", ComplexValue{kInf, 0.0}},
      {R"({"^": [{"n": 0}, {"n": 0.5}]})", ComplexValue{0.0, 0.0}},
      {R"({"^": [{"n": 0}, {"c": [2, 1]}]})", ComplexValue{0.0, 0.0}},
      {R"({"^": [{"n": 0}, {"c": [-2, 1]}]})", ComplexValue{kNan, 0.0}},
      {R"({"^": [{"n": 10}, {"n": 400}]})", ComplexValue{kInf, 0.0}},
      // log over a power: e log(b) where b^e overflows, else the log of the power.
      {R"({"f": "log", "a": [{"^": [{"n": 10}, {"n": 400}]}]})", ComplexValue{400 * std::log(10.0), 0.0}},
      {R"({"f": "log", "a": [{"^": [{"s": "big"}, {"n": 2}]}]})", ComplexValue{2 * std::log(1e300), 0.0}},
      {R"({"f": "log", "a": [{"^": [{"n": -4}, {"n": 0.5}]}]})", ComplexValue{std::log(2.0), 1.5707963267948966}},
      {R"({"f": "log", "a": [{"s": "z"}]})", ComplexValue{-kInf, 0.0}},
      {R"({"f": "log", "a": [{"n": -1}]})", ComplexValue{0.0, 3.141592653589793}},
      // Only the first argument counts; the real part alone for the hyperbolic functions.
      {R"({"f": "exp", "a": [{"n": 0}, {"s": "unbound"}]})", ComplexValue{1.0, 0.0}},
      {R"({"f": "sinh", "a": [{"c": [1, 5]}]})", ComplexValue{std::sinh(1.0), 0.0}},
      {R"({"f": "Abs", "a": [{"c": [3, -4]}]})", ComplexValue{5.0, 0.0}},
      {R"({"f": "log1p", "a": [{"n": -1}]})", ComplexValue{-kInf, 0.0}},
      {R"({"f": "log1p", "a": [{"n": -3}]})", ComplexValue{std::log(2.0), 3.141592653589793}},
      {R"({"f": "expm1", "a": [{"n": 1e-10}]})", ComplexValue{std::expm1(1e-10), 0.0}},
      {R"({"f": "atan", "a": [{"n": 1}]})", ComplexValue{std::atan(1.0), 0.0}},
      {R"({"f": "LambertW", "a": [{"c": [1, 1e-13]}]})", ComplexValue{0.5671432904097838, 0.0}},
      {R"({"f": "LambertW", "a": [{"c": [-0.1, 1e-13]}, {"n": -1}]})", ComplexValue{-3.577152063957297, 0.0}},
      // Failures, and the first one met wins.
      {R"({"s": "PaCO2"})", "no value for PaCO2"},
      {R"({"+": [{"n": 1}, {"s": "a"}, {"f": "atan", "a": [{"c": [0, 1]}]}]})", "no value for a"},
      {R"({"^": [{"s": "a"}, {"s": "b"}]})", "no value for a"},
      {R"({"f": "log", "a": [{"^": [{"n": 2}, {"s": "b"}]}]})", "no value for b"},
      {R"({"f": "atan", "a": [{"c": [1, 1e-300]}]})", "complex atan"},
      {R"({"f": "atan", "a": [{"c": [1, 0]}, {"s": "q"}]})", ComplexValue{std::atan(1.0), 0.0}},
      {R"({"f": "atan", "a": [{"*": [{"c": [1, 1]}, {"n": 1e308}, {"n": 1e308}, {"n": 0}]}]})", "complex atan"},  // NaN part
      {R"({"f": "LambertW", "a": [{"c": [1, 1e-11]}]})", "LambertW of a complex number"},
      {R"({"f": "LambertW", "a": [{"c": [1e6, 1e-7]}]})", ComplexValue{11.383358086140053, 0.0}},
      {R"({"f": "LambertW", "a": [{"n": -0.5}]})", "LambertW below -1/e has no real value"},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": -1}]})", "the lower branch of LambertW is real only for -1/e <= x < 0"},
      {R"({"f": "cos", "a": []})", "a function without an argument"},
  };
  for (const Case& c : cases) expect_eval(c.json, values, c.expected);
}

// Every function and the power against CPython, away from the places where the
// engine's formulas lose digits to cancellation (asin and acos far from the
// real axis, log near the unit circle) and CPython's do not.
TEST(ExprEval, AgreesWithCPythonCmath) {
  const auto lines = testing::data_lines("expr_cmath.txt");
  // A lower bound on the row count keeps the test from passing with nothing checked when the table
  // is empty or cut short.
  ASSERT_GT(lines.size(), 1000u);
  for (const std::string& line : lines) {
    const auto f = testing::split_blanks(line);
    // A row holds the function name, the argument's two parts, the expected two parts and the
    // tolerance, six fields in all. A power has two more for its exponent, between the base and
    // the expected value, which is why the last three fields are addressed from the end.
    const bool power = f[0] == "pow";
    ASSERT_EQ(f.size(), power ? 8u : 6u) << line;
    // The fields are pasted into the JSON as text, so the engine's own number reader converts the
    // arguments. They must therefore be spelled as JSON numbers, which rules out inf and nan.
    const std::string argument = R"({"c": [)" + f[1] + ", " + f[2] + "]}";
    const std::string json = power ? R"({"^": [)" + argument + R"(, {"c": [)" + f[3] + ", " + f[4] + "]}]}"
                                   : R"({"f": ")" + f[0] + R"(", "a": [)" + argument + "]}";
    const ComplexValue want{parse_double(f[f.size() - 3]), parse_double(f[f.size() - 2])};
    const int ulps = std::stoi(f.back());
    const ExprResult<ComplexValue> v = eval_expr(node(json), {});
    ASSERT_TRUE(v.ok()) << line << ": " << v.error();
    // A tolerance of 0 asks for equality in both parts, though 0.0 and -0.0 still count as equal.
    if (ulps == 0) {
      EXPECT_TRUE(v->re == want.re && v->im == want.im) << line << " gave " << text(*v);
    } else {
      const double modulus = std::hypot(want.re, want.im);
      // The unit is that of the modulus, not of each part, and the error is the distance in the
      // complex plane. For 3+4i the modulus is 5, ilogb gives 2, and the unit is 2^-52 * 4 =
      // 2^-50. A part that is tiny beside the other may thus be off by many of its own units and
      // still pass.
      const double ulp = std::ldexp(std::numeric_limits<double>::epsilon(), std::ilogb(modulus));
      EXPECT_LE(std::hypot(v->re - want.re, v->im - want.im), ulps * ulp) << line << " gave " << text(*v);
    }
  }
}

// Each complex function on its own, where the branch conventions show.
TEST(ExprEval, ComplexFunctionsTakeTheirPrincipalValues) {
  struct Case {
    ComplexValue (*f)(ComplexValue);
    ComplexValue z;
    ComplexValue want;
  };
  // This is the double nearest pi, not pi itself, so exp(i pi) is expected to have the imaginary
  // part sin(pi), about 1.2e-16, and not 0.
  const double pi = 3.141592653589793;
  // These rows call the functions directly, without a tree, so signed zeros and infinities can be
  // passed in. The comparison has no tolerance: asin(2) and asin(-2) are expected with different
  // last digits, so a rearranged formula that is equally accurate can still fail here.
  const Case cases[] = {
      {complex_log, {-1.0, 0.0}, {0.0, pi}},
      {complex_log, {-1.0, -0.0}, {0.0, -pi}},  // atan2 keeps the sign of zero
      {complex_log, {0.0, 0.0}, {-kInf, 0.0}},
      {complex_exp, {kInf, 0.0}, {kInf, 0.0}},
      {complex_exp, {0.0, pi}, {-1.0, std::sin(pi)}},
      {complex_sin, {kNan, 0.0}, {kNan, 0.0}},
      {complex_cos, {0.0, 1.0}, {std::cosh(1.0), -0.0}},
      {complex_asin, {1.0, 0.0}, {std::asin(1.0), 0.0}},
      {complex_acos, {-1.0, 0.0}, {pi, 0.0}},
      // The real axis beyond 1 takes the values from below, beyond -1 from above.
      {complex_asin, {2.0, 0.0}, {1.5707963267948966, -1.3169578969248168}},
      {complex_asin, {-2.0, 0.0}, {-1.5707963267948961, 1.3169578969248172}},
      {complex_acos, {2.0, 0.0}, {0.0, 1.3169578969248168}},
  };
  for (const Case& c : cases) {
    const ComplexValue v = c.f(c.z);
    EXPECT_TRUE(same(v.re, c.want.re) && same(v.im, c.want.im)) << text(c.z) << " gave " << text(v);
  }
  // A negative base with a fractional exponent goes the principal way.
  const ComplexValue root = complex_pow({-8.0, 0.0}, {1.0 / 3.0, 0.0});
  // The cube roots of -8 are -2 and 1 ± 1.732i. The principal one has modulus 2 and angle pi/3,
  // which gives 1 + 1.732i and not the real root -2.
  EXPECT_NEAR(root.re, 1.0, 1e-15);
  EXPECT_NEAR(root.im, std::sqrt(3.0), 1e-15);
  EXPECT_TRUE(same(complex_pow({kNan, 0.0}, {2.0, 0.0}).re, kNan));
  // An infinite exponent must not end in a NaN from the sine or cosine of an infinite angle; the
  // expected value is what std::pow(-2, infinity) gives.
  EXPECT_EQ(complex_pow({-2.0, 0.0}, {kInf, 0.0}), (ComplexValue{kInf, 0.0}));
}

// Trees as deep as the JSON reader allows: 1 + x/2 nested 30 times.
TEST(ExprEval, DeepTreesFromThePack) {
  // Every round wraps the text in a sum and a product, four more levels of JSON nesting, so 30
  // rounds add 120 levels around the innermost symbol.
  std::string json = R"({"s": "x"})";
  for (int depth = 0; depth < 30; ++depth) json = R"({"+": [{"n": 1}, {"*": [{"n": 0.5}, )" + json + "]}]}";
  ASSERT_TRUE(parse_json(json).ok());
  const ExprNode deep = node(json);

  const ExprValues values{{"x", 0.0}};
  // With x = 0 the rounds give 1, 1.5, 1.75 and so on, that is 2 - 2^(1-n) after n rounds, hence 2
  // - 2^-29 after 30. That needs 30 significant bits, so each step is exact in a double and
  // equality is the right check.
  EXPECT_EQ(eval_expr(deep, values).value(), (ComplexValue{2.0 - std::ldexp(1.0, -29), 0.0}));
  EXPECT_EQ(known_sign(deep, values), 1);
  EXPECT_TRUE(log10_magnitude(deep, values).has_value());

  // With x unbound, evaluation reports the missing name from the bottom of the tree, while the two
  // queries answer with an empty optional and no message.
  EXPECT_EQ(eval_expr(deep, {}).error(), "no value for x");
  EXPECT_FALSE(known_sign(deep, {}).has_value());
  EXPECT_FALSE(log10_magnitude(deep, {}).has_value());
}

// ---- LambertW -----------------------------------------------------------------

TEST(ExprLambertW, MatchesRootsFoundInHighPrecision) {
  const auto lines = testing::data_lines("expr_lambertw.txt");
  ASSERT_GT(lines.size(), 40u);
  for (const std::string& line : lines) {
    const auto f = testing::split_blanks(line);
    ASSERT_EQ(f.size(), 3u) << line;
    // Any first field other than "0" selects the lower branch.
    const LambertBranch branch = f[0] == "0" ? LambertBranch::Principal : LambertBranch::Lower;
    const double x = parse_double(f[1]);
    const double want = parse_double(f[2]);
    const ExprResult<double> w = lambert_w(x, branch);
    ASSERT_TRUE(w.ok()) << line << ": " << w.error();
    // Two units in the last place, plus what one unit of x moves W (W is steep near -1/e).
    const double slope = std::fabs(want / (x * (1.0 + want)));
    // The slope above is W/(x(1+W)), from differentiating W e^W = x; at x = 1 it is 0.567/1.567,
    // about 0.36. A row with x = 0 would turn it into NaN and one with W = -1 into infinity, so
    // those points are checked in the next test and do not belong in the table. The absolute
    // values make each gap the one leading away from zero.
    const double ulp_w = std::nextafter(std::fabs(want), kInf) - std::fabs(want);
    const double ulp_x = std::nextafter(std::fabs(x), kInf) - std::fabs(x);
    EXPECT_LE(std::fabs(*w - want), 2 * ulp_w + ulp_x * slope) << line << " gave " << float_repr(*w);
  }
}

TEST(ExprLambertW, KnownValuesAndTheBranchPoint) {
  // W(1) = 0.5671432904097838 to within a unit in the last place.
  const double w1 = lambert_w(1.0, LambertBranch::Principal).value();
  EXPECT_LE(std::fabs(w1 - 0.5671432904097838), std::nextafter(0.5671432904097838, 1.0) - 0.5671432904097838);
  // The unit in the last place at 3.577 is about 4.4e-16, so this allows roughly nine of them.
  EXPECT_NEAR(lambert_w(-0.1, LambertBranch::Lower).value(), -3.577152063957297, 4e-15);
  EXPECT_EQ(lambert_w(0.0, LambertBranch::Principal).value(), 0.0);
  EXPECT_EQ(lambert_w(kInf, LambertBranch::Principal).value(), kInf);

  // 1 + e x in [-2^-49, 0) is the branch point itself on both branches; just
  // below that there is no real value.
  const double nearest = -0.36787944117144233;  // the double nearest -1/e
  // Neighbouring doubles here are 2^-54 apart, so each step down lowers 1 + e x by about 1.5e-16.
  // Two steps reach about -3.4e-16, inside the band that counts as the branch point, so both
  // branches must return exactly -1.
  for (const double x : {nearest, std::nextafter(nearest, -1.0), std::nextafter(std::nextafter(nearest, -1.0), -1.0)}) {
    EXPECT_EQ(lambert_w(x, LambertBranch::Principal).value(), -1.0) << float_repr(x);
    EXPECT_EQ(lambert_w(x, LambertBranch::Lower).value(), -1.0) << float_repr(x);
  }
  double below = nearest;
  // Sixteen steps bring 1 + e x to about -2.4e-15, past the limit of -2^-49, which is about
  // -1.8e-15. Fewer than twelve would still land inside the band and give -1 instead of the
  // failure.
  for (int i = 0; i < 16; ++i) below = std::nextafter(below, -1.0);
  EXPECT_EQ(lambert_w(below, LambertBranch::Principal).error(), "LambertW below -1/e has no real value");

  // Just above the branch point: the two branches part on either side of -1.
  const double above = std::nextafter(nearest, 0.0);
  // One double higher, 1 + e x is about 1.2e-16, and W leaves -1 by about the square root of twice
  // that, 1.5e-8. This is far more than rounding, so strict comparisons hold on both sides.
  EXPECT_GT(lambert_w(above, LambertBranch::Principal).value(), -1.0);
  EXPECT_LT(lambert_w(above, LambertBranch::Lower).value(), -1.0);
}

TEST(ExprLambertW, FailuresOfTheRealBranches) {
  struct Case {
    double x;
    LambertBranch branch;
    const char* message;
  };
  // Minus infinity on the lower branch must give the message about lying below -1/e, not the one
  // about the branch's range, so that bound has precedence. Zero is outside the lower branch
  // because W falls to minus infinity as x approaches 0 from below.
  const Case cases[] = {
      {kNan, LambertBranch::Principal, "LambertW of NaN"},
      {kNan, LambertBranch::Lower, "LambertW of NaN"},
      {-0.5, LambertBranch::Principal, "LambertW below -1/e has no real value"},
      {-kInf, LambertBranch::Lower, "LambertW below -1/e has no real value"},
      {0.0, LambertBranch::Lower, "the lower branch of LambertW is real only for -1/e <= x < 0"},
      {kInf, LambertBranch::Lower, "the lower branch of LambertW is real only for -1/e <= x < 0"},
      {1.0, LambertBranch::Lower, "the lower branch of LambertW is real only for -1/e <= x < 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(lambert_w(c.x, c.branch).error(), c.message) << float_repr(c.x);
}

// ---- Structural queries -------------------------------------------------------

std::string magnitude_text(const std::optional<double>& m) { return m ? format_g(*m, 12) : "none"; }

TEST(ExprMagnitude, OrdersOfMagnitudeBeyondTheDoubleRange) {
  struct Case {
    const char* json;
    const char* magnitude;  // 12 significant digits, or none
  };
  // Beyond the double range the answer comes from the structure: exp(1000) gives 1000 * log10(e) =
  // 434.29, and a product adds its factors, 200 + 434.29 + 0.30 = 634.60, with the sign dropped.
  // For a sum, exp(800) at 347.4 is only 7.4 decades above 10^340, so there is no answer, but 47
  // decades above 1e300, so there it stands alone. One term of unknown size leaves the whole sum
  // without an answer.
  const Case cases[] = {
      {R"({"n": 1000})", "3"},
      {R"({"n": -0.001})", "-3"},
      {R"({"c": [3, 4]})", "0.698970004336"},
      {R"({"n": 5e-324})", "-323.306215343"},  // subnormal
      {R"({"n": 1.7976931348623157e308})", "308.25471556"},
      {R"({"n": 0})", "none"},
      {R"({"s": "unbound"})", "none"},
      {R"({"f": "exp", "a": [{"n": 1000}]})", "434.294481903"},
      {R"({"f": "exp", "a": [{"c": [1000, 1]}]})", "none"},
      {R"({"f": "exp", "a": [{"s": "unbound"}]})", "none"},
      {R"({"f": "exp", "a": []})", "none"},
      {R"({"^": [{"n": 10}, {"n": 400}]})", "400"},
      {R"({"^": [{"n": 10}, {"n": -400}]})", "-400"},
      {R"({"^": [{"n": 10}, {"c": [400, 1]}]})", "none"},
      {R"({"*": [{"n": 1e200}, {"f": "exp", "a": [{"n": 1000}]}, {"n": -2}]})", "634.595511899"},
      {R"({"*": []})", "0"},
      {R"({"*": [{"n": 2}, {"n": 0}]})", "none"},
      {R"({"+": [{"n": 40}, {"n": 60}]})", "2"},
      {R"({"+": [{"f": "exp", "a": [{"n": 800}]}, {"n": 1}]})", "347.435585523"},
      {R"({"+": [{"f": "exp", "a": [{"n": 800}]}, {"f": "exp", "a": [{"n": 800}]}]})", "none"},
      // One term must dominate by more than 17 decades.
      {R"({"+": [{"f": "exp", "a": [{"n": 800}]}, {"^": [{"n": 10}, {"n": 340}]}]})", "none"},
      {R"({"+": [{"f": "exp", "a": [{"n": 800}]}, {"n": 1e300}, {"n": -1e300}]})", "347.435585523"},
      {R"({"+": [{"f": "exp", "a": [{"n": 800}]}, {"s": "unbound"}]})", "none"},
      {R"({"+": []})", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(magnitude_text(log10_magnitude(node(c.json), {})), c.magnitude) << c.json;
}

TEST(ExprMagnitude, LogOfValueIsAccurateAcrossTheRange) {
  // The binary-exponent split keeps full accuracy where log10 of a double is exact.
  for (int k = -300; k <= 300; k += 7) {
    const double m = std::pow(10.0, k);
    const std::optional<double> l = log10_of_value(ExprNode::number(m), {});
    ASSERT_TRUE(l.has_value());
    // The tolerance scales with the logarithm itself: 1e-13 at k = 1 and 3e-11 at k = -300.
    EXPECT_NEAR(*l, std::log10(m), 1e-13 * std::max(1.0, std::fabs(*l))) << k;
  }
  // A value that is infinite or has a NaN part yields no logarithm, so callers get an empty
  // optional and not an infinity or NaN to pass on.
  EXPECT_FALSE(log10_of_value(ExprNode::number(kInf), {}).has_value());
  EXPECT_FALSE(log10_of_value(ExprNode::complex(1.0, kNan), {}).has_value());
}

TEST(ExprSign, SignsThatSurviveOverflow) {
  struct Case {
    const char* json;
    int sign;  // 0: none
  };
  // Signs are combined where values would overflow: -1 * exp(1000) * -2 is positive from its three
  // signs alone. In exp(800) - exp(900) the terms lie at 347.4 and 390.9 decades, so the larger
  // one settles the sign; equal terms settle nothing. A negative base needs a real whole exponent,
  // and its parity decides. From 2^53 on every finite double is an even integer, which is why
  // (-2)^1e300 is positive.
  const Case cases[] = {
      {R"({"n": -3})", -1},
      {R"({"n": 0})", 0},
      {R"({"c": [2, 1]})", 0},
      {R"({"n": 1e308})", 1},
      {R"({"s": "x"})", 0},
      {R"({"f": "exp", "a": [{"s": "x"}]})", 1},  // without evaluating
      {R"({"f": "log", "a": [{"n": 0.5}]})", -1},
      {R"({"f": "sinh", "a": [{"n": 1000}]})", 0},  // infinite
      {R"({"^": [{"n": -2}, {"n": 3}]})", -1},
      {R"({"^": [{"n": -2}, {"n": 2}]})", 1},
      {R"({"^": [{"n": -2}, {"n": 0.5}]})", 0},
      {R"({"^": [{"n": -2}, {"n": -3}]})", -1},
      {R"({"^": [{"n": -2}, {"c": [2, 1]}]})", 0},
      {R"({"^": [{"n": -2}, {"n": 1e300}]})", 1},  // huge whole numbers are even
      {R"({"^": [{"n": 3}, {"s": "x"}]})", 1},
      {R"({"^": [{"s": "x"}, {"n": 2}]})", 0},
      {R"({"*": []})", 1},
      {R"({"*": [{"n": -1}, {"f": "exp", "a": [{"n": 1000}]}, {"n": -2}]})", 1},
      {R"({"*": [{"n": -1}, {"s": "x"}]})", 0},
      {R"({"+": [{"n": 1}, {"n": -3}]})", -1},
      {R"({"+": [{"n": 1}, {"n": -1}]})", 0},
      // exp(800) - exp(900) overflows to inf - inf; the dominant term decides.
      {R"({"+": [{"f": "exp", "a": [{"n": 800}]}, {"*": [{"n": -1}, {"f": "exp", "a": [{"n": 900}]}]}]})", -1},
      {R"({"+": [{"f": "exp", "a": [{"n": 900}]}, {"*": [{"n": -1}, {"f": "exp", "a": [{"n": 800}]}]}]})", 1},
      {R"({"+": [{"f": "exp", "a": [{"n": 800}]}, {"*": [{"n": -1}, {"f": "exp", "a": [{"n": 800}]}]}]})", 0},
      {R"({"+": []})", 0},
  };
  for (const Case& c : cases) {
    // No values are bound, so x is unknown in every row. A row with x that still has a sign shows
    // that the sign follows from the form, as with 3^x.
    const std::optional<int> s = known_sign(node(c.json), {});
    EXPECT_EQ(s.value_or(0), c.sign) << c.json;
  }
}

// The query takes the tree without values, so unbound symbols do not matter. The rows place log1p
// at the root, below a sum, product and power, and in both the base and the exponent, since a
// search that skipped one of these positions would miss it.
TEST(ExprContainsLog1p, SearchesEveryChild) {
  struct Case {
    const char* json;
    bool found;
  };
  const Case cases[] = {
      {R"({"f": "log1p", "a": [{"s": "x"}]})", true},
      {R"({"f": "log", "a": [{"s": "x"}]})", false},
      {R"({"+": [{"n": 1}, {"*": [{"^": [{"n": 2}, {"f": "log1p", "a": [{"n": 1}]}]}]}]})", true},
      {R"({"f": "LambertW", "a": [{"s": "x"}, {"n": -1}]})", false},
      {R"({"f": "exp", "a": [{"n": 0}, {"f": "log1p", "a": [{"n": 1}]}]})", true},  // an argument never evaluated
      {R"({"^": [{"f": "log1p", "a": [{"n": 1}]}, {"n": 2}]})", true},
  };
  for (const Case& c : cases) EXPECT_EQ(contains_log1p(node(c.json)), c.found) << c.json;
}

}  // namespace
}  // namespace dwem
