// The math module against CPython's answers (tables under tests/data), and
// the behaviour Python has no counterpart for: unknown names after the
// conversion, multi-precision arguments, the result check and sinpi.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "num/bigint.h"
#include "py/math.h"
#include "py/mpf.h"
#include "py/text.h"
#include "test_data.h"

namespace dwem {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Decimal digits, or B**E with an optional +K or -K; a leading '-' negates the whole.
BigInt parse_int(std::string_view t) {
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) t.remove_prefix(1);
  BigInt n;
  const auto pow = t.find("**");
  if (pow == std::string_view::npos) {
    n = bigint_from_decimal(t).value();
  } else {
    const auto offset = t.find_first_of("+-", pow + 2);
    const auto base = std::stoul(std::string(t.substr(0, pow)));
    const auto exponent = std::stoul(std::string(t.substr(pow + 2, offset - pow - 2)));
    mpz_ui_pow_ui(n.get_mpz_t(), base, exponent);
    if (offset != std::string_view::npos)
      n += bigint_from_decimal(t.substr(t[offset] == '+' ? offset + 1 : offset)).value();
  }
  return negative ? BigInt(-n) : n;
}

double parse_double(std::string_view t) {
  double d = 0.0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  EXPECT_TRUE(ec == std::errc() && end == t.data() + t.size()) << t;
  return d;
}

// f:float i:int b:bool q:num/den s:str
PyValue parse_value(std::string_view token) {
  const std::string_view text = token.substr(2);
  switch (token[0]) {
    case 'f': return py_float_new(parse_double(text));
    case 'i': return py_int_from_big(parse_int(text));
    case 'b': return py_bool_new(text == "True");
    case 'q': {
      const auto slash = text.find('/');
      BigRational q(parse_int(text.substr(0, slash)), parse_int(text.substr(slash + 1)));
      q.canonicalize();
      return py_fraction_new(q);
    }
    default: return py_str_new(text);
  }
}

PyResult call(std::string_view name, const std::vector<PyValue>& args) {
  if (name == "atan2") return math_atan2(args.at(0), args.at(1));
  if (name == "copysign") return math_copysign(args.at(0), args.at(1));
  if (name == "hypot") return math_hypot(args);
  return math_call(name, args.at(0));
}

std::string describe(const PyResult& r) {
  if (r.ok()) return std::string(type_name(r->kind())) + " " + py_repr(*r);
  return r.error().diagnostic();
}

// A value compares by kind and text (so floats bit for bit, -0.0 apart from
// 0.0, and integers also by their 64-bit or big kind); an error in full.
void expect_result(const PyResult& got, const std::string& want) {
  const std::string_view w = want;
  if (w.starts_with("f:")) {
    ASSERT_TRUE(got.ok() && got->is(Kind::Float)) << describe(got);
    EXPECT_EQ(float_repr(got->as_float()), float_repr(parse_double(w.substr(2))));
  } else if (w.starts_with("i:")) {
    const BigInt n = parse_int(w.substr(2));
    ASSERT_TRUE(got.ok() && got->is_integer()) << describe(got);
    EXPECT_EQ(got->kind(), bigint_to_i64(n) ? Kind::Int : Kind::BigInt);
    EXPECT_EQ(py_repr(*got), *bigint_to_decimal(n));
  } else if (w.starts_with("b:")) {
    ASSERT_TRUE(got.ok() && got->is(Kind::Bool)) << describe(got);
    EXPECT_EQ(py_repr(*got), w.substr(2));
  } else if (w == "Overflow") {
    EXPECT_EQ(describe(got), PyError::overflow().diagnostic());
  } else {
    const auto colon = w.find(": ");
    const std::string message(w.substr(colon + 2));
    const std::string_view kind = w.substr(0, colon);
    const PyError error = kind == "Value"  ? PyError::value(message)
                          : kind == "Type" ? PyError::type(message)
                                           : PyError::unsupported(message);
    EXPECT_EQ(describe(got), error.diagnostic());
  }
}

// Each line: function arguments... -> result.
void check_table(const std::string& file) {
  const auto lines = testing::data_lines(file);
  ASSERT_FALSE(lines.empty()) << file;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const auto fields = testing::split_blanks(line);
    std::vector<PyValue> args;
    std::size_t i = 1;
    for (; i < fields.size() && fields[i] != "->"; ++i) args.push_back(parse_value(fields[i]));
    std::string want;
    for (++i; i < fields.size(); ++i) want += (want.empty() ? "" : " ") + fields[i];
    expect_result(call(fields[0], args), want);
  }
}

TEST(PyMathTable, OneArgumentFunctions) { check_table("math_unary.txt"); }
TEST(PyMathTable, GammaAndLgamma) { check_table("math_gamma.txt"); }
TEST(PyMathTable, Atan2CopysignHypot) { check_table("math_multi.txt"); }

// The argument is converted before the name is looked up, so a name the
// module lacks is reported only for an argument that converts.
TEST(PyMath, UnknownNameAfterConversion) {
  BigInt huge;
  mpz_ui_pow_ui(huge.get_mpz_t(), 10, 400);
  const struct {
    const char* name;
    PyValue arg;
    PyError error;
  } cases[] = {
      {"foo", py_int_new(1), PyError::unsupported("math.foo")},
      {"pi", py_float_new(1.0), PyError::unsupported("math.pi")},
      {"Floor", py_fraction_new(BigRational(1, 2)), PyError::unsupported("math.Floor")},
      {"foo", py_str_new("a"), PyError::type("a number is required")},
      {"foo", py_int_from_big(huge), PyError::overflow()},
      {"foo", py_complex_new(1, 0), PyError::type("a number is required")},
      {"floor", py_none(), PyError::type("a number is required")},
      {"log", py_list_new({}), PyError::type("a number is required")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(math_call(c.name, c.arg)), c.error.diagnostic());
  }
}

TEST(PyMath, MultiPrecisionArgumentIsTakenAsItsNearestDouble) {
  const PyValue third = PyValue::adopt(Kind::Mpf, new MpfObject(bigfloat_from_decimal("0.333333333333333333333", 100)));
  EXPECT_EQ(math_call("sqrt", third)->as_float(), std::sqrt(1.0 / 3.0));
  EXPECT_EQ(py_repr(*math_call("ceil", third)), "1");
  EXPECT_EQ(math_hypot(std::vector{third, py_int_new(0)})->as_float(), 1.0 / 3.0);
}

// A NaN or infinity from a finite argument is Python's error; from a
// non-finite argument it is the answer.
TEST(PyMath, CheckMathResult) {
  const struct {
    double r;
    bool finite_argument;
    std::string want;
  } cases[] = {
      {kNan, true, PyError::value("math domain error").diagnostic()},
      {kInf, true, PyError::overflow().diagnostic()},
      {-kInf, true, PyError::overflow().diagnostic()},
      {kNan, false, "float nan"},
      {kInf, false, "float inf"},
      {-0.0, true, "float -0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(check_math_result(c.r, c.finite_argument)), c.want) << c.r;
}

// Exact at the multiples of 1/2, where sin(pi x) itself is not, with the
// sign of x; gamma's reflection relies on this.
TEST(PyMath, SinpiExactAtHalfIntegers) {
  const std::pair<double, double> cases[] = {
      {0.5, 1.0},   {1.0, 0.0},   {1.5, -1.0}, {2.0, 0.0},   {2.5, 1.0},
      {-0.5, -1.0}, {-1.0, -0.0}, {-1.5, 1.0}, {1e300, 0.0},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(float_repr(sinpi(x)), float_repr(want)) << x;
  EXPECT_TRUE(std::isnan(sinpi(kInf)));
}

}  // namespace
}  // namespace dwem
