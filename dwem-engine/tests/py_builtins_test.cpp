// Builtins and subscription: float(), int() and abs() against CPython's answers,
// and the index rule, dict lookup by equality, len, sum, min/max and `in`.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "num/bigint.h"
#include "py/builtins.h"
#include "py/methods.h"
#include "py/mpf.h"
#include "py/regex/regex.h"
#include "py/text.h"
#include "test_data.h"

namespace dwem {
namespace {

// A NaN never compares equal to itself, so a test that expects one goes through same_double or
// compares the repr text "nan".
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The texts of the data files: \xNN stands for a byte, \e for the empty text.
std::string unescape(const std::string& s) {
  // The marker counts when it is the whole text. Inside a longer text a backslash followed by e is
  // copied through unchanged.
  if (s == "\\e") return "";
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bound i + 3 < size makes sure both digit positions exist before they are read, so a
    // cut-off escape at the end, such as \x4, is copied as plain characters.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      unsigned byte = 0;
      std::from_chars(s.data() + i + 2, s.data() + i + 4, byte, 16);
      out += static_cast<char>(byte);
      // Steps over the x and the two digits, and the loop's own ++i passes the backslash. For \x41
      // at place 0 the byte 'A' is appended and reading goes on at place 4.
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// float.hex() text, inf, -inf or nan.
double from_hex(const std::string& s) {
  // The names must be taken out before the prefix is stripped. Dropping two characters from "inf"
  // would leave "f", which reads as the hex number 15.
  if (s == "nan") return kNaN;
  if (s == "inf" || s == "-inf") return s[0] == '-' ? -kInf : kInf;
  const bool negative = s[0] == '-';
  std::string_view body(s);
  // std::from_chars takes no 0x in hex format, so the prefix is cut by hand together with the
  // sign. "-0x1.8p+1" becomes "1.8p+1", is read as 3.0 and is negated to -3.0 on return.
  body.remove_prefix(negative ? 3 : 2);  // "-0x" or "0x"
  double x = 0;
  std::from_chars(body.data(), body.data() + body.size(), x, std::chars_format::hex);
  // Negating the parsed magnitude keeps the sign of zero: "-0x0.0p+0" gives -0.0, which
  // same_double tells apart from 0.0.
  return negative ? -x : x;
}

// Stricter than ==, because 0.0 and -0.0 differ here, and looser for NaN, because two NaNs match
// whatever their sign or payload. A NaN on one side alone is a mismatch.
bool same_double(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b); }

// Puts values and errors into one string, so a table needs a single expected column. A str result
// keeps its quotes, so the text 'Index' cannot be mistaken for the error Index.
std::string show(const PyResult& r) { return r.ok() ? py_repr(*r) : r.error().diagnostic(); }

// Computed in GMP integers, so a power such as 2**1024, which no double can hold, stays exact.
BigInt pow2(unsigned e) {
  BigInt r;
  mpz_ui_pow_ui(r.get_mpz_t(), 2, e);
  return r;
}

// Short builders that keep each table row on one line. The kind they pick is part of a test: i(1)
// and f(1.0) are equal as numbers, yet one is accepted as a list index and the other is refused.
PyValue i(std::int64_t v) { return py_int_new(v); }
PyValue f(double v) { return py_float_new(v); }
PyValue s(std::string_view v) { return py_str_new(v); }
PyValue frac(long n, long d) { return py_fraction_new(BigRational(n, d)); }
PyValue list(std::vector<PyValue> items) { return py_list_new(std::move(items)); }
PyValue dict(std::vector<std::pair<PyValue, PyValue>> pairs) { return py_dict_new(std::move(pairs)); }

// Each data line holds the expected float in hex, or the word error, and then the escaped input
// text. Hex carries the expected double bit for bit, so no decimal rounding can blur the
// comparison.
TEST(PyBuiltinsFloat, TextAgreesWithCPython) {
  const auto lines = testing::data_lines("builtins_float_text.txt");
  // The lower bound makes a missing or shortened data file fail here. Without it the loop would
  // run over few or no lines and the test would still pass.
  ASSERT_GT(lines.size(), 1000u);
  for (const auto& line : lines) {
    auto fields = testing::split_blanks(line);
    ASSERT_EQ(fields.size(), 2u) << line;
    const PyValue text = s(unescape(fields[1]));
    const PyResult r = py_float(text);
    if (fields[0] == "error") {
      // Checks the bare parser next to the builtin, so that both refuse the same texts.
      EXPECT_FALSE(parse_float_text(text.as_str()).has_value()) << fields[1];
      ASSERT_FALSE(r.ok()) << fields[1];
      // The message quotes the repr of the unescaped text, so the bytes behind an \xNN escape must
      // also come out of py_repr as the error text has them.
      EXPECT_EQ(r.error(), PyError::value("could not convert string to float: " + py_repr(text)));
    } else {
      ASSERT_TRUE(r.ok()) << fields[1] << " " << r.error().diagnostic();
      EXPECT_TRUE(same_double(r->as_float(), from_hex(fields[0])))
          << fields[1] << " gives " << float_repr(r->as_float()) << ", not " << fields[0];
    }
  }
}

TEST(PyBuiltinsFloat, OtherKinds) {
  EXPECT_EQ(py_float(i(7))->as_float(), 7.0);
  EXPECT_EQ(py_float(py_bool_new(true))->as_float(), 1.0);
  EXPECT_EQ(py_float(frac(1, 3))->as_float(), 1.0 / 3.0);
  // 2**1024 lies just past the largest double, about 1.8e308. The conversion must report an
  // overflow, not return infinity.
  EXPECT_EQ(py_float(py_int_from_big(pow2(1024))).error(), PyError::overflow());
  EXPECT_EQ(py_float(py_none()).error(), PyError::type("a number is required"));
  EXPECT_EQ(py_float(py_complex_new(1, 0)).error(), PyError::type("a number is required"));
  EXPECT_EQ(py_float(list({})).error(), PyError::type("a number is required"));
}

// The first field is the decimal result, the word error for a malformed text, or the word limit
// for one with too many digits. The two failures carry different messages, so each has its own
// branch.
TEST(PyBuiltinsInt, TextAgreesWithCPython) {
  const auto lines = testing::data_lines("builtins_int_text.txt");
  ASSERT_GT(lines.size(), 400u);
  for (const auto& line : lines) {
    auto fields = testing::split_blanks(line);
    ASSERT_EQ(fields.size(), 2u) << line.substr(0, 80);
    const PyValue text = s(unescape(fields[1]));
    const PyResult r = py_int(text);
    // Texts over the digit limit run to more than 4300 characters, so failure messages show the
    // first 60.
    const std::string label = fields[1].substr(0, 60);
    if (fields[0] == "error") {
      ASSERT_FALSE(r.ok()) << label;
      EXPECT_EQ(r.error(), PyError::value("invalid literal for int() with base 10: " + py_repr(text)));
    } else if (fields[0] == "limit") {
      ASSERT_FALSE(r.ok()) << label;
      // rfind with start position 0 can match at the very beginning and nowhere else, which makes
      // this a prefix test. The digit count that follows in the message differs from text to text
      // and is checked in DigitLimitNamesTheCount.
      EXPECT_EQ(r.error().message().rfind("Exceeds the limit (4300 digits)", 0), 0u) << label;
    } else {
      ASSERT_TRUE(r.ok()) << label << " " << r.error().diagnostic();
      EXPECT_EQ(py_repr(*r), fields[0]) << label;
      // The kind must follow the size of the value: Int exactly when it fits 64 signed bits.
      // 9223372036854775807 is still an Int, and 9223372036854775808 is not.
      EXPECT_EQ(r->is(Kind::Int), bigint_to_i64(BigInt(fields[0])).has_value()) << label;
    }
  }
}

TEST(PyBuiltinsInt, DigitLimitNamesTheCount) {
  // The sign is not a digit: this text has 4301 characters but 4300 digits, so it is just within
  // the limit.
  EXPECT_TRUE(py_int(s("+" + std::string(4300, '9'))).ok());
  // The underscore is not counted either. The 1 and the 4300 zeros make 4301 digits out of 4302
  // characters, one over the limit.
  EXPECT_EQ(py_int(s("1_" + std::string(4300, '0'))).error(),
            PyError::value("Exceeds the limit (4300 digits) for integer string conversion: value has 4301 digits; "
                           "use sys.set_int_max_str_digits() to increase the limit"));
}

// Inputs are hex floats, and the second field is the decimal result or the error kind, Value for
// NaN and Overflow for a float with no integer value. A finite double has an exact integer part,
// so large results are compared digit for digit.
TEST(PyBuiltinsInt, FloatsAgreeWithCPython) {
  const auto lines = testing::data_lines("builtins_int_float.txt");
  ASSERT_GT(lines.size(), 300u);
  for (const auto& line : lines) {
    auto fields = testing::split_blanks(line);
    ASSERT_EQ(fields.size(), 2u) << line;
    const PyResult r = py_int(f(from_hex(fields[0])));
    if (fields[1] == "Value") {
      EXPECT_EQ(r.error(), PyError::value("cannot convert float NaN to integer")) << fields[0];
    } else if (fields[1] == "Overflow") {
      EXPECT_EQ(r.error(), PyError::overflow()) << fields[0];
    } else {
      ASSERT_TRUE(r.ok()) << fields[0];
      EXPECT_EQ(py_repr(*r), fields[1]) << fields[0];
    }
  }
}

TEST(PyBuiltinsInt, OtherKinds) {
  // Fractions are cut toward zero, not floored: -7/2 is -3.5 and gives -3, where flooring would
  // give -4. The last row would lose digits if it went through a double: (2**80 + 1)/2 is 2**79
  // and a half, and all 24 digits of 2**79 must come out.
  const std::pair<PyValue, const char*> cases[] = {
      {py_bool_new(true), "1"},
      {py_int_from_big(pow2(70)), "1180591620717411303424"},
      {frac(-7, 2), "-3"},
      {frac(7, 2), "3"},
      {py_fraction_new(BigRational(pow2(80) + 1, 2)), "604462909807314587353088"},
  };
  for (const auto& [x, repr] : cases) EXPECT_EQ(show(py_int(x)), repr) << py_repr(x);
  // The repr cannot show how an integer is stored, so the small kind is checked separately.
  EXPECT_TRUE(py_int(frac(-7, 2))->is(Kind::Int));
  EXPECT_EQ(py_int(py_none()).error(), PyError::type("unsupported operand for int"));
  EXPECT_EQ(py_int(py_complex_new(1, 0)).error(), PyError::type("unsupported operand for int"));
}

// Fields are the real part, the imaginary part and the expected magnitude. Finite parts can still
// overflow: 1.5e308 in both gives about 2.1e308, past the largest double.
TEST(PyBuiltinsAbs, ComplexAgreesWithCPythonHypot) {
  const auto lines = testing::data_lines("builtins_abs_complex.txt");
  ASSERT_GT(lines.size(), 400u);
  for (const auto& line : lines) {
    auto fields = testing::split_blanks(line);
    ASSERT_EQ(fields.size(), 3u) << line;
    const PyResult r = py_abs(py_complex_new(from_hex(fields[0]), from_hex(fields[1])));
    if (fields[2] == "Overflow") {
      EXPECT_EQ(r.error(), PyError::overflow()) << line;
    } else {
      ASSERT_TRUE(r.ok()) << line;
      EXPECT_TRUE(same_double(r->as_float(), from_hex(fields[2]))) << line << " gives " << float_repr(r->as_float());
    }
  }
}

TEST(PyBuiltinsAbs, EachKind) {
  // The smallest 64-bit integer has no positive counterpart in 64 bits, so its absolute value must
  // widen to 2**63. For complex numbers an infinite part wins over a NaN part, and NaN comes out
  // when neither part is infinite.
  const std::pair<PyValue, const char*> cases[] = {
      {py_bool_new(true), "1"},
      {i(-5), "5"},
      {i(std::numeric_limits<std::int64_t>::min()), "9223372036854775808"},
      {py_int_from_big(-pow2(64)), "18446744073709551616"},
      {f(-0.0), "0.0"},
      {f(-kInf), "inf"},
      {py_complex_new(3, 4), "5.0"},
      {py_complex_new(kInf, kNaN), "inf"},
      {py_complex_new(kNaN, -kInf), "inf"},
      {py_complex_new(kNaN, 0), "nan"},
      {frac(-1, 3), "Fraction(1, 3)"},
  };
  for (const auto& [x, repr] : cases) EXPECT_EQ(show(py_abs(x)), repr) << py_repr(x);
  EXPECT_TRUE(py_abs(i(std::numeric_limits<std::int64_t>::min()))->is(Kind::BigInt));
  EXPECT_TRUE(py_abs(py_bool_new(true))->is(Kind::Int));
  EXPECT_EQ(py_abs(s("x")).error(), PyError::type("unsupported operand for abs"));
  EXPECT_EQ(py_abs(py_none()).error(), PyError::type("unsupported operand for abs"));
}

TEST(PyBuiltinsSubscript, IndexRule) {
  const PyValue items = list({i(10), i(20), i(30)});
  const PyValue pair = py_tuple_new({i(10), i(20)});
  struct Case {
    PyValue container, key;
    std::string expected;
  };
  // A negative index has the length added once: -1 + 3 is 2 and finds 30, while -4 + 3 is still
  // negative and is an Index error. The smallest 64-bit value must fail the same way without
  // wrapping round. Strings count characters, not bytes: the six bytes of "h\xC3\xA9llo" are five
  // characters, so 5 is out of range. A bool serves as an index, a float does not, even a whole
  // one.
  const Case cases[] = {
      {items, i(-1), "30"},
      {items, i(0), "10"},
      {items, i(3), "Index"},
      {items, i(-4), "Index"},
      {items, i(std::numeric_limits<std::int64_t>::min()), "Index"},
      {items, py_bool_new(true), "20"},
      {items, f(1.0), "Type(\"an integer is required\")"},
      {items, py_int_from_big(pow2(64)), "Unsupported(\"an integer beyond 64 bits\")"},
      {pair, i(-2), "10"},
      {pair, i(2), "Index"},
      {pair, s("0"), "Type(\"an integer is required\")"},
      {s("h\xC3\xA9llo"), i(1), "'\xC3\xA9'"},
      {s("h\xC3\xA9llo"), i(-1), "'o'"},
      {s("h\xC3\xA9llo"), i(5), "Index"},
      {s("\xF0\x9F\x98\x80x"), i(1), "'x'"},
      {s(""), i(0), "Index"},
      {py_none(), i(0), "Type(\"object is not subscriptable\")"},
      {i(5), i(0), "Type(\"object is not subscriptable\")"},
      {py_set_new({i(1)}), i(0), "Type(\"object is not subscriptable\")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(py_getitem(c.container, c.key)), c.expected) << py_repr(c.container) << "[" << py_repr(c.key) << "]";
}

// Dict keys are found by Python equality, never by hashing or kind.
TEST(PyBuiltinsSubscript, DictLookupByEquality) {
  // The list key would be unhashable in CPython. Here [1.0, 2] finds it because its items are
  // equal, while the tuple (1, 2) misses because a tuple never equals a list. A miss reports the
  // repr of the key that was asked for.
  const PyValue d = dict({{i(1), s("a")}, {s("k"), i(2)}, {list({i(1), i(2)}), s("list")}});
  struct Case {
    PyValue key;
    std::string expected;
  };
  const Case cases[] = {
      {f(1.0), "'a'"},
      {py_bool_new(true), "'a'"},
      {frac(1, 1), "'a'"},
      {py_complex_new(1, 0), "'a'"},
      {py_tuple_new({i(1), i(2)}), "Key(\"(1, 2)\")"},
      {list({f(1.0), i(2)}), "'list'"},
      {i(2), "Key(\"2\")"},
      {s("x"), "Key(\"'x'\")"},
      {s("1"), "Key(\"'1'\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(py_getitem(d, c.key)), c.expected) << py_repr(c.key);
}

// A str key meets only strs, and those by text: a lookup by a new str, by a
// shared str and by the bare text agree in subscription, `in` and get().
TEST(PyBuiltinsSubscript, StrKeysMatchByTextOnly) {
  // Several keys print like a text that is looked up below: 2.5, the mpf 0.25 and None. A lookup
  // that compared printed forms instead of kinds would find them by mistake.
  const PyValue d = dict({{i(1), s("int")},
                          {f(2.5), s("float")},
                          {frac(1, 2), s("fraction")},
                          {py_mpf_new(bigfloat_from_f64(0.25, 100)), s("mpf")},
                          {py_none(), s("none")},
                          {py_tuple_new({s("ab")}), s("tuple")},
                          {s("ab"), s("AB")},
                          {s("a"), s("A")},
                          {s(""), s("empty")},
                          {py_str_shared("abc"), s("ABC")},
                          {s("b\xC3\xA9"), s("accent")}});
  struct Case {
    std::string_view text;
    std::string expected;
  };
  // The misses include near matches: "abd" shares length and prefix with "abc", "ba" has the
  // letters of "ab", and "ab " adds a blank. In the last row the repr switches to double quotes
  // because of the apostrophe, and the diagnostic then escapes them.
  const Case cases[] = {
      {"ab", "'AB'"},
      {"a", "'A'"},
      {"", "'empty'"},
      {"abc", "'ABC'"},
      {"b\xC3\xA9", "'accent'"},
      {"abd", "Key(\"'abd'\")"},
      {"ba", "Key(\"'ba'\")"},
      {"ab ", "Key(\"'ab '\")"},
      {"1", "Key(\"'1'\")"},
      {"2.5", "Key(\"'2.5'\")"},
      {"0.5", "Key(\"'0.5'\")"},
      {"0.25", "Key(\"'0.25'\")"},
      {"None", "Key(\"'None'\")"},
      {"it's", "Key(\"\\\"it's\\\"\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(show(py_getitem(d, s(c.text))), c.expected);
    EXPECT_EQ(show(py_getitem(d, py_str_shared(c.text))), c.expected);
    EXPECT_EQ(show(py_getitem_text(d, c.text)), c.expected);
    // Values in this dict are strs, so a hit shows as a quoted text, while a miss starts with the
    // K of Key. The first character is therefore enough to derive the expected answer of `in`.
    const bool found = c.expected[0] == '\'';
    EXPECT_EQ(*py_in(d, s(c.text)), found);
    const PyValue get_args[] = {s(c.text), s("default")};
    // get() turns a miss into the given default, where subscription reports a Key error.
    EXPECT_EQ(show(py_call_method(d, "get", get_args)), found ? c.expected : "'default'");
  }
}

// A lookup by str tries the pair after the last one found first; after pops
// and insertions move the pairs, and next to keys of other kinds, every key is
// still found at its own pair.
TEST(PyBuiltinsSubscript, StrLookupsAfterThePairsMove) {
  const PyValue d = dict({{s("a"), i(1)}, {i(2), s("int")}, {s("b"), i(3)}, {s("c"), i(4)}});
  // Each key is looked up twice, by bare text and by a shared str. The second lookup of a present
  // key follows one that found the same pair, so the guess at the next pair is wrong and the key
  // must still be found.
  const auto expect = [&](std::string_view key, const std::string& expected) {
    SCOPED_TRACE(std::string(key));
    EXPECT_EQ(show(py_getitem_text(d, key)), expected);
    EXPECT_EQ(show(py_getitem(d, py_str_shared(key))), expected);
  };
  expect("a", "1");  // the next guess is the int key
  expect("b", "3");
  expect("c", "4");  // the next guess is past the end
  expect("a", "1");
  const PyValue pop_args[] = {s("a")};
  // The pop leaves 2, 'b' and 'c', so 'b' moves from place 2 to place 1. A place remembered from
  // before the pop now belongs to another key.
  ASSERT_TRUE(py_call_method(d, "pop", pop_args).ok());  // every pair moves up one place
  expect("b", "3");
  expect("a", "Key(\"'a'\")");
  ASSERT_TRUE(py_setitem(d, s("a"), i(5)).ok());  // back, at the end
  expect("c", "4");
  expect("a", "5");
  expect("b", "3");
  // Insertion order is kept, and a key that was popped and set again goes to the end, not back to
  // its old place.
  EXPECT_EQ(py_repr(d), "{2: 'int', 'b': 3, 'c': 4, 'a': 5}");
}

// Subscription by text is subscription by a str for every container.
TEST(PyBuiltinsSubscript, ByTextAsByStr) {
  const PyResult pattern = re_compile("(?P<word>[a-z]+)");
  ASSERT_TRUE(pattern.ok());
  const PyResult match = re_match(*pattern, ReMode::Search, s("ab"), 0);
  ASSERT_TRUE(match.ok());
  // The containers cover refusals (list, tuple, str, None, set), a named match group, a dict miss
  // and a dict hit. Comparing the shown texts requires the same value or the same error from both
  // entry points.
  for (const PyValue& container : {list({s("word")}), py_tuple_new({}), s("word"), py_none(), py_set_new({}), *match,
                                   dict({}), dict({{s("word"), i(1)}})}) {
    EXPECT_EQ(show(py_getitem_text(container, "word")), show(py_getitem(container, s("word")))) << py_repr(container);
  }
}

TEST(PyBuiltinsSubscript, AssignmentReplacesInPlace) {
  const PyValue d = dict({{i(1), s("a")}, {s("k"), i(0)}});
  // Copying a PyValue copies a handle to the same dict, so changes made through d must be visible
  // through alias.
  const PyValue alias = d;
  ASSERT_TRUE(py_setitem(d, f(1.0), s("b")).ok());
  ASSERT_TRUE(py_setitem(d, py_bool_new(true), s("c")).ok());
  ASSERT_TRUE(py_setitem(d, list({i(1), i(2)}), i(0)).ok());
  EXPECT_EQ(py_repr(alias), "{1: 'c', 'k': 0, [1, 2]: 0}");  // the key 1 and its place stay
  // Keeps a handle to the stored key object, so that the check below can tell whether assigning
  // through an equal but separate str replaced the key or just the value.
  const PyValue key = d.payload<DictObject>().items[1].first;
  ASSERT_TRUE(py_setitem(d, py_str_shared("k"), i(5)).ok());
  EXPECT_EQ(py_repr(alias), "{1: 'c', 'k': 5, [1, 2]: 0}");
  EXPECT_TRUE(d.payload<DictObject>().items[1].first.same_object(key));

  const PyValue items = list({i(10), i(20)});
  ASSERT_TRUE(py_setitem(items, i(-1), s("x")).ok());
  EXPECT_EQ(py_repr(items), "[10, 'x']");
  EXPECT_EQ(py_setitem(items, i(2), i(0)).error(), PyError::index());
  EXPECT_EQ(py_setitem(items, f(0.0), i(0)).error(), PyError::type("an integer is required"));
  // The two refused assignments must leave the list as it was.
  EXPECT_EQ(py_repr(items), "[10, 'x']");

  const PyError immutable = PyError::type("object does not support item assignment");
  EXPECT_EQ(py_setitem(py_tuple_new({i(1), i(2)}), i(0), i(5)).error(), immutable);
  EXPECT_EQ(py_setitem(s("ab"), i(0), s("x")).error(), immutable);
  EXPECT_EQ(py_setitem(py_set_new({}), i(0), i(1)).error(), immutable);
}

TEST(PyBuiltinsSubscript, AssigningWhileReadingAborts) {
  const PyValue items = list({i(1)});
  // The read borrow lasts until the end of the test, so the write inside py_setitem meets an open
  // reader. That conflict is thrown as ComputationAborted and does not come back as a PyError in
  // the result.
  ReadBorrow read(items.payload<ListObject>().borrow);
  EXPECT_THROW((void)py_setitem(items, i(0), i(2)), ComputationAborted);
}

TEST(PyBuiltinsSubscript, MatchGroups) {
  // Group 1 is the word and group 2 the optional digit. The digit is absent from "ab", so m[2] is
  // None: the group exists but took no part in the match, which is not an Index error.
  const PyResult pattern = re_compile("(?P<word>[a-z]+)(\\d)?");
  ASSERT_TRUE(pattern.ok());
  const PyResult m = re_match(*pattern, ReMode::Search, s("ab"), 0);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(show(py_getitem(*m, i(0))), "'ab'");
  EXPECT_EQ(show(py_getitem(*m, s("word"))), "'ab'");
  EXPECT_EQ(show(py_getitem(*m, i(2))), "None");
}

TEST(PyBuiltins, Len) {
  const std::pair<PyValue, std::string> cases[] = {
      {s("h\xC3\xA9llo"), "5"},
      {s(""), "0"},
      {list({i(1), i(2)}), "2"},
      {py_tuple_new({i(1)}), "1"},
      {dict({{s("a"), i(1)}}), "1"},
      {py_set_new({i(1), i(2), i(3)}), "3"},
      {i(5), "Type(\"object has no len()\")"},
      {py_none(), "Type(\"object has no len()\")"},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(show(py_len(x)), expected) << py_repr(x);
}

TEST(PyBuiltins, Sum) {
  // Adding ten 0.1 values one after another in plain doubles gives 0.9999999999999999. The
  // expected 1.0 comes out only if the lost low bits are carried along.
  std::vector<PyValue> tenths(10, f(0.1));
  struct Case {
    PyValue items;
    std::optional<PyValue> start;
    std::string expected;
  };
  // An empty start means 0, which is why the empty list sums to 0 and why "ab" fails on 0 + 'a'.
  // In 1e100 + 1.0 - 1e100 a plain sum loses the 1.0, and the compensated one keeps it. The
  // largest 64-bit integer plus 1 plus True must widen to a big int. A dict is summed over its
  // keys: 10 + 1 + 2 is 13.
  const Case cases[] = {
      {list({i(1), i(2), i(3)}), {}, "6"},
      {list({}), {}, "0"},
      {list({i(std::numeric_limits<std::int64_t>::max()), i(1), py_bool_new(true)}), {}, "9223372036854775809"},
      {list(tenths), {}, "1.0"},  // compensated, as Python 3.12 sums floats
      {list({f(1e100), f(1.0), f(-1e100)}), {}, "1.0"},
      {list({f(kInf), f(1.0)}), {}, "inf"},  // an infinite compensation is dropped
      {list({f(1e308), f(1e308)}), {}, "inf"},
      {list({f(kNaN), f(1.0)}), {}, "nan"},
      {list({i(1), f(2.5)}), {}, "3.5"},
      {list({py_int_from_big(pow2(1024)), f(1.0)}), {}, "Overflow"},
      // A bool start is not an integer total: the whole sum is a float.
      {list({i(1), i(2)}), py_bool_new(true), "4.0"},
      {list({frac(1, 2), frac(1, 3)}), {}, "Fraction(5, 6)"},
      {list({i(1), frac(1, 2), f(0.25)}), {}, "1.75"},
      {list({list({i(1)}), list({i(2)})}), list({}), "[1, 2]"},
      {list({s("a"), s("b")}), s(""), "'ab'"},
      {s("ab"), {}, "Type(\"unsupported operand for +\")"},
      {dict({{i(1), s("x")}, {i(2), s("y")}}), i(10), "13"},
      {i(5), {}, "Type(\"object is not iterable\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(py_sum(c.items, c.start)), c.expected) << py_repr(c.items);
}

TEST(PyBuiltins, MinMaxKeepTheFirstOfEqualValues) {
  struct Case {
    PyValue a, b;
    bool max;
    std::string expected;
  };
  // The second value replaces the first only when it is strictly better, so a tie keeps the kind
  // of the first: max(1.0, 1) is 1.0. Comparisons of an int with a NaN float are false, so there
  // too the first argument stays. Fraction(1, 3) beats 0.3333333333333333 because the double lies
  // slightly below one third and the comparison is exact.
  const Case cases[] = {
      {i(1), f(1.0), false, "1"},
      {i(1), f(1.0), true, "1"},
      {f(1.0), i(1), true, "1.0"},
      {i(2), i(3), false, "2"},
      {i(2), i(3), true, "3"},
      {f(kNaN), i(1), false, "nan"},
      {i(1), f(kNaN), false, "1"},
      {s("b"), s("a"), false, "'a'"},
      {frac(1, 3), f(0.3333333333333333), true, "Fraction(1, 3)"},
      {i(1), s("a"), false, "Type(\"'<' not supported\")"},
      {frac(1, 2), f(kNaN), true, "Unsupported(\"nan\")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(py_min_max(c.a, c.b, c.max)), c.expected)
        << (c.max ? "max(" : "min(") << py_repr(c.a) << ", " << py_repr(c.b) << ")";
}

TEST(PyBuiltins, MinMaxChargeOneUnit) {
  // The meter is shared state that outlives this test, so its limit and tripped flag have to be
  // put back at the end. Otherwise later comparisons would fail with the work limit error.
  WorkMeter& m = work_meter();
  const std::uint64_t start = m.counter;
  EXPECT_TRUE(py_min_max(i(1), i(2), true).ok());
  EXPECT_EQ(m.counter, start + 1);
  // With the limit set to the present count, no unit is left, and the next call must report the
  // work limit instead of a value.
  m.limit = m.counter;
  EXPECT_EQ(py_min_max(i(1), i(2), false).error(), PyError::unsupported("work limit"));
  m.limit = std::numeric_limits<std::uint64_t>::max();
  m.tripped = false;
}

TEST(PyBuiltins, Membership) {
  struct Case {
    PyValue container, item;
    std::string expected;
  };
  // In a str, `in` looks for a substring, so the empty text is found in "abc". In the other
  // containers it looks for an equal item, so "a" is not in ["abc"], while [1.0] is in ([1],)
  // because equality goes down into nested lists.
  const Case cases[] = {
      {s("hello"), s("ell"), "T"},
      {s("abc"), s(""), "T"},
      {s("h\xC3\xA9llo"), s("\xC3\xA9l"), "T"},
      {s("abc"), s("abcd"), "F"},
      {s("abc"), i(1), "Type(\"a str is required\")"},
      {list({i(1), i(2)}), f(1.0), "T"},
      {list({s("abc")}), s("a"), "F"},
      {py_tuple_new({list({i(1)})}), list({f(1.0)}), "T"},
      {py_set_new({i(1)}), py_bool_new(true), "T"},
      {dict({{s("k"), i(0)}}), s("k"), "T"},
      {dict({{s("k"), i(0)}}), i(0), "F"},  // keys only
      {s("ab"), s("ab"), "T"},
      {i(5), i(1), "Type(\"object is not iterable\")"},
      {py_none(), i(1), "Type(\"object is not iterable\")"},
  };
  for (const auto& c : cases) {
    const Result<bool> r = py_in(c.container, c.item);
    EXPECT_EQ(r.ok() ? (*r ? "T" : "F") : r.error().diagnostic(), c.expected)
        << py_repr(c.item) << " in " << py_repr(c.container);
  }
}

}  // namespace
}  // namespace dwem
