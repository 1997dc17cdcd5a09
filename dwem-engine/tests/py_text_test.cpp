// str and repr of runtime values, and the float texts, against CPython's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "py/regex/types.h"
#include "py/text.h"
#include "test_data.h"

namespace dwem {
namespace {

// The text must start with "0x" or "-0x", since the prefix is cut by length without a look at it.
// "-0x1.8p+1" loses three characters, "1.8p+1" parses as 3.0, and the sign is put back as -3.0.
double from_hex(const std::string& s) {
  bool neg = s[0] == '-';
  std::string_view body(s);
  body.remove_prefix(neg ? 3 : 2);  // "-0x" or "0x"
  double x = 0;
  // std::from_chars takes no "0x" in its hex format: with the prefix left on it would read just
  // the "0" and stop at the 'x'.
  std::from_chars(body.data(), body.data() + body.size(), x, std::chars_format::hex);
  // Negating after the parse keeps the sign of zero, so "-0x0p+0" gives -0.0 and not 0.0.
  return neg ? -x : x;
}

// A data line has eight fields: the double in hex, its repr, then one general format for each
// precision below. Hex carries the exact bits, so the input does not depend on a decimal parser.
TEST(FloatText, ReprAndGeneralFormatAgreeWithCPython) {
  // The order is that of the data columns: entry i is checked against field 2 + i.
  static constexpr unsigned kPrecisions[] = {1, 3, 4, 6, 12, 17};
  auto lines = testing::data_lines("float_text.txt");
  // Guards against a missing or cut data file, with which the loop would check little or nothing
  // and still pass.
  ASSERT_GT(lines.size(), 400u);
  for (const auto& line : lines) {
    auto f = testing::split_blanks(line);
    // An ASSERT because the fields are indexed up to 7 below; a short line must end the test
    // first.
    ASSERT_EQ(f.size(), 8u) << line;
    double x = from_hex(f[0]);
    EXPECT_EQ(float_repr(x), f[1]) << f[0];
    for (int i = 0; i < 6; ++i) EXPECT_EQ(format_g(x, kPrecisions[i]), f[2 + i]) << f[0] << " p=" << kPrecisions[i];
  }
}

// The cases sit on both sides of each switch of layout: 1e15 is written out and 1e16 takes an
// exponent, 0.0001 is written out and 0.00001 is not. An exponent has at least two digits, and a
// NaN loses its sign while a zero keeps it.
TEST(FloatText, ReprLayout) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char*> cases[] = {
      {1e16, "1e+16"}, {1e15, "1000000000000000.0"}, {0.0001, "0.0001"}, {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"}, {1e100, "1e+100"}, {0.1 + 0.2, "0.30000000000000004"}, {-0.0, "-0.0"},
      {inf, "inf"}, {-inf, "-inf"}, {nan, "nan"}, {-nan, "nan"}, {5e-324, "5e-324"}, {2.0, "2.0"},
  };
  for (auto [x, text] : cases) EXPECT_EQ(float_repr(x), text);
}

// 1e16 and inf have no ".0" to lose, so they come out as in the full repr.
TEST(FloatText, BareReprDropsOnlyAFinalPointZero) {
  EXPECT_EQ(float_repr_bare(1.0), "1");
  EXPECT_EQ(float_repr_bare(-0.0), "-0");
  EXPECT_EQ(float_repr_bare(2.5), "2.5");
  EXPECT_EQ(float_repr_bare(1e16), "1e+16");
  EXPECT_EQ(float_repr_bare(std::numeric_limits<double>::infinity()), "inf");
}

// 999999.5 rounds to 1000000 at six digits, which moves its exponent to 6. An exponent not below
// the precision selects the scientific form, hence "1e+06"; the choice must follow the rounding.
TEST(FloatText, GeneralFormatEdges) {
  EXPECT_EQ(format_g(999999.5, 6), "1e+06");
  EXPECT_EQ(format_g(0.0, 6), "0");
  EXPECT_EQ(format_g(-0.0, 6), "-0");
  EXPECT_EQ(format_g(100000.0, 3), "1e+05");
  // Precision 0 counts as 1, as in C's %g.
  EXPECT_EQ(format_g(123.456, 0), format_g(123.456, 1));
  EXPECT_EQ(format_g(-std::numeric_limits<double>::infinity(), 6), "-inf");
  // A long precision writes the double's exact digits.
  EXPECT_EQ(format_g(0.1, 60), "0.1000000000000000055511151231257827021181583404541015625");
  // 757 is 751 significant digits, the point and the five characters of "e-324"; padding up to the
  // precision would make it far longer.
  EXPECT_EQ(format_g(5e-324, 65536).size(), 757u);  // "4.94...e-324": every digit of the exact value
}

// The result has e + 1 decimal digits, which is why the limit of 4300 digits is probed with
// exponents 4299 and 4300.
BigInt pow10(unsigned e) {
  BigInt r;
  mpz_ui_pow_ui(r.get_mpz_t(), 10, e);
  return r;
}

TEST(IntText, DigitLimit) {
  const std::string kLimit =
      "Exceeds the limit (4300 digits) for integer string conversion; use sys.set_int_max_str_digits() to increase "
      "the limit";
  auto ok = bigint_to_decimal(pow10(4299));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->size(), 4300u);
  // The minus sign is a character of the text but not a digit of the limit, so 4301 characters are
  // still accepted.
  auto neg = bigint_to_decimal(-pow10(4299));
  ASSERT_TRUE(neg.ok());
  EXPECT_EQ(neg->size(), 4301u);
  auto over = bigint_to_decimal(pow10(4300));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), PyError::value(kLimit));
  // Inside the band of bit lengths where only the digits decide: 10**4300 - 1 has 4300 digits.
  EXPECT_TRUE(bigint_to_decimal(pow10(4300) - 1).ok());
  // 2**20000 has 6021 digits, well past the limit, and 20001 bits.
  BigInt two_20000;
  mpz_ui_pow_ui(two_20000.get_mpz_t(), 2, 20000);
  EXPECT_EQ(bigint_to_decimal(two_20000).error(), PyError::value(kLimit));
  // A repr has no error to return, so an int past the digit limit is described by its bit length,
  // without its sign.
  EXPECT_EQ(py_repr(py_int_from_big(two_20000)), "<int of 20001 bits>");
  EXPECT_EQ(py_repr(py_int_from_big(-two_20000)), "<int of 20001 bits>");
}

TEST(StrRepr, QuotesAndEscapes) {
  // Single quotes are the default; double quotes are taken when the text holds a ' and no ". With
  // both present the single quotes stay and the ' is escaped. The literal split before "b" keeps
  // that letter out of the hex escape in front of it.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "'abc'"},
      {"it's", "\"it's\""},
      {"it's \"x\"", "'it\\'s \"x\"'"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"a\tb\nc\rd", "'a\\tb\\nc\\rd'"},
      {std::string("\x01\x1b\x7f", 3), "'\\x01\\x1b\\x7f'"},
      {"back\\slash", "'back\\\\slash'"},
      {"Å€\u2028", "'Å€\u2028'"},  // non-ASCII passes unescaped
      // A surrogate is not printable, and its bytes are no UTF-8: escaped as
      // Python escapes it. U+D7FF and U+E000 around it pass.
      {"\xED\xA0\x80", "'\\ud800'"},
      {"a\xED\xBF\xBF" "b\xED\x9F\xBF\xEE\x80\x80", "'a\\udfffb\xED\x9F\xBF\xEE\x80\x80'"},
      {"\xED\xB0\x80'", "\"\\udc00'\""},
      {"", "''"},
  };
  for (const auto& [text, repr] : cases) EXPECT_EQ(str_repr(text), repr);
}

// Text reaches a bounded text only through its appends: a measured append
// writes exactly its measure, and nothing once the bound would be passed.
TEST(BoundedText, WritesOnlyWithinItsBound) {
  // The two appends that follow bring the text to five of its eight bytes.
  BoundedText text(8);
  EXPECT_TRUE(text.append("ab"));
  EXPECT_TRUE(text.append_measured(3, [](char* at) { return std::copy_n("cde", 3, at); }));
  // The writer promises two bytes and ends after one. A broken measure is a programming error, so
  // it throws instead of returning false.
  EXPECT_THROW(text.append_measured(2, [](char* at) { return at + 1; }), ComputationAborted);
  bool called = false;
  // Four more bytes would pass the bound of eight, and the refusal comes before the writer is
  // called, so nothing can be written past the end.
  EXPECT_FALSE(text.append_measured(4, [&](char* at) {
    called = true;
    return at + 4;
  }));
  EXPECT_FALSE(called);
  EXPECT_TRUE(text.passed());
  // One byte alone would still fit: the refusal is sticky, so a text with a gap can't be taken for
  // a whole one.
  EXPECT_FALSE(text.append("f"));
  EXPECT_EQ(std::move(text).take().error(), too_large());

  // Filling the bound exactly is no overflow.
  BoundedText fits(5);
  EXPECT_TRUE(fits.append_measured(5, [](char* at) { return std::copy_n("hello", 5, at); }));
  EXPECT_EQ(*std::move(fits).take(), "hello");
}

TEST(ValueText, ReprOfEachKind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A complex drops its real part only when that is +0.0; with -0.0 it keeps the part and the
  // parentheses. Its parts are written without a final ".0". A tuple of one needs its comma, and
  // an empty set is "set()" because "{}" is the dict.
  const std::pair<PyValue, const char*> cases[] = {
      {py_none(), "None"},
      {py_bool_new(true), "True"},
      {py_int_new(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {py_int_from_big(BigInt("-9223372036854775809")), "-9223372036854775809"},
      {py_float_new(1e-05), "1e-05"},
      {py_complex_new(0, 2), "2j"},
      {py_complex_new(-0.0, 2), "(-0+2j)"},
      {py_complex_new(1, -2), "(1-2j)"},
      {py_complex_new(1, nan), "(1+nanj)"},
      {py_complex_new(0, -0.0), "-0j"},
      {py_complex_new(1.5, 1e16), "(1.5+1e+16j)"},
      {py_complex_new(nan, 0), "(nan+0j)"},
      {py_fraction_new(BigRational(2, 1)), "Fraction(2, 1)"},
      {py_str_new("a'b"), "\"a'b\""},
      {py_tuple_new({}), "()"},
      {py_tuple_new({py_int_new(1)}), "(1,)"},
      {py_tuple_new({py_int_new(1), py_int_new(2)}), "(1, 2)"},
      {py_list_new({py_str_new("x"), py_list_new({}), py_none()}), "['x', [], None]"},
      {py_set_new({}), "set()"},
      {py_set_new({py_int_new(3), py_float_new(0.5)}), "{3, 0.5}"},
      {py_dict_new({}), "{}"},
      {py_dict_new({{py_str_new("a"), py_int_new(1)}, {py_int_new(2), py_tuple_new({})}}), "{'a': 1, 2: ()}"},
      {py_function_new([](std::span<const PyValue>) -> PyResult { return py_none(); }), "<function>"},
  };
  for (const auto& [value, repr] : cases) EXPECT_EQ(py_repr(value), repr);
}

// Inside a container the items are written by repr, so the list shows 'a' with quotes even under
// str.
TEST(ValueText, StrDiffersFromReprOnlyForStrAndFraction) {
  EXPECT_EQ(py_str(py_str_new("a'b")), "a'b");
  EXPECT_EQ(py_str(py_fraction_new(BigRational(2, 1))), "2");
  EXPECT_EQ(py_str(py_fraction_new(BigRational(-1, 3))), "-1/3");
  EXPECT_EQ(py_str(py_list_new({py_str_new("a")})), "['a']");
  EXPECT_EQ(py_str(py_float_new(0.1)), "0.1");
}

TEST(ValueText, PatternAndMatch) {
  // adopt() takes over the raw object, so the test has no delete for it.
  auto* pattern = new RePattern;
  pattern->source = "é+(x)";
  EXPECT_EQ(py_repr(PyValue::adopt(Kind::Pattern, pattern)), "re.compile('é+(x)')");

  // Spans are bytes inside; the repr counts code points.
  auto* match = new ReMatch;
  match->text = py_str_new("ééé-x");
  // The first span is the whole match. Bytes 2 to 7 of "ééé-x" skip one two-byte é and cover
  // "éé-", which is code points 1 to 4. The nullopt is a group that took no part in the match.
  match->spans = {std::pair<std::size_t, std::size_t>{2, 7}, std::nullopt};
  EXPECT_EQ(py_repr(PyValue::adopt(Kind::Match, match)), "<re.Match object; span=(1, 4), match='éé-'>");
}

}  // namespace
}  // namespace dwem
