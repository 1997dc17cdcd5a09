// + - * / and unary minus: the numeric tower against CPython's answers (with
// the runtime's deliberate differences), the sequence cases, the work charge
// and the product cap.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "num/bigint.h"
#include "py/arith.h"
#include "py/mpf.h"
#include "py/text.h"
#include "test_data.h"

namespace dwem {

// The operand and result texts of the arith_*.txt and power_*.txt tables,
// shared with py_power_test.cpp.
namespace arith_testing {

double parse_double(std::string_view t) {
  double d = 0.0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  EXPECT_TRUE(ec == std::errc() && end == t.data() + t.size()) << "bad float text " << t;
  return d;
}

// True, False, None, 'text', c(re,im), F(num/den), a float repr, or the
// digits of an int of any size.
PyValue parse_value(std::string_view t) {
  if (t == "True" || t == "False") return py_bool_new(t == "True");
  if (t == "None") return py_none();
  if (t.front() == '\'') return py_str_new(t.substr(1, t.size() - 2));
  if (t.starts_with("c(")) {
    const auto comma = t.find(',');
    return py_complex_new(parse_double(t.substr(2, comma - 2)), parse_double(t.substr(comma + 1, t.size() - comma - 2)));
  }
  if (t.starts_with("F(")) {
    const auto slash = t.find('/');
    const BigRational q(*bigint_from_decimal(t.substr(2, slash - 2)),
                        *bigint_from_decimal(t.substr(slash + 1, t.size() - slash - 2)));
    return py_fraction_new(q);
  }
  if (t.find_first_of(".ein") != std::string_view::npos) return py_float_new(parse_double(t));
  auto digits = bigint_from_decimal(t);
  EXPECT_TRUE(digits.has_value()) << "bad int text " << t;
  return py_int_from_big(digits.value_or(BigInt()));
}

// The result in the syntax of parse_value; "! Kind message" for an error. A
// big int that fits in 64 bits is marked, so normalisation is checked too.
std::string describe(const PyResult& r) {
  if (!r.ok()) {
    std::string out = std::string("! ") + error_kind_name(r.error().kind);
    if (!r.error().message().empty()) out += " " + r.error().message();
    return out;
  }
  const PyValue& v = *r;
  switch (v.kind()) {
    case Kind::Int: return std::to_string(v.as_int());
    case Kind::BigInt: {
      std::string digits = v.as_bigint().get_str(10);
      return bigint_to_i64(v.as_bigint()) ? "unnormalised " + digits : digits;
    }
    case Kind::Complex: return "c(" + float_repr(v.re()) + "," + float_repr(v.im()) + ")";
    case Kind::Fraction:
      return "F(" + v.as_fraction().get_num().get_str(10) + "/" + v.as_fraction().get_den().get_str(10) + ")";
    default: return py_repr(v);
  }
}

// Lines "a op b -> result" or "op a -> result", with an optional "  # note".
struct TableCase {
  std::string line;
  std::vector<std::string> operands;
  std::string op;
  std::string expected;
};

std::vector<TableCase> read_table(const std::string& name) {
  std::vector<TableCase> cases;
  for (const std::string& line : testing::data_lines(name)) {
    const auto arrow = line.find(" -> ");
    const auto note = line.find("  # ");
    std::vector<std::string> left = testing::split_blanks(line.substr(0, arrow));
    TableCase c{line, {}, {}, line.substr(arrow + 4, note == std::string::npos ? std::string::npos : note - arrow - 4)};
    if (left.size() == 2) {
      c.op = left[0];
      c.operands = {left[1]};
    } else {
      c.op = left[1];
      c.operands = {left[0], left[2]};
    }
    cases.push_back(std::move(c));
  }
  EXPECT_FALSE(cases.empty()) << name;
  return cases;
}

}  // namespace arith_testing

namespace {

using arith_testing::describe;
using arith_testing::parse_value;

PyValue list_of(std::vector<PyValue> items) { return py_list_new(std::move(items)); }
PyValue int_list(std::initializer_list<std::int64_t> xs) {
  std::vector<PyValue> items;
  for (auto x : xs) items.push_back(py_int_new(x));
  return list_of(std::move(items));
}

PyValue pow2(unsigned long e) {
  BigInt r;
  mpz_ui_pow_ui(r.get_mpz_t(), 2, e);
  return py_int_from_big(r);
}

PyResult operate(const std::string& op, const std::vector<PyValue>& xs) {
  if (xs.size() == 1) return py_neg(xs[0]);
  if (op == "+") return py_add(xs[0], xs[1]);
  if (op == "-") return py_sub(xs[0], xs[1]);
  if (op == "*") return py_mul(xs[0], xs[1]);
  return py_truediv(xs[0], xs[1]);
}

// Every pair of a set of numbers, str and None operands under + - * /, and
// unary minus of each: ints at the 64-bit edges, big ints, floats with signed
// zeros, infinities and NaN, complex numbers and Fractions.
TEST(PyArith, NumbersMatchTable) {
  for (const auto& c : arith_testing::read_table("arith_numbers.txt")) {
    std::vector<PyValue> xs;
    for (const auto& t : c.operands) xs.push_back(parse_value(t));
    EXPECT_EQ(describe(operate(c.op, xs)), c.expected) << c.line;
  }
}

// The work meter of this thread, restored after each test.
class PyArithWork : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = work_meter(); }
  void TearDown() override { work_meter() = saved_; }
  static std::uint64_t charged(const std::function<void()>& f) {
    const std::uint64_t before = work_meter().counter;
    f();
    return work_meter().counter - before;
  }

 private:
  WorkMeter saved_;
};

TEST_F(PyArithWork, EachOperatorChargesOneUnit) {
  const PyValue half = py_fraction_new(BigRational(1, 2));
  struct Case {
    const char* what;
    std::function<PyResult()> op;
    std::uint64_t units;
  };
  const std::vector<Case> cases = {
      {"1 + 2", [] { return py_add(py_int_new(1), py_int_new(2)); }, 1},
      {"1.0 - 2.0", [] { return py_sub(py_float_new(1), py_float_new(2)); }, 1},
      {"'a' * 2", [] { return py_mul(py_str_new("a"), py_int_new(2)); }, 1},
      {"1 / 0", [] { return py_truediv(py_int_new(1), py_int_new(0)); }, 1},
      {"None + 1", [] { return py_add(py_none(), py_int_new(1)); }, 1},
      {"Fraction(1, 2) + 0.25", [&] { return py_add(half, py_float_new(0.25)); }, 2},
      {"0.25 / Fraction(1, 2)", [&] { return py_truediv(py_float_new(0.25), half); }, 2},
      {"Fraction(1, 2) + 1", [&] { return py_add(half, py_int_new(1)); }, 1},
      {"-Fraction(1, 2)", [&] { return py_neg(half); }, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(charged([&] { (void)c.op(); }), c.units) << c.what;
}

// Past the limit the operator fails before it looks at its operands, and the
// second unit of a Fraction with a float can be the one that trips it.
TEST_F(PyArithWork, LimitFailsBeforeOperands) {
  work_meter().limit = work_meter().counter;
  EXPECT_EQ(describe(py_add(py_str_new("a"), py_int_new(1))), "! Unsupported work limit");
  EXPECT_TRUE(work_meter().tripped);

  work_meter().tripped = false;
  work_meter().limit = work_meter().counter + 1;
  EXPECT_EQ(describe(py_mul(py_fraction_new(BigRational(1, 2)), py_float_new(2.0))), "! Unsupported work limit");
  EXPECT_TRUE(work_meter().tripped);
}

TEST(PyArith, Concatenation) {
  const PyValue a = int_list({1, 2});
  const PyValue t1 = py_tuple_new({py_int_new(1)});
  struct Case {
    PyValue a, b;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {a, int_list({3}), "[1, 2, 3]"},
      {a, a, "[1, 2, 1, 2]"},
      {list_of({}), list_of({}), "[]"},
      {t1, py_tuple_new({py_str_new("x")}), "(1, 'x')"},
      {py_str_new("ab"), py_str_new("c\xc3\xa9"), "'abc\xc3\xa9'"},
      {a, t1, "! Type unsupported operand for +"},
      {py_str_new("a"), int_list({1}), "! Type unsupported operand for +"},
      {py_set_new({py_int_new(1)}), py_set_new({py_int_new(2)}), "! Type unsupported operand for +"},
      {py_dict_new({}), py_dict_new({}), "! Type unsupported operand for +"},
      {py_int_new(1), py_str_new("a"), "! Type unsupported operand for +"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(py_add(c.a, c.b)), c.expected) << py_repr(c.a) << " + " << py_repr(c.b);
  EXPECT_EQ(py_repr(a), "[1, 2]");  // operands are never changed
}

TEST(PyArith, ConcatenationReadsUnderBorrow) {
  const PyValue a = int_list({1});
  WriteBorrow writing(a.payload<ListObject>().borrow);
  EXPECT_THROW((void)py_add(a, int_list({2})), ComputationAborted);
}

TEST(PyArith, Repetition) {
  const PyValue inner = int_list({1});
  struct Case {
    PyValue a, b;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {py_str_new("ab"), py_int_new(3), "'ababab'"},
      {py_int_new(3), py_str_new("ab"), "'ababab'"},
      {py_str_new("ab"), py_int_new(0), "''"},
      {py_str_new("ab"), py_int_new(-1), "''"},
      {int_list({1, 2}), py_int_new(2), "[1, 2, 1, 2]"},
      {py_int_new(2), int_list({1, 2}), "[1, 2, 1, 2]"},
      {int_list({1}), py_int_new(-5), "[]"},
      // Only the int kind is a count.
      {py_str_new("ab"), py_bool_new(true), "! Type unsupported operand for *"},
      {py_bool_new(true), int_list({1}), "! Type unsupported operand for *"},
      {py_str_new("ab"), py_float_new(2.0), "! Type unsupported operand for *"},
      {py_str_new("ab"), pow2(64), "! Type unsupported operand for *"},
      {py_tuple_new({py_int_new(1), py_int_new(2)}), py_int_new(2), "! Type unsupported operand for *"},
      {py_str_new("ab"), py_str_new("ab"), "! Type unsupported operand for *"},
      // A size beyond memory is refused at once; an empty one costs nothing.
      {py_str_new("ab"), py_int_new(INT64_MAX), "! Overflow"},
      {int_list({1, 2, 3}), py_int_new(INT64_MAX), "! Overflow"},
      // Sizes that memory might hold are still bounded (128 MiB).
      {py_str_new("ab"), py_int_new(3037000500), "! Overflow"},
      {int_list({1}), py_int_new(1 << 23), "! Overflow"},
      {py_str_new(""), py_int_new(INT64_MAX), "''"},
      {list_of({}), py_int_new(INT64_MAX), "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(py_mul(c.a, c.b)), c.expected) << py_repr(c.a) << " * " << py_repr(c.b);

  // Copies are shallow: the repeated items are the same inner lists.
  auto r = py_mul(list_of({inner}), py_int_new(2));
  ASSERT_TRUE(r.ok());
  const auto& items = r->payload<ListObject>().items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].same_object(inner) && items[1].same_object(inner));
}

TEST(PyArith, SetDifference) {
  const PyValue one_two = py_set_new({py_int_new(1), py_int_new(2)});
  struct Case {
    PyValue a, b;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {int_list({1, 2, 2, 3}), int_list({2}), "{1, 3}"},
      {int_list({3, 1, 3}), list_of({}), "{3, 1}"},
      // Equal items collapse into the first one.
      {list_of({py_int_new(1), py_float_new(1.0), py_bool_new(true)}), list_of({}), "{1}"},
      {one_two, int_list({1}), "{2}"},
      {int_list({1, 2}), one_two, "set()"},
      {int_list({1, 2}), py_set_new({py_float_new(2.0)}), "{1}"},
      {int_list({1}), py_tuple_new({}), "! Type unsupported operand for -"},
      {py_tuple_new({}), int_list({1}), "! Type unsupported operand for -"},
      {py_none(), py_int_new(1), "! Type unsupported operand for -"},
  };
  for (const auto& c : cases) {
    auto r = py_sub(c.a, c.b);
    EXPECT_EQ(describe(r), c.expected) << py_repr(c.a) << " - " << py_repr(c.b);
    if (r.ok()) {
      EXPECT_TRUE(r->is(Kind::Set));
    }
  }
  auto collapsed = py_sub(list_of({py_int_new(1), py_float_new(1.0)}), list_of({}));
  ASSERT_TRUE(collapsed.ok());
  EXPECT_TRUE(collapsed->payload<SetObject>().items.at(0).is(Kind::Int));
}

TEST(PyArith, UniqueItemsKeepsTheFirstOfEqualItems) {
  auto kept = unique_items({py_float_new(2.0), py_int_new(1), py_int_new(2), py_bool_new(true), py_str_new("2")});
  EXPECT_EQ(py_repr(py_list_new(kept)), "[2.0, 1, '2']");
}

// The cap refuses a product whose size alone passes 4,194,304 bits, before it
// is formed; sums and differences have no cap.
TEST(PyArith, BigIntProductCap) {
  auto fits = py_mul(pow2(2097151), pow2(2097151));
  ASSERT_TRUE(fits.ok());
  EXPECT_EQ(bigint_bit_length(fits->as_bigint()), 4194303u);
  EXPECT_EQ(describe(py_mul(pow2(2097152), pow2(2097152))), "! Unsupported an integer beyond 64 bits");
  EXPECT_EQ(describe(py_mul(pow2(40000000), pow2(40000000))), "! Unsupported an integer beyond 64 bits");
  EXPECT_EQ(describe(py_mul(pow2(40000000), py_int_new(0))), "0");

  auto sum = py_add(pow2(4194304), pow2(4194304));
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(bigint_bit_length(sum->as_bigint()), 4194306u);
  auto difference = py_sub(py_neg(pow2(4194305)).value(), pow2(4194305));
  ASSERT_TRUE(difference.ok());
  EXPECT_EQ(bigint_bit_length(difference->as_bigint()), 4194307u);
}

// Fraction operators multiply crosswise, sums included, so their parts meet
// the same bound as integer products.
TEST(PyArith, FractionSizeCap) {
  const PyValue third = py_fraction_new(BigRational(1, 3));
  const PyValue big = py_fraction_new(BigRational(BigInt(1), pow2(2097151).as_bigint()));
  const PyValue huge = py_fraction_new(BigRational(BigInt(1), pow2(2097152).as_bigint()));
  EXPECT_TRUE(py_mul(big, big).ok());
  EXPECT_TRUE(py_add(big, big).ok());
  for (auto op : {py_add, py_sub, py_mul, py_truediv})
    EXPECT_EQ(describe(op(huge, huge)), "! Unsupported an integer beyond 64 bits");
  EXPECT_EQ(describe(py_add(huge, pow2(2097152))), "! Unsupported an integer beyond 64 bits");
  EXPECT_TRUE(py_add(third, py_int_new(1)).ok());
}

// mpf operands go to the multi-precision layer, which gives plain floats at
// the working precision; with a complex operand that layer declines.
TEST(PyArith, MpfOperands) {
  const PyValue half = py_mpf_new(bigfloat_from_f64(0.5, 53));
  EXPECT_EQ(describe(py_add(half, py_int_new(1))), "1.5");
  EXPECT_EQ(describe(py_truediv(py_int_new(1), half)), "2.0");
  EXPECT_EQ(describe(py_mul(half, py_complex_new(2.0, 4.0))), "c(1.0,2.0)");
  EXPECT_EQ(describe(py_neg(half)), "-0.5");
}

}  // namespace
}  // namespace dwem
