// Equality, ordering and identity: a table of CPython's answers over mixed
// kinds, the runtime's deliberate differences, error texts, and the work meter.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "py/compare.h"
#include "py/mpf.h"
#include "py/text.h"
#include "test_data.h"

namespace dwem {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// std::from_chars also reads inf and nan, so the data files need no special spelling for them.
double parse_double(const std::string& s) {
  double x = 0;
  std::from_chars(s.data(), s.data() + s.size(), x);
  return x;
}

// The values of compare_values.txt by name; containers name earlier values.
std::map<std::string, PyValue> read_value_pool() {
  // The file order matters: a container looks up its items with at(), which throws if a name has
  // not been read yet.
  std::map<std::string, PyValue> pool;
  for (const auto& line : testing::data_lines("compare_values.txt")) {
    auto f = testing::split_blanks(line);
    const std::string& kind = f[1];
    std::vector<PyValue> items;
    // The kind test is needed because the remaining fields of a scalar are literals, not names,
    // and looking them up in the pool would throw.
    for (std::size_t i = 2; i < f.size() && (kind == "list" || kind == "tuple" || kind == "set" || kind == "dict"); ++i)
      items.push_back(pool.at(f[i]));
    PyValue v;
    if (kind == "bool") v = py_bool_new(f[2] == "1");
    if (kind == "int") v = py_int_from_big(BigInt(f[2]));
    if (kind == "float") v = py_float_new(parse_double(f[2]));
    if (kind == "frac") v = py_fraction_new(BigRational(f[2]));
    if (kind == "complex") v = py_complex_new(parse_double(f[2]), parse_double(f[3]));
    // A line with just a name and a kind stands for the empty str, since there is no third field
    // to read.
    if (kind == "str") v = py_str_new(f.size() > 2 ? f[2] : "");
    if (kind == "list") v = py_list_new(items);
    if (kind == "tuple") v = py_tuple_new(items);
    if (kind == "set") v = py_set_new(items);
    if (kind == "dict") {
      std::vector<std::pair<PyValue, PyValue>> pairs;
      // Names alternate between key and value, so items 0 and 1 form the first pair. A dict line
      // therefore needs an even number of names.
      for (std::size_t i = 0; i < items.size(); i += 2) pairs.emplace_back(items[i], items[i + 1]);
      v = py_dict_new(std::move(pairs));
    }
    pool.emplace(f[0], v);
  }
  return pool;
}

// "T", "F", or the error kind's name.
std::string outcome(const Result<bool>& r) {
  // Reduces an error to its kind, which is what the table records. The exact messages are checked
  // in ErrorTexts.
  if (!r.ok()) return error_kind_name(r.error().kind);
  return *r ? "T" : "F";
}

BigInt pow2(unsigned e) {
  BigInt r;
  mpz_ui_pow_ui(r.get_mpz_t(), 2, e);
  return r;
}

PyValue big(const BigInt& i) { return py_int_from_big(i); }
PyValue frac(long n, long d) { return py_fraction_new(BigRational(n, d)); }
PyValue list(std::vector<PyValue> items) { return py_list_new(std::move(items)); }
PyValue set(std::vector<PyValue> items) { return py_set_new(std::move(items)); }

// An mpf of 100 bits holding x + 2**-80 (or NaN), finer than any double.
PyValue mpf_just_above(double x) {
  // Doubles just above 1.0 are 2**-52 apart, so 1 + 2**-80 rounds back to 1.0 as a double. It
  // needs 81 bits and so fits exactly in the 100 used here. That gap lets the tests tell a
  // full-precision comparison from one made in doubles.
  BigFloat r = bigfloat_from_f64(x, 100);
  mpfr_add_d(r.get(), r.get(), std::ldexp(1.0, -80), MPFR_RNDN);
  return py_mpf_new(std::move(r));
}
// MPFR leaves a newly initialized number as NaN, so nothing has to be stored.
PyValue mpf_nan() { return py_mpf_new(BigFloat(100)); }

TEST(PyCompare, MixedKindsAgreeWithCPython) {
  const auto pool = read_value_pool();
  const auto lines = testing::data_lines("compare_table.txt");
  // Guards against a missing or shortened table, over which the loop would pass without checking
  // much.
  ASSERT_GT(lines.size(), 10000u);
  for (const auto& line : lines) {
    auto f = testing::split_blanks(line);
    ASSERT_EQ(f.size(), 5u) << line;
    const PyValue& a = pool.at(f[0]);
    const PyValue& b = pool.at(f[1]);
    // The five fields are the two names and the answers for ==, < and <=. Equality returns a plain
    // bool because it has no error to report, while the two orderings may answer with an error
    // kind.
    EXPECT_EQ(py_eq(a, b) ? "T" : "F", f[2]) << f[0] << " == " << f[1];
    EXPECT_EQ(outcome(py_lt(a, b)), f[3]) << f[0] << " < " << f[1];
    EXPECT_EQ(outcome(py_le(a, b)), f[4]) << f[0] << " <= " << f[1];
  }
}

// Where the runtime chooses otherwise than CPython.
TEST(PyCompare, DeliberateDifferences) {
  // An int meets a float as two doubles; a big int is compared exactly.
  EXPECT_TRUE(py_eq(py_int_new(9007199254740993), py_float_new(9007199254740992.0)));
  // 9007199254740993 is 2**53 + 1, which no double can hold. It rounds to 9007199254740992, so
  // both sides become the same number.
  EXPECT_TRUE(*py_le(py_int_new(9007199254740993), py_float_new(9007199254740992.0)));
  EXPECT_FALSE(py_eq(big(pow2(64) + 1), py_float_new(18446744073709551616.0)));
  EXPECT_TRUE(py_eq(py_complex_new(9007199254740992.0, 0), py_int_new(9007199254740993)));
  // A NaN met by the shared ordering is an error, not false.
  EXPECT_FALSE(*py_lt(py_int_new(1), py_float_new(kNaN)));
  EXPECT_FALSE(*py_le(py_float_new(kNaN), py_int_new(1)));
  const PyError nan = PyError::unsupported("nan");
  EXPECT_EQ(py_lt(frac(1, 2), py_float_new(kNaN)).error(), nan);
  EXPECT_EQ(py_le(py_float_new(kNaN), big(pow2(70))).error(), nan);
  // Lists are ordered by their first unequal items. That item comparison uses the shared ordering,
  // so a NaN is an error here although a bare NaN float against an int is just false.
  EXPECT_EQ(py_lt(list({py_float_new(kNaN)}), list({py_float_new(1.0)})).error(), nan);
  EXPECT_EQ(py_lt(list({py_int_new(1)}), list({py_float_new(kNaN)})).error(), nan);
  // A float has no identity: a NaN item makes two lists unequal (CPython's
  // are equal when both hold the one float object).
  const PyValue nan_item = py_float_new(kNaN);
  EXPECT_FALSE(py_eq(list({nan_item}), list({nan_item})));
}

TEST(PyCompare, ErrorTexts) {
  const PyError not_supported = PyError::type("'<' not supported");
  const PyError operand_lt = PyError::type("unsupported operand for <");
  const PyError operand_le = PyError::type("unsupported operand for <=");
  const PyValue s = set({py_int_new(1)});
  struct Case {
    PyValue a, b;
    bool le;
    PyError error;
  };
  // An error from an item comes out of the list comparison unchanged. In [1, 1/2] < [1, 'a'] the
  // equal first items are passed over, and the Fraction against the str decides the text. A set
  // names the real operator against a number, as the last two rows show for <=.
  const Case cases[] = {
      {py_none(), py_int_new(1), false, not_supported},
      {py_complex_new(1, 0), py_int_new(2), true, not_supported},
      {list({py_int_new(1)}), py_tuple_new({py_int_new(1)}), false, not_supported},
      {py_int_new(5), py_str_new("a"), false, not_supported},
      {py_dict_new({}), py_dict_new({}), true, not_supported},
      // A big int or Fraction against a non-number names "<" for <= too.
      {frac(1, 2), py_str_new("a"), false, operand_lt},
      {frac(1, 2), py_str_new("a"), true, operand_lt},
      {big(pow2(64)), py_none(), true, operand_lt},
      {py_complex_new(0, 1), frac(1, 2), false, operand_lt},
      {list({py_int_new(1), frac(1, 2)}), list({py_int_new(1), py_str_new("a")}), false, operand_lt},
      {s, list({py_int_new(1)}), false, operand_lt},
      {list({py_int_new(1)}), s, false, operand_lt},
      {s, py_int_new(1), true, operand_le},
      {py_int_new(1), s, true, operand_le},
  };
  for (const auto& c : cases) {
    auto r = c.le ? py_le(c.a, c.b) : py_lt(c.a, c.b);
    ASSERT_FALSE(r.ok()) << py_repr(c.a) << (c.le ? " <= " : " < ") << py_repr(c.b);
    EXPECT_EQ(r.error(), c.error) << py_repr(c.a) << (c.le ? " <= " : " < ") << py_repr(c.b);
  }
}

TEST(PyCompare, ExactOrderOfBigIntsAndFractions) {
  using O = std::optional<Ordering>;
  // The first * unwraps the result and leaves an optional, where empty means unordered. One third
  // is greater because the double 0.3333333333333333 lies slightly below it.
  EXPECT_EQ(*exact_order(frac(1, 3), py_float_new(0.3333333333333333)), O(Ordering::Greater));
  // A double cannot hold -2**2000 and would turn it into -inf, making the two sides equal. The
  // exact order must still place it above -inf.
  EXPECT_EQ(*exact_order(big(-pow2(2000)), py_float_new(-kInf)), O(Ordering::Greater));
  EXPECT_EQ(*exact_order(py_float_new(kInf), big(pow2(2000))), O(Ordering::Greater));
  EXPECT_EQ(*exact_order(big(pow2(64)), py_bool_new(true)), O(Ordering::Greater));
  EXPECT_EQ(*exact_order(frac(4, 2), py_int_new(2)), O(Ordering::Equal));
  EXPECT_EQ(*exact_order(frac(1, 2), py_float_new(kNaN)), O());
  // A complex operand is refused even when its imaginary part is zero. That is an error, unlike
  // the empty optional given for NaN.
  EXPECT_EQ(exact_order(frac(1, 2), py_complex_new(0.5, 0)).error(), PyError::type("unsupported operand for <"));
}

// mpf operands: < and == compare at full precision, <= as two doubles.
TEST(PyCompare, MultiPrecisionFloats) {
  const PyValue above_one = mpf_just_above(1.0);
  EXPECT_FALSE(py_eq(above_one, py_float_new(1.0)));
  EXPECT_FALSE(py_eq(py_int_new(1), above_one));
  EXPECT_TRUE(py_eq(py_mpf_new(bigfloat_from_f64(0.5, 100)), frac(1, 2)));
  EXPECT_TRUE(*py_lt(py_float_new(1.0), above_one));
  EXPECT_TRUE(*py_le(above_one, py_float_new(1.0)));  // equal as doubles
  EXPECT_TRUE(*py_le(above_one, py_int_new(1)));
  // py_order works at full precision like <, so it still sees the extra 2**-80 that <= loses.
  EXPECT_EQ(*py_order(above_one, frac(1, 1)), Ordering::Greater);

  // An unordered mpf: false for <, an error where the shared ordering meets it.
  EXPECT_FALSE(py_eq(mpf_nan(), mpf_nan()));
  EXPECT_FALSE(*py_lt(mpf_nan(), py_int_new(1)));
  // A single mpf against a str is simply false for <, while <= goes to the shared ordering and
  // reports the error below. That one message covers both a NaN and an operand that is no number.
  EXPECT_FALSE(*py_lt(above_one, py_str_new("a")));
  const PyError unordered = PyError::unsupported("nan or not a number");
  EXPECT_EQ(py_le(mpf_nan(), big(pow2(64))).error(), unordered);
  EXPECT_EQ(py_le(above_one, py_str_new("a")).error(), unordered);
  EXPECT_EQ(py_lt(list({mpf_nan()}), list({py_int_new(1)})).error(), unordered);
}

TEST(PyCompare, Identity) {
  const PyValue text = py_str_new("abc");
  const PyValue items = list({});
  struct Case {
    PyValue a, b;
    bool same;
  };
  // Ints from -5 to 256 are identical whenever they are equal, as with CPython's cache of small
  // ints, so the rows test both edges: 256 against 257 and -5 against -6. Two separately made
  // floats, strs, lists or big ints are not identical even with equal contents, but copies of one
  // str or list handle are.
  const Case cases[] = {
      {py_none(), py_none(), true},
      {py_bool_new(true), py_bool_new(true), true},
      {py_bool_new(true), py_int_new(1), false},
      {py_int_new(256), py_int_new(256), true},
      {py_int_new(-5), py_int_new(-5), true},
      {py_int_new(257), py_int_new(257), false},
      {py_int_new(-6), py_int_new(-6), false},
      {py_float_new(1.0), py_float_new(1.0), false},
      {text, text, true},
      {text, py_str_new("abc"), false},
      {items, items, true},
      {items, list({}), false},
      {big(pow2(64)), big(pow2(64)), false},
  };
  for (const auto& c : cases) EXPECT_EQ(py_is(c.a, c.b), c.same) << py_repr(c.a) << " is " << py_repr(c.b);
}

TEST(PyCompare, FunctionsAreNeverEqual) {
  const PyValue f = py_function_new([](std::span<const PyValue>) -> PyResult { return py_none(); });
  // A function is not equal even to itself, and the list check shows that list equality takes no
  // shortcut for an item that is the same on both sides.
  EXPECT_FALSE(py_eq(f, f));
  EXPECT_FALSE(py_is(f, f));
  EXPECT_FALSE(py_eq(list({f}), list({f})));
}

TEST(PyCompare, DictsAndSetsIgnoreOrder) {
  const PyValue ab = py_dict_new({{py_str_new("a"), py_int_new(1)}, {py_str_new("b"), py_int_new(2)}});
  // Has the pairs in the other order and 1.0 in place of 1, so the dicts are equal only if keys
  // are matched by lookup and values by Python equality.
  const PyValue ba = py_dict_new({{py_str_new("b"), py_int_new(2)}, {py_str_new("a"), py_float_new(1.0)}});
  EXPECT_TRUE(py_eq(ab, ba));
  // Same size, but a key of one is missing from the other.
  EXPECT_FALSE(py_eq(py_dict_new({{py_int_new(1), py_none()}, {py_int_new(2), py_none()}}),
                     py_dict_new({{py_int_new(1), py_none()}, {py_int_new(3), py_none()}})));
  EXPECT_FALSE(py_eq(list({py_int_new(1), py_int_new(2)}), list({py_int_new(2), py_int_new(1)})));
  EXPECT_FALSE(py_eq(set({py_int_new(1), py_int_new(2)}), list({py_int_new(1), py_int_new(2)})));
  const PyValue s = set({py_int_new(1), py_int_new(2)});
  EXPECT_TRUE(is_subset(s, s));
  EXPECT_TRUE(is_subset(set({}), s));
  // The 2 is found as 2.0, but 1 has no equal in the second set, so the sizes alone would not give
  // the answer.
  EXPECT_FALSE(is_subset(s, set({py_float_new(2.0), py_int_new(3)})));
}

// A comparison reads its containers under reader borrows.
TEST(PyCompare, ReadingAContainerBeingChangedAborts) {
  const PyValue items = list({py_int_new(1)});
  // The write borrow is held while py_eq asks for a reader borrow on the same list. py_eq returns
  // a plain bool with no place for an error, so the conflict has to arrive as an exception.
  WriteBorrow write(items.payload<ListObject>().borrow);
  EXPECT_THROW(py_eq(items, list({py_int_new(1)})), ComputationAborted);
}

class PyCompareWork : public ::testing::Test {
 protected:
  // The meter outlives a single test. Resetting it here, and not at the end of the test body, also
  // covers a test that stops early at a failed assertion.
  void TearDown() override {
    work_meter().limit = std::numeric_limits<std::uint64_t>::max();
    work_meter().tripped = false;
  }
};

TEST_F(PyCompareWork, OrderingChargesOneUnitEqualityNone) {
  WorkMeter& m = work_meter();
  const PyValue a = list({py_int_new(1), py_int_new(2), py_int_new(3)});
  const PyValue b = list({py_int_new(1), py_int_new(2), py_int_new(4)});
  const std::uint64_t start = m.counter;
  EXPECT_TRUE(*py_lt(a, b));
  EXPECT_EQ(m.counter, start + 1);  // one unit for the whole list
  // Neither equality nor a direct call of py_order may move the counter. The charge belongs to the
  // py_lt and py_le entry points, not to the walk over the items.
  EXPECT_FALSE(py_eq(a, b));
  EXPECT_TRUE(py_order(a, b).ok());
  EXPECT_EQ(m.counter, start + 1);

  // Leaves room for exactly one more unit. The first py_le uses it up, and both later orderings
  // must fail with the work limit error.
  m.limit = m.counter + 1;
  EXPECT_TRUE(*py_le(py_int_new(1), py_int_new(2)));
  EXPECT_EQ(py_lt(py_int_new(1), py_int_new(2)).error(), PyError::unsupported("work limit"));
  EXPECT_EQ(py_le(py_int_new(1), py_int_new(2)).error(), PyError::unsupported("work limit"));
  EXPECT_TRUE(m.tripped);
  // Equality charges nothing, so it still answers after the meter has tripped.
  EXPECT_TRUE(py_eq(py_int_new(1), py_int_new(1)));
}

}  // namespace
}  // namespace dwem
